#include "view/shown_name.hpp"

#include <QList>
#include <algorithm>
#include <vector>

#include "core/text.hpp"
#include "view/widgets.hpp"

namespace client::view {
namespace {

using Dir = QChar::Direction;

bool is_mark(uint c) {
  return core::is_direction_mark(static_cast<char32_t>(c));
}

bool is_neutral(Dir d) {
  return d == QChar::DirB || d == QChar::DirS || d == QChar::DirWS || d == QChar::DirON;
}

// The strong direction a resolved type counts as beside neutrals: numbers count as R.
Dir as_strong(Dir d) {
  return d == QChar::DirL ? QChar::DirL : QChar::DirR;
}

// The order in which the characters of `text` are drawn, as their places in `text`, marks left
// out of the result (they have no glyph). A short form of the bidirectional algorithm for a
// paragraph without embeddings, overrides or isolates (a shown name has them escaped): the
// paragraph's direction from its first strong character, weak types and neutrals resolved
// (bracket pairs aside), implicit levels, white space at the end at the paragraph's level, and
// the runs reversed. `with_marks`: whether the marks take part.
std::vector<int> drawn_order(const QList<uint>& text, bool with_marks) {
  std::vector<int> place;
  std::vector<Dir> type;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const Dir d = QChar::direction(text[i]);
    if (d == QChar::DirBN || (!with_marks && is_mark(text[i]))) continue;
    place.push_back(static_cast<int>(i));
    type.push_back(d);
  }
  const std::size_t n = type.size();
  const std::vector<Dir> original = type;

  const auto first_strong = std::find_if(type.begin(), type.end(), [](Dir d) {
    return d == QChar::DirL || d == QChar::DirR || d == QChar::DirAL;
  });
  const int paragraph = first_strong != type.end() && *first_strong != QChar::DirL ? 1 : 0;
  const Dir edge = paragraph ? QChar::DirR : QChar::DirL;

  // W1 to W3: marks of joining take the type before them; numbers after Arabic letters are
  // Arabic numbers; Arabic letters are R.
  Dir strong = edge;
  for (std::size_t i = 0; i < n; ++i) {
    if (type[i] == QChar::DirNSM) type[i] = i == 0 ? edge : type[i - 1];
    if (type[i] == QChar::DirL || type[i] == QChar::DirR || type[i] == QChar::DirAL)
      strong = type[i];
    if (type[i] == QChar::DirEN && strong == QChar::DirAL) type[i] = QChar::DirAN;
  }
  for (auto& d : type)
    if (d == QChar::DirAL) d = QChar::DirR;
  // W4: one separator between two numbers of a kind joins them.
  for (std::size_t i = 1; i + 1 < n; ++i) {
    const Dir before = type[i - 1], after = type[i + 1];
    if (before != after) continue;
    if ((type[i] == QChar::DirES && before == QChar::DirEN) ||
        (type[i] == QChar::DirCS && (before == QChar::DirEN || before == QChar::DirAN)))
      type[i] = before;
  }
  // W5: terminators next to European numbers are numbers.
  for (std::size_t i = 0; i < n;) {
    if (type[i] != QChar::DirET) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < n && type[end] == QChar::DirET)
      ++end;
    const bool by_number =
        (i > 0 && type[i - 1] == QChar::DirEN) || (end < n && type[end] == QChar::DirEN);
    if (by_number) std::fill(type.begin() + i, type.begin() + end, QChar::DirEN);
    i = end;
  }
  // W6, W7: other separators are neutral; numbers after L are L.
  strong = edge;
  for (auto& d : type) {
    if (d == QChar::DirES || d == QChar::DirET || d == QChar::DirCS) d = QChar::DirON;
    if (d == QChar::DirL || d == QChar::DirR) strong = d;
    if (d == QChar::DirEN && strong == QChar::DirL) d = QChar::DirL;
  }
  // N1, N2: neutrals between two of one direction take it, others the paragraph's.
  for (std::size_t i = 0; i < n;) {
    if (!is_neutral(type[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < n && is_neutral(type[end]))
      ++end;
    const Dir before = i > 0 ? as_strong(type[i - 1]) : edge;
    const Dir after = end < n ? as_strong(type[end]) : edge;
    std::fill(type.begin() + i, type.begin() + end, before == after ? before : edge);
    i = end;
  }
  // I1, I2, then L1: separators and the white space before them and at the end go back to the
  // paragraph's level.
  std::vector<int> level(n, paragraph);
  for (std::size_t i = 0; i < n; ++i) {
    const Dir d = type[i];
    if (paragraph == 0) {
      level[i] += d == QChar::DirR ? 1 : (d == QChar::DirAN || d == QChar::DirEN) ? 2 : 0;
    } else {
      level[i] += d == QChar::DirL || d == QChar::DirEN || d == QChar::DirAN ? 1 : 0;
    }
  }
  bool trailing = true;
  for (std::size_t i = n; i-- > 0;) {
    const Dir d = original[i];
    if (d == QChar::DirS || d == QChar::DirB) {
      level[i] = paragraph;
      trailing = true;
    } else if (d == QChar::DirWS && trailing) {
      level[i] = paragraph;
    } else {
      trailing = false;
    }
  }
  // L2: from the highest level down to the lowest odd one, every run at that level or higher
  // is reversed.
  std::vector<int> order(n);
  for (std::size_t i = 0; i < n; ++i)
    order[i] = static_cast<int>(i);
  const int highest = n ? *std::max_element(level.begin(), level.end()) : 0;
  for (int at = highest; at >= 1; --at) {
    for (std::size_t i = 0; i < n;) {
      if (level[static_cast<std::size_t>(order[i])] < at) {
        ++i;
        continue;
      }
      std::size_t end = i;
      while (end < n && level[static_cast<std::size_t>(order[end])] >= at)
        ++end;
      std::reverse(order.begin() + i, order.begin() + end);
      i = end;
    }
  }
  std::vector<int> drawn;
  drawn.reserve(n);
  for (const int i : order)
    if (!is_mark(text[place[static_cast<std::size_t>(i)]]))
      drawn.push_back(place[static_cast<std::size_t>(i)]);
  return drawn;
}

// Whether the marks in `text` change the order in which it is drawn.
bool marks_reorder(const QString& text) {
  const QList<uint> code_points = text.toUcs4();
  return drawn_order(code_points, true) != drawn_order(code_points, false);
}

}  // namespace

QString shown_name(std::string_view name) {
  const core::Shortened cut = core::shorten(name, core::name_bytes_shown);
  QString shown = to_qt(core::escape_name_controls(cut.kept, false));
  if (core::has_direction_mark(cut.kept) && marks_reorder(shown))
    shown = to_qt(core::escape_name_controls(cut.kept, true));
  return shown + to_qt(std::string(cut.mark));
}

}  // namespace client::view
