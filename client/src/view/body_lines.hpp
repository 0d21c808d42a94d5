#pragma once

#include <QString>
#include <Qt>
#include <utility>
#include <vector>

namespace client::view {

// A message body made ready for one QTextLayout, each of its lines a bidirectional paragraph of
// its own, as a text editor has them.
struct BodyLines {
  // Every mandatory break (CR LF, LF, CR, NEL, VT, FF, U+2028, U+2029) made U+2028, the one break
  // QTextLayout keeps (it draws U+2029 as nothing and runs the lines on). U+2028 does not end a
  // bidirectional paragraph, so a line that holds a formatting character (an embedding,
  // override or isolate, or the end of one), or whose direction (from its first strong
  // character) is not the first line's, goes inside an isolate of its own (U+2068 … U+2069),
  // with whatever it opens closed before the isolate ends and a stray end of isolate, which
  // would close the line's own, dropped. Other lines stay as they are, so ordinary text draws
  // as it always did. Empty for an empty body.
  QString text;
  // The first line's direction: the layout's, so that the lines left alone keep theirs.
  Qt::LayoutDirection direction = Qt::LeftToRight;
  // Where characters were added (start, length): the painter gives them a font too small to
  // count in a line's height (left to the fallback font, they would add a pixel or two).
  std::vector<std::pair<qsizetype, qsizetype>> added;
};

BodyLines body_lines(const QString& text);

}  // namespace client::view
