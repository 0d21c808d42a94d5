#include "app/shell.hpp"

#include "app/keyboard_subscription.hpp"
#include "base/overloaded.hpp"
#include "core/console.hpp"
#include "core/exact_texts.hpp"
#include "core/update.hpp"
#include "http/downloader.hpp"
#include "net/event_handoff.hpp"
#include "runtime/toolkit.hpp"
#include "runtime/workers.hpp"
#include "view/view.hpp"

namespace client::app {

Shell::Shell(core::State state, core::Settings settings)
    : state_(std::move(state)),
      settings_(std::move(settings)),
      view_(new view::View([this](core::Message m) { dispatch(std::move(m)); }, &window_,
                           [this](std::function<void()> work) { program_.post(std::move(work)); })),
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
  // off from the program (and a login under way abandoned), and the threads (the view's
  // decoders among them) are gone before the program that results already on their way were
  // posted to.
  program_.stop();
  effects_->stop();
  downloader_.reset();
  workers_.reset();
  // The view's picture decoders post to the program too: they end with the view.
  delete std::exchange(view_, nullptr);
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
  runtime::show_main_window(
      window_, *view_, QStringLiteral("Client - ") + QString::fromLatin1(runtime::toolkit_name),
      QSize(1024, 768));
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
    effects_->perform(core::action::Exit{core::exit_status_host_missing});
    return [] {};
  }
  // The connection's batches are applied by the program, in turns of the GUI thread; each
  // event is one message.
  return net::start_connection(
      workers_->io.get_executor(), *host, token, *state_.console,
      [this](core::ConnEvent event) { dispatch(core::msg::ConnMessage{std::move(event)}); },
      [this](std::function<bool()> steps, std::function<void()> done) {
        program_.apply_in_turns(std::move(steps), std::move(done));
      });
}

}  // namespace client::app
