#include <gtest/gtest.h>

#include "text.hpp"

namespace client {
namespace {

TEST(Text, TrimsUnicodeWhiteSpaceAtBothEndsOnly) {
  const struct {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"", ""},
      {"  a b  ", "a b"},
      {"\t\n\v\f\r a", "a"},
      {"\xC2\xA0x\xC2\x85", "x"},                        // no-break space, next line
      {"\xE2\x80\x80\xE2\x80\x8A y \xE3\x80\x80", "y"},  // en quad, hair space, ideographic
      {"\xE2\x80\x8B z", "\xE2\x80\x8B z"},              // zero-width space is not white space
      {"a\xC2\xA0\xC2\xA0", "a"},
      {"\xFF  ", "\xFF"},  // malformed bytes are kept, white space around them trimmed
      {"\xC2", "\xC2"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(trim_unicode_whitespace(c.in), c.out) << c.in;
}

TEST(Text, RecognisesWellFormedUtf8) {
  EXPECT_TRUE(is_valid_utf8(""));
  EXPECT_TRUE(is_valid_utf8("ascii \xC3\xB6 \xE2\x82\xAC \xF0\x9F\x98\x80"));
  for (std::string_view bad :
       {"\xFF", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "a\x80"}) {
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
  }
}

}  // namespace
}  // namespace client
