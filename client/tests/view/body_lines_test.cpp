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

// Lines that could reach the next, or whose direction is not the first line's, are isolated and
// close what they open; the others stay as they are.
TEST(BodyLines, LinesThatNeedItAreIsolatedAndCloseWhatTheyOpen) {
  const struct {
    const char16_t* body;
    const char16_t* laid_out;
    Qt::LayoutDirection direction;
  } cases[] = {
      {u"", u"", Qt::LeftToRight},
      {u"one", u"one", Qt::LeftToRight},
      {u"one\ntwo\r\nthree\rfour", u"one/two/three/four", Qt::LeftToRight},
      {u"a\u2029b\u2028c\u0085d\ve\ff", u"a/b/c/d/e/f", Qt::LeftToRight},
      {u"a\n\nb", u"a//b", Qt::LeftToRight},            // an empty line stays
      {u"one<\ntwo", u"[one<>]/two", Qt::LeftToRight},  // the override ends with its line
      {u"<a>b<c", u"[<a>b<c>]", Qt::LeftToRight},       // only what is still open is closed
      {u"{a<b\nc", u"[{a<b>]]/c", Qt::LeftToRight},     // innermost first
      {u"a]<\n]b", u"[a<>]/[b]",
       Qt::LeftToRight},                       // a stray end of isolate would end the line's own
      {u"{a]]b", u"[{a]b]", Qt::LeftToRight},  // one end of isolate closes the text's own
      {u"a>b", u"[a>b]", Qt::LeftToRight},     // a stray end of embedding does nothing
      // Each line takes its own direction; the first line's is the layout's.
      {u"שלום\nעולם", u"שלום/עולם", Qt::RightToLeft},
      {u"hello\nשלום!\nworld", u"hello/[שלום!]/world", Qt::LeftToRight},
      {u"مرحبا\nhello 12", u"مرحبا/[hello 12]", Qt::RightToLeft},
      {u"12\nשלום", u"12/[שלום]", Qt::LeftToRight},        // no strong character: left to right
      {u"{שלום]\nabc", u"[{שלום]]/abc", Qt::LeftToRight},  // an isolate's letters do not count
  };
  for (const auto& c : cases) {
    const BodyLines lines = body_lines(spelled(c.body));
    const std::string name = QString::fromUtf16(c.body).toStdString();
    EXPECT_EQ(lines.text, spelled(c.laid_out)) << name;
    EXPECT_EQ(lines.direction, c.direction) << name;
    // The added characters are exactly the isolates and closers.
    QString without = lines.text;
    for (auto it = lines.added.rbegin(); it != lines.added.rend(); ++it)
      without.remove(it->first, it->second);
    QString original = spelled(c.body);
    original.replace(QStringLiteral("\r\n"), QStringLiteral("/"));
    for (const char16_t b : {u'\n', u'\r', u'\v', u'\f', u'\u0085', u'\u2029', u'\u2028'})
      original.replace(QChar(b), QChar(0x2028));
    original.remove(QChar(0x2069));  // the stray ends dropped, and the text's own
    without.remove(QChar(0x2069));
    EXPECT_EQ(without, original.replace(u'/', QChar(0x2028))) << name;
  }
}

}  // namespace
}  // namespace client::view
