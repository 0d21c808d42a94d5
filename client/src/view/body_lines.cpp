#include "view/body_lines.hpp"

#include <vector>

namespace client::view {
namespace {

constexpr QChar first_strong_isolate(0x2068);
constexpr QChar pop_directional_isolate(0x2069);
constexpr QChar pop_directional_formatting(0x202C);

bool opens_embedding(char16_t c) {
  return c == 0x202A || c == 0x202B || c == 0x202D || c == 0x202E;
}

bool opens_isolate(char16_t c) {
  return c >= 0x2066 && c <= 0x2068;
}

bool is_break(char16_t c) {
  return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x85 || c == 0x2028 ||
         c == 0x2029;
}

enum class Opened { embedding, isolate };

// Appends one line, isolated, with everything it opens closed again.
void append_line(QString& out, QStringView line, std::vector<Opened>& open) {
  open.clear();
  std::size_t isolates = 0;
  out += first_strong_isolate;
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
      while (open.back() != Opened::isolate)
        open.pop_back();
      open.pop_back();
      --isolates;
    }
    out += ch;
  }
  for (auto it = open.rbegin(); it != open.rend(); ++it)
    out += *it == Opened::isolate ? pop_directional_isolate : pop_directional_formatting;
  out += pop_directional_isolate;
}

}  // namespace

QString body_lines(const QString& text) {
  if (text.isEmpty()) return {};
  QString out;
  out.reserve(text.size() + 16);
  std::vector<Opened> open;
  qsizetype start = 0;
  for (qsizetype i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !is_break(text[i].unicode())) continue;
    if (start > 0) out += QChar::LineSeparator;
    append_line(out, QStringView(text).mid(start, i - start), open);
    // CR LF is one break.
    if (i + 1 < text.size() && text[i] == u'\r' && text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  return out;
}

}  // namespace client::view
