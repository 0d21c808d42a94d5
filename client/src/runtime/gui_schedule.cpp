#include "runtime/gui_schedule.hpp"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <memory>

namespace client::runtime {
namespace {

struct Batch {
  Steps steps;
  std::function<void()> done;
};

// Applies the batch's items until none is left or the turn's time is up, then posts the rest.
void apply_turn(const Post& post, const GuiTiming& timing, const std::shared_ptr<Batch>& batch) {
  const auto deadline = std::chrono::steady_clock::now() + timing.turn_budget;
  const std::size_t stride = std::max<std::size_t>(timing.clock_stride, 1);
  for (std::size_t applied = 1;; ++applied) {
    if (!batch->steps()) break;
    if (applied % stride == 0 && std::chrono::steady_clock::now() >= deadline) {
      post([post, timing, batch] { apply_turn(post, timing, batch); });
      return;
    }
  }
  batch->done();
}

}  // namespace

void apply_in_turns(const Post& post, const GuiTiming& timing, Steps steps,
                    std::function<void()> done) {
  auto batch = std::make_shared<Batch>(Batch{std::move(steps), std::move(done)});
  post([post, timing, batch] { apply_turn(post, timing, batch); });
}

GuiSchedule::GuiSchedule(GuiTiming timing, std::function<void()> render,
                         std::function<bool()> may_render)
    : timing_(timing),
      render_(std::move(render)),
      may_render_(std::move(may_render)),
      gate_([this] { return behind(); }, [this] { catch_up(); }) {
  if (auto* app = QCoreApplication::instance()) app->installEventFilter(&gate_);
}

void GuiSchedule::apply_in_turns(Steps steps, std::function<void()> done) {
  runtime::apply_in_turns([this](std::function<void()> work) { post(std::move(work)); }, timing_,
                          std::move(steps), std::move(done));
}

// The one place that decides when the view is brought in line: once per frame at most, after
// the messages that arrived meanwhile, never once per message. The render waits behind the
// work already queued (or for the frame's end), so a burst renders once, and the last state is
// always drawn. User input does not wait for it: the input gate catches up first.
void GuiSchedule::model_changed() {
  dirty_ = true;
  if (render_posted_) return;
  render_posted_ = true;
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(
      last_render_ + timing_.frame - std::chrono::steady_clock::now());
  const auto run = [this] {
    render_posted_ = false;
    if (dirty_) render_now();
  };
  if (wait.count() > 0) {
    QTimer::singleShot(wait, Qt::PreciseTimer, &context_, run);
  } else {
    post_to(&context_, run);
  }
}

void GuiSchedule::render_now() {
  dirty_ = false;
  last_render_ = std::chrono::steady_clock::now();
  render_();
}

void GuiSchedule::catch_up() {
  if (dirty_ && may_render_()) render_now();
}

}  // namespace client::runtime
