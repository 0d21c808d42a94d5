#pragma once

#include <QColor>
#include <QFont>
#include <cmath>

class QApplication;

namespace client::view::theme {

// The dark palette.
inline const QColor background{0x2B, 0x2D, 0x31};
inline const QColor text = QColor::fromRgbF(0.9f, 0.9f, 0.9f);
inline const QColor primary{0x58, 0x65, 0xF2};
inline const QColor success{0x12, 0x66, 0x4F};
inline const QColor warning{0xFF, 0xC1, 0x4E};
inline const QColor danger{0xC3, 0x42, 0x3F};

inline constexpr int default_text_size = 16;  // logical pixels

// Lines of text stand 1.3 times their text size apart, in messages, inputs and buttons alike.
inline constexpr qreal line_height_factor = 1.3;

// One line of text of `pixel_size` in whole pixels (rounded up), as inputs and buttons are sized.
inline int whole_line_height(int pixel_size) {
  return static_cast<int>(std::ceil(line_height_factor * pixel_size));
}

// Colours and sizes of the chat screen.
inline const QColor selected_channel = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
inline const QColor author = QColor::fromRgbF(0.5f, 0.5f, 1.0f);
inline const QColor time = QColor::fromRgbF(0.55f, 0.55f, 0.55f);

// Sets the dark palette, the style and the default font on the whole application.
void apply(QApplication& app);

// The default font at `pixel_size`.
QFont font(int pixel_size = default_text_size);

}  // namespace client::view::theme
