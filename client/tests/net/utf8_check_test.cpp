#include <gtest/gtest.h>

#include <string>

#include "core/text.hpp"
#include "net/utf8_check.hpp"

namespace client::net {
namespace {

// The vectorised line check gives the outcome the byte-by-byte check gives, on the well-formed
// and on every kind of malformed input, short or long (past the vector width).
TEST(Utf8Check, AgreesWithTheByteByByteCheck) {
  const struct {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"ascii \xC3\xB6 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
      {"\xFF", false},
      {"\xC3", false},              // cut short
      {"\xC0\xAF", false},          // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xE2\x82", false},
      {"a\x80", false},  // lone continuation byte
      {std::string(1000, 'a') + "\xE2\x82\xAC" + std::string(1000, 'b'), true},
      {std::string(1000, 'a') + "\xED\xBF\xBF" + std::string(1000, 'b'), false},
      {std::string(4099, 'a') + "\xC3", false},  // cut short at the very end
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_utf8_line(c.bytes), c.valid) << c.bytes.size();
    EXPECT_EQ(is_utf8_line(c.bytes), core::is_valid_utf8(c.bytes)) << c.bytes.size();
  }
}

}  // namespace
}  // namespace client::net
