/*
 * Focus moves act on the view inside perform(), while logins and picture downloads finish later
 * and come back as messages through Link::deliver(). Their callbacks capture the shared Link and
 * not the Effects object, so they stay valid after it is destroyed. The link's mutex orders each
 * delivery against stop(), and its atomic flag is what a running login gets to watch.
 */
#include "app/effects.hpp"

#include <atomic>
#include <boost/asio/post.hpp>
#include <cstdio>
#include <iostream>
#include <mutex>

#include "app/end_process.hpp"
#include "auth/login_request.hpp"
#include "base/overloaded.hpp"
#include "core/console.hpp"
#include "http/downloader.hpp"
#include "runtime/workers.hpp"
#include "view/view.hpp"

namespace client::app {

void exit_now(int status) {
  core::standard_console().flush();  // every line taken is written first
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  end_process(status);
}

// What work on other threads holds of its owner: the way to post results, until it is cut.
struct Effects::Link {
  std::mutex mutex;
  Post post;  // empty once cut
  std::atomic<bool> stopped{false};

  // Hands `message` to the owner, or drops it when the owner has gone.
  void deliver(core::Message message) {
    // Held across the call to `post`, so stop() waits for a delivery in progress. The mutex is not
    // recursive: `post` must not call stop() or deliver() itself.
    const std::lock_guard lock(mutex);
    if (post) post(std::move(message));
  }
};

Effects::Effects(view::View& view, runtime::Workers& workers, http::Downloader& downloader,
                 auth::AuthSettings auth, Post post)
    : view_(view),
      workers_(workers),
      downloader_(downloader),
      auth_(std::move(auth)),
      link_(std::make_shared<Link>()) {
  link_->post = std::move(post);
}

Effects::~Effects() {
  stop();
}

void Effects::stop() {
  // Set before taking the lock, so a login can see it even while stop() waits for another delivery
  // to finish.
  link_->stopped = true;
  const std::lock_guard lock(link_->mutex);
  link_->post = nullptr;
}

bool reads_view(const core::Action& action) {
  // No catch-all case: a new action type does not compile until it is decided here.
  return std::visit(base::overloaded{
                        [](const core::action::FocusNext&) { return true; },
                        [](const core::action::FocusPrevious&) { return true; },
                        [](const core::action::Focus&) { return true; },
                        [](const core::action::Login&) { return false; },
                        [](const core::action::FetchImage&) { return false; },
                        [](const core::action::Exit&) { return false; },
                    },
                    action);
}

void Effects::perform(core::Action action) {
  std::visit(
      base::overloaded{
          [this](core::action::FocusNext) { view_.focus_next(); },
          [this](core::action::FocusPrevious) { view_.focus_previous(); },
          [this](core::action::Focus& a) { view_.focus(a.id, a.select_all); },
          [this](core::action::Login& a) {
            boost::asio::post(workers_.blocking, [link = link_, settings = auth_,
                                                  a = std::move(a)]() mutable {
              // Points at the flag but shares ownership of the whole Link, so the flag lives as
              // long as the login's settings do. Only this job's copy of the settings is changed,
              // not auth_.
              settings.cancelled = std::shared_ptr<const std::atomic<bool>>(link, &link->stopped);
              auto outcome = auth::login(std::move(a.username), std::move(a.password), settings);
              link->deliver(core::msg::LoginResult{std::move(outcome)});
            });
          },
          [this](core::action::FetchImage& a) {
            downloader_.get(a.url, [link = link_, url = a.url](core::ImageBytes bytes) mutable {
              link->deliver(core::msg::ImageFetched{std::move(url), std::move(bytes)});
            });
          },
          [](core::action::Exit& a) { exit_now(a.status); },
      },
      action);
}

}  // namespace client::app
