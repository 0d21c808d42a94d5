#include "app/shell.hpp"

#include "app/connection_subscription.hpp"
#include "app/keyboard_subscription.hpp"
#include "base/overloaded.hpp"
#include "core/console.hpp"
#include "core/exact_texts.hpp"
#include "core/update.hpp"
#include "http/downloader.hpp"
#include "net/connection.hpp"
#include "runtime/toolkit.hpp"
#include "runtime/workers.hpp"
#include "view/view.hpp"

namespace client::app {

Shell::Shell(core::State state, core::Settings settings)
    : state_(std::move(state)),
      settings_(std::move(settings)),
      view_(new view::View([this](core::Message m) { dispatch(std::move(m)); }, &window_)),
      workers_(std::make_unique<runtime::Workers>()),
      downloader_(std::make_unique<http::Downloader>()),
      effects_(std::make_unique<Effects>(
          *view_, *workers_, *downloader_, auth::AuthSettings::from(settings_),
          [this](core::Message m) {
            program_.post([this, m = std::move(m)]() mutable { dispatch(std::move(m)); });
          })),
      program_(hooks()) {}

Shell::~Shell() {
  // In this order: no subscription runs while the threads go; results still to come are cut
  // off from the program (and a login under way abandoned), and the threads are gone before
  // the program that results already on their way were posted to.
  program_.stop();
  effects_->stop();
  downloader_.reset();
  workers_.reset();
}

Shell::Program::Hooks Shell::hooks() {
  return {
      .update = [this](core::Message&& m) { return core::update(state_, std::move(m)).actions; },
      .render = [this] { view_->render(state_); },
      .perform = [this](core::Action action) { effects_->perform(std::move(action)); },
      .subscriptions =
          [this](std::vector<core::Subscription>& wanted) { subscriptions(state_, wanted); },
      .start_subscription = [this](const core::Subscription& s) { return start_subscription(s); },
      .reads_view = [](const core::Action& action) { return reads_view(action); },
  };
}

void Shell::start(core::Task startup) {
  runtime::show_main_window(window_, *view_);
  program_.start(std::move(startup.actions));
}

void Shell::dispatch(core::Message message) {
  program_.dispatch(std::move(message));
}

std::function<void()> Shell::start_subscription(const core::Subscription& subscription) {
  return std::visit(
      base::overloaded{
          [this](const core::subscription::Connection& c) { return start_connection(c.token); },
          [this](const core::subscription::Keyboard&) {
            return start_keyboard([this](core::Message m) { dispatch(std::move(m)); });
          },
      },
      subscription);
}

std::function<void()> Shell::start_connection(const std::string& token) {
  // Without HOST there is nothing to do but stop, once a connection is wanted.
  const auto& host = settings_.host;
  if (!host) {
    state_.console->err(core::exact::host_missing_text);
    effects_->perform(core::action::Exit{2});
    return [] {};
  }
  // Events of a stopped connection still on their way to the GUI thread are dropped there.
  auto live = std::make_shared<bool>(true);
  auto stop = app::start_connection(
      workers_->io.get_executor(), *host, token, *state_.console,
      [this, live](EventGroups groups, std::function<void()> done) {
        // The one place where connection events cross to the GUI thread: one queued call per
        // batch.
        auto batch = std::make_shared<EventBatch>(
            EventBatch{.groups = std::move(groups), .done = std::move(done), .live = live});
        program_.post([this, batch] { apply_batch(batch); });
      });
  return [live, stop = std::move(stop)] {
    *live = false;
    stop();
  };
}

// Applies a batch in arrival order, each event as its own message, for at most a frame's worth
// of time per turn of the event loop: the rest waits behind input and paints, and the
// connection gets its next batch only once this one is through.
void Shell::apply_batch(const std::shared_ptr<EventBatch>& batch) {
  const auto deadline = std::chrono::steady_clock::now() + batch_time_budget;
  std::size_t applied = 0;
  auto& groups = batch->groups;
  while (batch->group < groups.size()) {
    auto& events = groups[batch->group];
    if (batch->next == events.size()) {
      ++batch->group;
      batch->next = 0;
      continue;
    }
    auto& event = events[batch->next++];
    if (*batch->live) dispatch(core::msg::ConnMessage{std::move(event)});
    // The clock is read every few events: a message takes about a microsecond.
    if (++applied % clock_stride == 0 && batch->group < groups.size() &&
        std::chrono::steady_clock::now() >= deadline) {
      program_.post([this, batch] { apply_batch(batch); });
      return;
    }
  }
  batch->done();
}

}  // namespace client::app
