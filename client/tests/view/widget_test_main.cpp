// Widget tests run without a display: the offscreen platform, set before Qt starts.
#include <gtest/gtest.h>

#include <QApplication>

#include "view/theme.hpp"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef CHAT_TEST_FONT_DIR
  // Windows: the offscreen platform finds fonts in one folder only (see the CMake file).
  if (qEnvironmentVariableIsEmpty("QT_QPA_FONTDIR")) {
    const QByteArray dir(CHAT_TEST_FONT_DIR);
    qputenv("QT_QPA_FONTDIR", dir.isEmpty() ? qgetenv("WINDIR") + "\\Fonts" : dir);
  }
#endif
  testing::InitGoogleTest(&argc, argv);
  int qt_argc = 1;
  char name[] = "client_widget_tests";
  char* qt_argv[] = {name, nullptr};
  QApplication app(qt_argc, qt_argv);
  client::view::theme::apply(app);
  return RUN_ALL_TESTS();
}
