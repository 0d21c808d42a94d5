#pragma once

#include <QString>

class QWidget;

namespace client::runtime {

// This folder is Loom, our update/view layer over Qt (see README.md); windows carry the
// program's name and Loom's.
inline constexpr const char* toolkit_name = "Loom";

// "Client - Loom".
QString window_title();

// Puts `content` into `window`, titles it, sizes it to 1024 x 768 inside, centres it on its
// screen and shows it with the focus on `content` itself (no text input).
void show_main_window(QWidget& window, QWidget& content);

}  // namespace client::runtime
