#pragma once

#include <QString>

namespace client::view {

// A message body made ready for one QTextLayout, each of its lines a bidirectional paragraph of
// its own, as a text editor has them. Every mandatory break (CR LF, LF, CR, NEL, VT, FF, U+2028,
// U+2029) becomes U+2028, the one break QTextLayout keeps (it draws U+2029 as nothing and runs
// the lines on). U+2028 does not end a bidirectional paragraph, so each line also goes inside an
// isolate of its own (U+2068 … U+2069), which takes its direction from its first strong
// character, and whatever the line opens is closed before the isolate ends: an override,
// embedding or isolate never reaches the next line, and a stray end of isolate, which would
// close the line's own, is dropped. A body without formatting characters draws as before, and an
// empty one stays empty.
QString body_lines(const QString& text);

}  // namespace client::view
