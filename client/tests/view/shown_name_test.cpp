#include <gtest/gtest.h>

#include "view/shown_name.hpp"

namespace client::view {
namespace {

// What reorders a name is shown, not applied; every script, and marks that change nothing, stay.
TEST(ShownName, ShowsWhatWouldReorderTheNameAndKeepsTheRest) {
  const struct {
    const char* name;
    const char* shown;
  } cases[] = {
      {"alice", "alice"},
      {"\u202Eecila", R"(\u{202e}ecila)"},  // would draw as "alice"
      {"\u2067abc\u2069 \u202Ax\u202C", R"(\u{2067}abc\u{2069} \u{202a}x\u{202c})"},
      {"line\nbreak", R"(line\nbreak)"},
      {"שלום עולם", "שלום עולם"},
      {"مرحبا بالعالم", "مرحبا بالعالم"},
      {"ann ביבי 2", "ann ביבי 2"},
      // Marks that change the order are shown: "a\u200F1 2" draws as "a2 1".
      {"a\u200F1 2", R"(a\u{200f}1 2)"},
      {"\u200F1 2", R"(\u{200f}1 2)"},
      // Marks that only confirm a direction stay.
      {"\u200Falice", "\u200Falice"},
      {"alice\u200E", "alice\u200E"},
      {"שלום\u200F עולם", "שלום\u200F עולם"},
      {"سلام\u061C 12", "سلام\u061C 12"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shown_name(c.name), QString::fromUtf8(c.shown)) << c.name;
}

TEST(ShownName, AHugeNameIsCut) {
  const QString shown = shown_name(std::string(1 << 20, 'a'));
  EXPECT_EQ(shown.size(), static_cast<qsizetype>(core::name_bytes_shown) + 1);
  EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
}

}  // namespace
}  // namespace client::view
