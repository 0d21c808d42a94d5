// The yardstick for start-up: a bare Qt Widgets program that opens one window of the client's
// size and title and nothing else. bench/startup_ratio.py times it against the client.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Client - Loom"));
  window.resize(1024, 768);
  window.show();
  return QApplication::exec();
}
