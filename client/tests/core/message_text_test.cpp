/*
 * Checks the two texts shown for a message: its time, cut to the hour, and its body without image
 * tags. Both tests are tables of input and exact expected text.
 */
#include <gtest/gtest.h>

#include "core/message_text.hpp"

namespace client::core {
namespace {

TEST(MessageText, TimeShowsTheDayAndTheHourOnly) {
  const struct {
    protocol::Timestamp at;
    const char* text;
  } cases[] = {
      {*protocol::Timestamp::from_civil(2016, 7, 8, 9, 10, 11), "2016.07.08 kl 09"},
      {*protocol::Timestamp::from_civil(1999, 12, 31, 23, 59, 59, 999'000'000), "1999.12.31 kl 23"},
      {*protocol::Timestamp::from_civil(0, 1, 1, 0, 0, 0), "0000.01.01 kl 00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(time_text(c.at), c.text);
}

TEST(MessageText, BodyDropsTagsAndTrimsTheEndsOnly) {
  // Only the ends are trimmed: taking the tag out of "a <image:x> b" leaves both spaces around it.
  // A tag ends at the first '>' and needs something after the colon.
  const struct {
    const char* content;
    const char* body;
  } cases[] = {
      {"hello", "hello"},
      {"<image:http://x/a.png>", ""},
      {"  a <image:x> b  ", "a  b"},
      {"<image:>", "<image:>"},
      {"<image:a>b>", "b>"},
      {"line one\n<image:x\ny>\nline two", "line one\n\nline two"},
      {" \t\n ", ""},
      {"\xC2\xA0 word \xE3\x80\x80", "word"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(message_body(c.content), c.body) << c.content;
}

}  // namespace
}  // namespace client::core
