/*
 * Messages enter through dispatch() and are applied one by one: update the state, render, run the
 * returned actions, then match the connection to the new state. Logins, downloads and connection
 * events end on other threads and return through post_to(), so state_, pending_ and the view are
 * touched on the GUI thread only. Members are destroyed in reverse order, so connection_ goes
 * before workers_, whose executor it uses.
 */
#include "program.hpp"

#include <QApplication>
#include <QTimer>
#include <boost/asio/post.hpp>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "connection.hpp"
#include "connection_runner.hpp"
#include "console.hpp"
#include "gui_thread.hpp"
#include "http.hpp"
#include "keyboard_filter.hpp"
#include "login_request.hpp"
#include "subscriptions.hpp"
#include "update.hpp"
#include "view.hpp"
#include "workers.hpp"

namespace client::runtime {
namespace {

// Ends the process at once: output flushed first, worker threads not waited for.
[[noreturn]] void exit_now(int status) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  // Runs no destructors and flushes nothing itself, hence the flushes above.
  std::_Exit(status);
}

}  // namespace

Program::Program(State state, ui::View& view)
    : state_(std::move(state)), view_(view), workers_(std::make_unique<Workers>()) {
  downloader_ = std::make_unique<http::Downloader>();
  connection_ = std::make_unique<ConnectionRunner>(
      workers_->io.get_executor(),
      [this](std::uint64_t generation, ConnEvent event, std::function<void()> done) {
        // The generation is compared when the posted call runs, not when the event arrives, so an
        // event still queued while the connection changes is dropped too.
        post_to(this, [this, generation, event = std::move(event), done]() mutable {
          if (generation == connection_->generation()) {
            dispatch(ui::msg::ConnMessage{std::move(event)});
          }
          // Called for dropped events as well, since the runner takes the next event only after
          // it.
          done();
        });
      });
}

Program::~Program() {
  // keyboard_ is null if start() was never called.
  if (keyboard_) qApp->removeEventFilter(keyboard_.get());
}

void Program::start(Task startup) {
  keyboard_ = std::make_unique<KeyboardFilter>([this](ui::Message m) { dispatch(std::move(m)); });
  qApp->installEventFilter(keyboard_.get());
  // Rendered before the start-up actions, so a focus action finds the first view in place.
  render();
  run(std::move(startup));
  reconcile_subscriptions();
}

void Program::dispatch(ui::Message message) {
  pending_.push_back(std::move(message));
  // If applying A dispatches B, the inner call only queues B and returns; the outer loop applies
  // it once A's actions and subscriptions are done. This keeps update() from being re-entered.
  if (applying_) return;  // the loop below picks it up
  applying_ = true;
  while (!pending_.empty()) {
    auto next = std::move(pending_.front());
    pending_.pop_front();
    apply(std::move(next));
  }
  applying_ = false;
}

void Program::apply(ui::Message message) {
  Task task = ui::update(state_, std::move(message));
  render();
  run(std::move(task));
  reconcile_subscriptions();
}

void Program::run(Task task) {
  for (auto& action : task.actions)
    run_action(std::move(action));
}

void Program::run_action(Action action) {
  std::visit(
      [this](auto&& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, action::FocusNext>) {
          view_.focus_next();
        } else if constexpr (std::is_same_v<A, action::FocusPrevious>) {
          view_.focus_previous();
        } else if constexpr (std::is_same_v<A, action::Focus>) {
          view_.focus(a.id);
        } else if constexpr (std::is_same_v<A, action::Login>) {
          // login() blocks its thread, so it runs on the blocking pool, and only the outcome goes
          // back to the GUI thread for dispatch().
          boost::asio::post(workers_->blocking, [this, a = std::move(a)]() mutable {
            auto outcome = login(std::move(a.username), std::move(a.password));
            post_to(this, [this, outcome = std::move(outcome)]() mutable {
              dispatch(ui::msg::LoginResult{std::move(outcome)});
            });
          });
        } else if constexpr (std::is_same_v<A, action::FetchImage>) {
          downloader_->get(a.url, [this, url = a.url](std::optional<std::string> bytes) mutable {
            post_to(this, [this, url = std::move(url), bytes = std::move(bytes)]() mutable {
              dispatch(ui::msg::ImageFetched{std::move(url), std::move(bytes)});
            });
          });
        } else {
          // A new action type fails to compile here instead of being taken for an exit.
          static_assert(std::is_same_v<A, action::Exit>);
          exit_now(a.status);
        }
      },
      std::move(action));
}

void Program::reconcile_subscriptions() {
  std::optional<std::string> token;
  for (const auto& sub : subscriptions(state_)) {
    if (const auto* connection = std::get_if<subscription::Connection>(&sub)) {
      // With several Connection entries the last one wins; with none the token stays empty, which
      // stops a running task.
      token = connection->token;
    }
  }
  // The keyboard subscription is always on: installed once in start().
  if (token == connection_->token()) return;
  std::string host;
  if (token) {
    const auto setting = host_setting();
    if (!setting) {
      print_err(host_missing_text);
      // Does not return, so `*setting` below is reached only with a value.
      exit_now(2);
    }
    host = *setting;
  }
  // Reached only when the token differs from the runner's. When a task is to stop, the host is
  // passed empty.
  connection_->ensure(token, host);
}

void Program::render() {
  view_.render(state_);
}

}  // namespace client::runtime
