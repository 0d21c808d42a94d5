// The client: applies .env, opens the window and runs the update/view program until the window
// is closed (exit status 0) or the connection ends.

#include <QApplication>
#include <QScreen>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "dotenv.hpp"
#include "program.hpp"
#include "protocol/debug_text.hpp"
#include "state.hpp"
#include "theme.hpp"
#include "toolkit.hpp"
#include "view.hpp"

namespace {

// Qt ends the process when it cannot start (no display, no platform plugin). Report that the
// way every other start-up failure is reported, with status 1.
void on_qt_message(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtFatalMsg) {
    std::cerr << "Error: PlatformError(" << protocol::debug_quoted(text.toStdString()) << ")\n";
    std::cerr.flush();
    std::_Exit(1);
  }
  std::cerr << text.toStdString() << '\n';
}

}  // namespace

int main() {
  std::ios::sync_with_stdio(true);
  client::apply_dotenv();

  qInstallMessageHandler(on_qt_message);
  // The command line is not read: Qt gets the program's name only.
  int argc = 1;
  char name[] = "client";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  client::ui::theme::apply(app);

  auto [state, startup] = client::State::from_environment();

  QWidget window;
  client::runtime::Program* program_ptr = nullptr;
  auto* view = new client::ui::View(
      [&program_ptr](client::ui::Message m) { program_ptr->dispatch(std::move(m)); }, &window);
  client::runtime::Program program(std::move(state), *view);
  program_ptr = &program;
  client::runtime::show_main_window(window, *view);

  program.start(std::move(startup));
  const int status = app.exec();
  std::cout.flush();
  std::cerr.flush();
  // Background work (a login without a time-out, a download) must not hold the exit up.
  std::_Exit(status);
}
