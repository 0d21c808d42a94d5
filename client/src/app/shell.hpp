#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "app/effects.hpp"
#include "core/message.hpp"
#include "core/settings.hpp"
#include "core/state.hpp"
#include "core/subscriptions.hpp"
#include "core/task.hpp"
#include "runtime/program.hpp"

namespace client::http {
class Downloader;
}
namespace client::view {
class View;
}
namespace client::runtime {
struct Workers;
}

namespace client::app {

// This client assembled: the window with its view, the worker threads, the downloader, the
// effects and the program over the one State. main and the tests build the same thing.
class Shell {
 public:
  // `settings` as main read them: HOST for the connection, AUTH_* for the login.
  Shell(core::State state, core::Settings settings);
  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;

  // Shows the window (1024 x 768, centred) with the first view, carries out the start-up task
  // and starts the subscriptions.
  void start(core::Task startup);

  // Applies one message (GUI thread only).
  void dispatch(core::Message message);

  const core::State& state() const { return state_; }

 private:
  friend struct ShellProbe;  // reaches the window and the program

  using Program = runtime::Program<core::Message, core::Action, core::Subscription>;

  Program::Hooks hooks();
  std::function<void()> start_subscription(const core::Subscription& subscription);
  std::function<void()> start_connection(const std::string& token);

  core::State state_;
  core::Settings settings_;
  QWidget window_;
  view::View* view_;  // owned by window_
  std::unique_ptr<runtime::Workers> workers_;
  std::unique_ptr<http::Downloader> downloader_;
  std::unique_ptr<Effects> effects_;
  Program program_;
};

}  // namespace client::app
