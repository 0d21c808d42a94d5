#pragma once

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "runtime/gui_schedule.hpp"
#include "runtime/keyed_tasks.hpp"

namespace client::runtime {

// The update/view loop, for any message, action and subscription key. It knows nothing of what
// they mean: it queues messages, applies them one at a time through the hooks, and keeps the
// running subscriptions in line with the ones asked for; when the view follows, and how work
// from other threads comes in, its GuiSchedule decides. Everything here runs on the GUI thread
// except post() and apply_in_turns(), which any thread may call.
template <class Message, class Action, class Key>
class Program {
 public:
  struct Hooks {
    std::function<std::vector<Action>(Message&&)> update;  // applies one message to the model
    std::function<void()> render;                          // brings the view in line with it
    std::function<void(Action)> perform;                   // carries out one returned action
    std::function<void(std::vector<Key>&)> subscriptions;  // adds the keys wanted for the model now
    typename KeyedTasks<Key>::Start start_subscription;    // runs the subscription of one key
    // Optional: whether an action reads the view (a focus move). The view is brought in line
    // with the model before such an action runs, so it acts on the screen its message made.
    std::function<bool(const Action&)> reads_view;
  };

  // Renders come at most once per `frame` (tests pass zero: once per turn of the event loop),
  // and before any user input that arrives while the view is behind the model.
  explicit Program(Hooks hooks, std::chrono::milliseconds frame = GuiTiming{}.frame)
      : hooks_(std::move(hooks)),
        schedule_(
            GuiTiming{.frame = frame}, [this] { hooks_.render(); }, [this] { return !applying_; }),
        subscriptions_(hooks_.start_subscription) {}
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Shows the first view, carries out the start-up actions and starts the subscriptions.
  void start(std::vector<Action> startup) {
    render_now();
    perform(std::move(startup));
    reconcile();
  }

  // Applies one message; the view follows at the next render (see GuiSchedule). A message
  // dispatched while another is being applied (by an action, a widget reacting to a render) is
  // queued and applied after it, in order.
  void dispatch(Message message) {
    if (applying_) {
      pending_.push_back(std::move(message));  // the loop below picks it up
      return;
    }
    applying_ = true;
    apply(std::move(message));  // nothing waits before it: no trip through the queue
    while (!pending_.empty()) {
      Message next = std::move(pending_.front());
      pending_.pop_front();
      apply(std::move(next));
    }
    applying_ = false;
  }

  // From any thread: runs `work` on the GUI thread after the work posted before it. Work still
  // queued when the program goes is dropped with it.
  template <class Work>
  void post(Work work) {
    schedule_.post(std::move(work));
  }

  // From any thread: applies a batch on the GUI thread, item by item, in turns of the event
  // loop (see GuiSchedule); `done` follows its last item.
  void apply_in_turns(Steps steps, std::function<void()> done) {
    schedule_.apply_in_turns(std::move(steps), std::move(done));
  }

  // Whether the model changed since the view was last brought in line with it.
  bool behind() const { return schedule_.behind(); }

  // Brings the view in line now when it is behind (not while a message is being applied). The
  // input gate calls it before user input reaches a widget, so no widget builds a message from
  // a state older than the model.
  void catch_up() { schedule_.catch_up(); }

  // Stops every subscription, for an owner about to take down what they use. Only a later
  // message starts them again.
  void stop() { subscriptions_.reconcile({}); }

 private:
  friend struct ProgramProbe;  // reads which subscriptions run

  void apply(Message&& message) {
    std::vector<Action> actions = hooks_.update(std::move(message));
    render();
    if (!actions.empty() && hooks_.reads_view &&
        std::any_of(actions.begin(), actions.end(),
                    [this](const Action& action) { return hooks_.reads_view(action); })) {
      render_now();
    }
    perform(std::move(actions));
    reconcile();
  }

  void render() { schedule_.model_changed(); }
  void render_now() { schedule_.render_now(); }

  void perform(std::vector<Action> actions) {
    for (Action& action : actions)
      hooks_.perform(std::move(action));
  }

  void reconcile() {
    wanted_.clear();  // asked after every message: the vector is kept, not made anew
    hooks_.subscriptions(wanted_);
    subscriptions_.reconcile(wanted_);
  }

  Hooks hooks_;
  GuiSchedule schedule_;
  std::deque<Message> pending_;
  bool applying_ = false;
  std::vector<Key> wanted_;
  KeyedTasks<Key> subscriptions_;  // last: stopped first, while the rest still stands
};

}  // namespace client::runtime
