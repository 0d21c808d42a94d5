#pragma once

#include <QObject>
#include <deque>
#include <memory>

#include "message.hpp"
#include "state.hpp"
#include "task.hpp"

namespace client::ui {
class View;
}

namespace client::http {
class Downloader;
}

namespace client::runtime {

class ConnectionRunner;
class KeyboardFilter;
class Workers;

// The update/view program: owns the one State, feeds it every Message through update on the
// GUI thread, carries out the returned tasks, keeps the subscriptions in line with the State
// and renders the view after every update.
class Program : public QObject {
 public:
  Program(State state, ui::View& view);
  ~Program() override;

  // Runs the start-up task and shows the first view. Call once the window is shown.
  void start(Task startup);

  // Applies one message (GUI thread only). Messages dispatched while one is being applied are
  // queued and applied after it, in order.
  void dispatch(ui::Message message);

  const State& state() const { return state_; }

 private:
  void apply(ui::Message message);
  void run(Task task);
  void run_action(Action action);
  void reconcile_subscriptions();
  void render();

  State state_;
  ui::View& view_;
  std::unique_ptr<Workers> workers_;
  std::unique_ptr<http::Downloader> downloader_;
  std::unique_ptr<ConnectionRunner> connection_;
  std::unique_ptr<KeyboardFilter> keyboard_;
  std::deque<ui::Message> pending_;
  bool applying_ = false;
};

}  // namespace client::runtime
