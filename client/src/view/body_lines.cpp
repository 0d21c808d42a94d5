/*
 * Turns a text of several lines into one paragraph whose lines are joined by line separators and
 * whose direction is that of the first line. Each line is first scanned for its own direction and
 * for formatting characters. A line that differs from the first, or holds such characters, is
 * wrapped in an isolate, so its ordering cannot spill into its neighbours; other lines are copied
 * unchanged. The places and lengths of the inserted isolate marks are recorded as offsets into the
 * output.
 */
#include "view/body_lines.hpp"

namespace client::view {
namespace {

constexpr char16_t first_strong_isolate = 0x2068;
constexpr char16_t pop_directional_isolate = 0x2069;
constexpr char16_t pop_directional_formatting = 0x202C;

bool opens_embedding(char16_t c) {
  return c == 0x202A || c == 0x202B || c == 0x202D || c == 0x202E;
}

bool opens_isolate(char16_t c) {
  return c >= 0x2066 && c <= 0x2068;
}

bool is_formatting(char16_t c) {
  return opens_embedding(c) || opens_isolate(c) || c == pop_directional_formatting ||
         c == pop_directional_isolate;
}

bool is_break(char16_t c) {
  return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x85 || c == 0x2028 ||
         c == 0x2029;
}

struct LineTraits {
  Qt::LayoutDirection direction = Qt::LeftToRight;  // without a strong character too
  bool formatting = false;
};

// The line's direction, as a paragraph of its own would take it (the first strong character
// outside isolates), and whether it holds formatting characters.
LineTraits traits_of(QStringView line) {
  LineTraits traits;
  bool found = false;
  int isolates = 0;
  for (qsizetype i = 0; i < line.size(); ++i) {
    const char16_t c = line[i].unicode();
    traits.formatting = traits.formatting || is_formatting(c);
    if (opens_isolate(c)) ++isolates;
    if (c == pop_directional_isolate && isolates > 0) --isolates;
    // The scan goes on after the direction is found, because a formatting character may still
    // follow. An isolate left open hides the rest of the line from the direction search.
    if (found || isolates > 0) continue;
    char32_t code_point = c;
    if (QChar::isHighSurrogate(c) && i + 1 < line.size() && line[i + 1].isLowSurrogate())
      code_point = QChar::surrogateToUcs4(c, line[++i].unicode());
    const auto d = QChar::direction(code_point);
    if (d == QChar::DirL || d == QChar::DirR || d == QChar::DirAL) {
      traits.direction = d == QChar::DirL ? Qt::LeftToRight : Qt::RightToLeft;
      found = true;
    }
  }
  return traits;
}

enum class Opened { embedding, isolate };

// Appends one line inside an isolate, with everything it opens closed again.
void append_isolated(BodyLines& out, QStringView line, std::vector<Opened>& open) {
  open.clear();
  std::size_t isolates = 0;
  out.added.emplace_back(out.text.size(), 1);
  out.text += QChar(first_strong_isolate);
  for (const QChar ch : line) {
    const char16_t c = ch.unicode();
    if (opens_embedding(c)) {
      open.push_back(Opened::embedding);
    } else if (opens_isolate(c)) {
      open.push_back(Opened::isolate);
      ++isolates;
    } else if (c == pop_directional_formatting) {
      // Ends an embedding only when one is innermost, as the bidirectional algorithm reads it.
      if (!open.empty() && open.back() == Opened::embedding) open.pop_back();
    } else if (c == pop_directional_isolate) {
      if (isolates == 0) continue;  // would end the line's own isolate
      // A non-zero `isolates` means `open` holds an isolate, so this loop stops before the stack
      // is empty. Embeddings opened inside that isolate end with it.
      while (open.back() != Opened::isolate)
        open.pop_back();
      open.pop_back();
      --isolates;
    }
    out.text += ch;
  }
  // Taken before the closers are appended; the extra one is the line's own. At the start of the
  // output, "a", U+202B, "b" records (0, 1) and (4, 2).
  out.added.emplace_back(out.text.size(), static_cast<qsizetype>(open.size()) + 1);
  for (auto it = open.rbegin(); it != open.rend(); ++it)
    out.text +=
        QChar(*it == Opened::isolate ? pop_directional_isolate : pop_directional_formatting);
  out.text += QChar(pop_directional_isolate);
}

}  // namespace

BodyLines body_lines(const QString& text) {
  BodyLines out;
  if (text.isEmpty()) return out;
  out.text.reserve(text.size());
  std::vector<Opened> open;
  qsizetype start = 0;
  bool first = true;
  for (qsizetype i = 0; i <= text.size(); ++i) {
    // The index runs one past the end so that the last line is handled too; a text ending in a
    // break gets an empty last line.
    if (i < text.size() && !is_break(text[i].unicode())) continue;
    const QStringView line = QStringView(text).mid(start, i - start);
    const LineTraits traits = traits_of(line);
    if (first) {
      out.direction = traits.direction;
    } else {
      out.text += QChar::LineSeparator;
    }
    // After a right-to-left first line, a line without strong characters counts as left-to-right
    // and is isolated, even when empty.
    if (traits.formatting || traits.direction != out.direction) {
      append_isolated(out, line, open);
    } else {
      out.text += line;
    }
    first = false;
    // CR LF is one break.
    if (i + 1 < text.size() && text[i] == u'\r' && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  return out;
}

}  // namespace client::view
