// The client as main builds it (the same Shell), with a probe for the end-to-end benchmark: a
// 5 ms timer on the GUI thread whose lateness is the GUI's latency. It prints every tick more
// than 1 ms late, and once the current channel holds PROBE_EXPECT messages, the time since the
// first message arrived. With PROBE_PROGRESS set it also prints the current channel's count
// once a second ("shown N"), so a script can tell when what it sent has been applied. Output is
// flushed line by line, since the program ends at once on Closed.

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "app/effects.hpp"
#include "app/shell.hpp"
#include "core/environment.hpp"
#include "core/settings.hpp"
#include "core/state.hpp"
#include "view/theme.hpp"

int main() {
  int argc = 1;
  char name[] = "client_probe";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  client::view::theme::apply(app);

  const auto settings = client::core::read_settings(client::core::environment_value);
  auto [state, startup] = client::core::State::create(settings.token);
  client::app::Shell shell(std::move(state), settings);
  shell.start(std::move(startup));

  const char* expect_text = std::getenv("PROBE_EXPECT");
  const std::size_t expect = expect_text ? std::strtoull(expect_text, nullptr, 10) : 0;
  const bool progress = std::getenv("PROBE_PROGRESS") != nullptr;
  qint64 last_progress = 0;
  QElapsedTimer clock;
  clock.start();
  qint64 last = clock.nsecsElapsed();
  qint64 first_message = -1;
  bool reported = false;
  QTimer probe;
  probe.setTimerType(Qt::PreciseTimer);
  probe.setInterval(5);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    const double late_ms = (now - last) / 1e6 - 5;
    last = now;
    if (late_ms > 1) {
      std::printf("late_ms %.1f\n", late_ms);
      std::fflush(stdout);
    }
    const auto& s = shell.state();
    const auto* messages = s.message_history.get(s.current_channel);
    const std::size_t count = messages ? messages->size() : 0;
    if (count > 0 && first_message < 0) first_message = now;
    if (progress && now - last_progress >= 1'000'000'000) {
      last_progress = now;
      std::printf("shown %zu\n", count);
      std::fflush(stdout);
    }
    if (!reported && expect > 0 && count >= expect) {
      reported = true;
      std::printf("stored %zu messages in %.3f s\n", count, (now - first_message) / 1e9);
      std::fflush(stdout);
    }
  });
  probe.start();
  const int status = app.exec();
  client::app::exit_now(status);
}
