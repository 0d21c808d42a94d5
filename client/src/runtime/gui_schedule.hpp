#pragma once

#include <QObject>
#include <chrono>
#include <cstddef>
#include <functional>
#include <utility>

#include "runtime/gui_thread.hpp"
#include "runtime/input_gate.hpp"

// When the GUI thread does what. Work from other threads (a batch of events from a background
// source, a result of background work, decoded pixels) arrives through one post, in the order
// it was posted. A batch is applied item by item for at most `turn_budget` per turn of the event
// loop; what is left waits behind whatever was posted meanwhile, so input and paints come
// between the turns. Each applied item changes the model; the view is brought in line with it
// at most once per `frame`, after the items applied meanwhile, and at once before user input
// reaches a widget while the view is behind. So an item shows on screen at the first render
// after its turn: within a frame of being applied, sooner when the user acts.
namespace client::runtime {

struct GuiTiming {
  // Renders come at most once per frame (zero: once per turn of the event loop).
  std::chrono::milliseconds frame{16};
  // GUI time one turn of the event loop may spend applying a batch: under a frame, so input and
  // paints come between the turns.
  std::chrono::milliseconds turn_budget{8};
  // Items applied between two looks at the clock (an event takes about a microsecond).
  std::size_t clock_stride = 16;
};

// A batch, item by item: each call applies the next item and says whether another follows.
using Steps = std::function<bool()>;

// Applies `steps` on the GUI thread reached through `post`: one post to cross, then at most
// `timing.turn_budget` per turn, the rest posted behind what came meanwhile; `done` follows the
// last item.
void apply_in_turns(const Post& post, const GuiTiming& timing, Steps steps,
                    std::function<void()> done);

// The GUI thread's timing for one program: the post, the turns of a batch, the frame and the
// catch-up before input. Everything runs on the GUI thread except post() and apply_in_turns().
class GuiSchedule {
 public:
  // `render` brings the view in line with the model; `may_render` says whether it may now (not
  // while a message is being applied).
  GuiSchedule(GuiTiming timing, std::function<void()> render, std::function<bool()> may_render);
  GuiSchedule(const GuiSchedule&) = delete;
  GuiSchedule& operator=(const GuiSchedule&) = delete;

  // From any thread: runs `work` on the GUI thread after the work posted before it. Work still
  // queued when the schedule goes is dropped with it.
  template <class Work>
  void post(Work work) {
    post_to(&context_, std::move(work));
  }

  // From any thread: applies a batch in turns (see apply_in_turns above).
  void apply_in_turns(Steps steps, std::function<void()> done);

  // The model changed: the view follows at the next render, at most one a frame.
  void model_changed();
  // Renders now, whatever the frame.
  void render_now();
  // Whether the model changed since the view was last brought in line with it.
  bool behind() const { return dirty_; }
  // Renders now when behind and allowed; the input gate calls it before user input.
  void catch_up();

 private:
  GuiTiming timing_;
  std::function<void()> render_;
  std::function<bool()> may_render_;
  QObject context_;             // posted work runs in its thread and dies with it
  InputGate gate_;              // removed from the application's filters when it goes
  bool dirty_ = false;          // the model changed since the view was last brought in line
  bool render_posted_ = false;  // a render waits in the event queue or for its frame
  std::chrono::steady_clock::time_point last_render_{};
};

}  // namespace client::runtime
