#pragma once

#include <QSize>
#include <QString>

class QWidget;

namespace client::runtime {

// This folder is Loom, our update/view layer over Qt (see README.md); a program built on it may
// carry its name in the window title.
inline constexpr const char* toolkit_name = "Loom";

// Puts `content` into `window`, gives it `title`, sizes it to `size` inside, centres it on its
// screen and shows it with the focus on `content` itself (no text input).
void show_main_window(QWidget& window, QWidget& content, const QString& title, QSize size);

}  // namespace client::runtime
