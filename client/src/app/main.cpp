// The client: applies .env, opens the window and runs the update/view program until the window
// is closed (exit status 0) or the connection ends.

#include <QApplication>
#include <cstdio>
#include <iostream>
#include <string>

#include "app/effects.hpp"
#include "app/end_process.hpp"
#include "app/shell.hpp"
#include "app/version.hpp"
#include "core/console.hpp"
#include "core/dotenv.hpp"
#include "core/environment.hpp"
#include "core/exact_texts.hpp"
#include "core/settings.hpp"
#include "core/state.hpp"
#include "protocol/debug_text.hpp"
#include "view/theme.hpp"

namespace {

// Qt ends the process when it cannot start (no display, no platform plugin). Report that the
// way every other start-up failure is reported, with status 1.
void on_qt_message(QtMsgType type, const QMessageLogContext&, const QString& text) {
  auto& console = client::core::standard_console();  // whole lines, in order
  if (type == QtFatalMsg) {
    console.err(client::core::exact::platform_error_prefix +
                protocol::debug_quoted(text.toStdString()) + ")");
    console.flush();
    client::app::end_process(1);
  }
  // Outside a desktop session (a console, ssh, su) Qt makes a private runtime folder of its own
  // and says so at every start: the expected case for a console program, not news.
  if (text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
  console.err(text.toStdString());
}

}  // namespace

int main() {
  client::core::prepare_standard_streams();
  std::ios::sync_with_stdio(true);
  client::core::apply_dotenv();
  // Every setting, read once, now that .env is in the environment.
  const auto settings = client::core::read_settings(client::core::environment_value);

  qInstallMessageHandler(on_qt_message);
  // The command line is not read: Qt gets the program's name only, and on Windows the platform
  // with FreeType as its font engine unless QT_QPA_PLATFORM names one. With the GDI engine (the
  // DirectWrite one is not in this build) the text typed into an input was not drawn under wine,
  // placeholders were; FreeType draws both.
  int argc = 1;
  char name[] = "client";
  char* argv[] = {name, nullptr, nullptr, nullptr};
#ifdef _WIN32
  char platform_option[] = "-platform";
  char platform[] = "windows:fontengine=freetype";
  if (!client::core::environment_value("QT_QPA_PLATFORM")) {
    argv[argc++] = platform_option;
    argv[argc++] = platform;
  }
#endif
  QApplication app(argc, argv);
  QApplication::setApplicationVersion(QString::fromLatin1(client::version));
  // Lets the desktop match the window with the installed menu entry and its icon.
  QApplication::setDesktopFileName(QStringLiteral("chat-desktop-client"));
  client::view::theme::apply(app);

  auto [state, startup] = client::core::State::create(settings.token);
  client::app::Shell shell(std::move(state), settings);
  shell.start(std::move(startup));
  const int status = app.exec();
  client::app::exit_now(status);
}
