#include "effects.hpp"

#include <atomic>
#include <boost/asio/post.hpp>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>

#include "http.hpp"
#include "login_request.hpp"
#include "overloaded.hpp"
#include "view.hpp"
#include "workers.hpp"

namespace client::app {

void exit_now(int status) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

// What work on other threads holds of its owner: the way to post results, until it is cut.
struct Effects::Link {
  std::mutex mutex;
  Post post;  // empty once cut
  std::atomic<bool> stopped{false};

  // Hands `message` to the owner, or drops it when the owner has gone.
  void deliver(ui::Message message) {
    const std::lock_guard lock(mutex);
    if (post) post(std::move(message));
  }
};

Effects::Effects(ui::View& view, runtime::Workers& workers, http::Downloader& downloader, Post post)
    : view_(view), workers_(workers), downloader_(downloader), link_(std::make_shared<Link>()) {
  link_->post = std::move(post);
}

Effects::~Effects() {
  stop();
}

void Effects::stop() {
  link_->stopped = true;
  const std::lock_guard lock(link_->mutex);
  link_->post = nullptr;
}

bool reads_view(const Action& action) {
  return std::visit(overloaded{
                        [](const action::FocusNext&) { return true; },
                        [](const action::FocusPrevious&) { return true; },
                        [](const action::Focus&) { return true; },
                        [](const action::Login&) { return false; },
                        [](const action::FetchImage&) { return false; },
                        [](const action::Exit&) { return false; },
                    },
                    action);
}

void Effects::perform(Action action) {
  std::visit(
      overloaded{
          [this](action::FocusNext) { view_.focus_next(); },
          [this](action::FocusPrevious) { view_.focus_previous(); },
          [this](action::Focus& a) { view_.focus(a.id); },
          [this](action::Login& a) {
            boost::asio::post(workers_.blocking, [link = link_, a = std::move(a)]() mutable {
              auto settings = AuthSettings::from_environment();
              settings.cancelled = std::shared_ptr<const std::atomic<bool>>(link, &link->stopped);
              auto outcome = login(std::move(a.username), std::move(a.password), settings);
              link->deliver(ui::msg::LoginResult{std::move(outcome)});
            });
          },
          [this](action::FetchImage& a) {
            downloader_.get(
                a.url, [link = link_, url = a.url](std::optional<std::string> bytes) mutable {
                  link->deliver(ui::msg::ImageFetched{std::move(url), std::move(bytes)});
                });
          },
          [](action::Exit& a) { exit_now(a.status); },
      },
      action);
}

}  // namespace client::app
