#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace client::view {

// The families the application's font asks for, in order: Qt takes each character from the
// first family that has it, then from the system's fallbacks. `family` is the default font's
// family as resolved; `installed` says whether a family is on the system.
//
// A colour emoji font comes right after the default family, so that emoji, skin tones, flags and
// sequences such as a family are drawn in colour from one font, before the system's fallbacks
// (Symbola, in one colour, comes earlier there). DejaVu Sans has one-colour glyphs of its own for
// many emoji (the faces, the hearts), which would win; Bitstream Vera Sans is the same design
// without them, so with it installed Vera comes first and DejaVu Sans after the emoji font.
QStringList font_families(const QString& family,
                          const std::function<bool(const QString&)>& installed);

}  // namespace client::view
