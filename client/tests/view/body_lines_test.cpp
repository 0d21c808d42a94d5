#include <gtest/gtest.h>

#include "view/body_lines.hpp"

namespace client::view {
namespace {

// "[" and "]" stand for the isolate around each line (U+2068, U+2069), "/" for U+2028; "<" for
// a right-to-left override, ">" for an end of embedding, "{" for an isolate the text opens.
QString spelled(const char16_t* text) {
  QString s = QString::fromUtf16(text);
  s.replace(u'[', QChar(0x2068)).replace(u']', QChar(0x2069)).replace(u'/', QChar(0x2028));
  s.replace(u'<', QChar(0x202E)).replace(u'>', QChar(0x202C)).replace(u'{', QChar(0x2067));
  return s;
}

TEST(BodyLines, EachLineIsIsolatedAndClosesWhatItOpens) {
  const struct {
    const char16_t* body;
    const char16_t* laid_out;
  } cases[] = {
      {u"", u""},
      {u"one", u"[one]"},
      {u"one\ntwo\r\nthree\rfour", u"[one]/[two]/[three]/[four]"},
      {u"a\u2029b\u2028c\u0085d\ve\ff", u"[a]/[b]/[c]/[d]/[e]/[f]"},
      {u"a\n\nb", u"[a]/[]/[b]"},        // an empty line stays
      {u"one<\ntwo", u"[one<>]/[two]"},  // the override ends with its line
      {u"<a>b<c", u"[<a>b<c>]"},         // only what is still open is closed
      {u"{a<b\nc", u"[{a<b>]]/[c]"},     // innermost first
      {u"a]<\n]b", u"[a<>]/[b]"},        // a stray end of isolate would end the line's own
      {u"{a]]b", u"[{a]b]"},             // one end of isolate closes the text's own
      {u"a>b", u"[a>b]"},                // a stray end of embedding does nothing
  };
  for (const auto& c : cases)
    EXPECT_EQ(body_lines(spelled(c.body)), spelled(c.laid_out))
        << QString::fromUtf16(c.body).toStdString();
}

}  // namespace
}  // namespace client::view
