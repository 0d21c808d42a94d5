#pragma once

#include <QColor>
#include <QFont>

class QApplication;

namespace client::ui::theme {

// The dark palette.
inline const QColor background{0x2B, 0x2D, 0x31};
inline const QColor text = QColor::fromRgbF(0.9f, 0.9f, 0.9f);
inline const QColor primary{0x58, 0x65, 0xF2};
inline const QColor success{0x12, 0x66, 0x4F};
inline const QColor warning{0xFF, 0xC1, 0x4E};
inline const QColor danger{0xC3, 0x42, 0x3F};

inline constexpr int default_text_size = 16;  // logical pixels

// Colours and sizes of the chat screen.
inline const QColor selected_channel = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
inline const QColor author = QColor::fromRgbF(0.5f, 0.5f, 1.0f);
inline const QColor time = QColor::fromRgbF(0.55f, 0.55f, 0.55f);

// Sets the dark palette, the style and the default font on the whole application.
void apply(QApplication& app);

// The default font at `pixel_size`.
QFont font(int pixel_size = default_text_size);

}  // namespace client::ui::theme
