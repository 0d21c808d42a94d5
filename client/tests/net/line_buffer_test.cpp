/*
 * Plays the part of a socket read for a LineBuffer and checks which lines come out. Bytes go in
 * through `feed`; `drain` then takes lines until no complete one is left, and `rest` takes what no
 * line feed has ended. Both turn items into text with `describe`, so one comparison of strings
 * covers kept lines and overlong ones alike. The last two tests also watch capacity(), to bound
 * the memory held.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "net/line_buffer.hpp"

namespace client::net {
namespace {

// With `extra_room` the buffer prepares more than is committed, like a read that comes back short;
// the unused tail must never show up in a line.
void feed(LineBuffer& buffer, std::string_view bytes, std::size_t extra_room = 0) {
  const auto room = buffer.prepare(bytes.size() + extra_room);
  std::copy(bytes.begin(), bytes.end(), room.begin());
  buffer.commit(bytes.size());
}

std::string describe(const LineItem& item) {
  if (const auto* overlong = std::get_if<OverlongLine>(&item))
    return "overlong " + std::to_string(overlong->length);
  return std::string(std::get<std::string_view>(item));
}

std::vector<std::string> drain(LineBuffer& buffer) {
  std::vector<std::string> lines;
  while (auto line = buffer.next_line())
    lines.push_back(describe(*line));
  return lines;
}

// "none" stands for an empty result, which is also what a second call gives: the rest is handed
// out once.
std::string rest(LineBuffer& buffer) {
  const auto item = buffer.take_rest();
  return item ? describe(*item) : "none";
}

TEST(LineBuffer, CutsAtLineFeedsAndDropsOneCarriageReturnBeforeThem) {
  LineBuffer buffer;
  // "c\r\r\n" loses only the carriage return next to the line feed, and "d\re" keeps its own,
  // since no line feed follows it.
  feed(buffer, "a\nb\r\n\n\r\nc\r\r\nd\re\nrest");
  EXPECT_EQ(drain(buffer), (std::vector<std::string>{"a", "b", "", "", "c\r", "d\re"}));
  EXPECT_EQ(rest(buffer), "rest");
  EXPECT_EQ(rest(buffer), "none");
}

TEST(LineBuffer, KeepsAPartialLineAcrossReadsOfAnySize) {
  LineBuffer buffer;
  const std::string long_line(100'000, 'x');
  // Arrives in pieces, with unused room after each, and a line handed out in between.
  feed(buffer, "first\n" + long_line.substr(0, 10), 8192);
  EXPECT_EQ(drain(buffer), std::vector<std::string>{"first"});
  // Starts at 10 because the first feed already carried ten bytes; substr shortens the last piece
  // to 3990.
  for (std::size_t at = 10; at < long_line.size(); at += 8000)
    feed(buffer, long_line.substr(at, 8000), 192);
  EXPECT_EQ(drain(buffer), std::vector<std::string>{});
  feed(buffer, "\r\nnext\n");
  EXPECT_EQ(drain(buffer), (std::vector<std::string>{long_line, "next"}));
}

TEST(LineBuffer, DropsLinesOverItsLimitAndGivesTheirLength) {
  struct Case {
    std::string name;
    std::vector<std::string> pieces;  // fed one after the other, lines drained after each
    std::vector<std::string> lines;   // then the rest
  };
  // Lengths span pieces and include a carriage return but not the line feed: 13 + 3 + 3 bytes give
  // "overlong 19", and ten digits with "\r" give 11, over the limit of 10.
  const std::vector<Case> cases = {
      {"at the limit", {"0123456789\nnext\n"}, {"0123456789", "next", "none"}},
      {"one over", {"0123456789a\nnext\n"}, {"overlong 11", "next", "none"}},
      {"a carriage return counts", {"0123456789\r\n"}, {"overlong 11", "none"}},
      {"over the limit before its line feed arrives",
       {"ok\n0123456789abc", "def", "ghi\nnext\n"},
       {"ok", "overlong 19", "next", "none"}},
      {"a line feed at the start of a piece", {"0123456789abc", "\nnext"}, {"overlong 13", "next"}},
      {"an overlong last line", {"ok\n0123456789abc", "def"}, {"ok", "overlong 16"}},
      {"an overlong last line that fits in one piece",
       {"ok\n0123456789abc"},
       {"ok", "overlong 13"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LineBuffer buffer(10);
    std::vector<std::string> lines;
    for (const auto& piece : c.pieces) {
      feed(buffer, piece);
      for (auto& line : drain(buffer))
        lines.push_back(std::move(line));
    }
    lines.push_back(rest(buffer));
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(LineBuffer, ALineThatNeverEndsHoldsNoMoreThanTheLimit) {
  LineBuffer buffer(100'000);
  const std::string chunk(8192, 'z');
  for (int i = 0; i < 1000; ++i) {  // 8 MB without a line feed
    feed(buffer, chunk);
    EXPECT_EQ(drain(buffer), std::vector<std::string>{});
  }
  EXPECT_LT(buffer.capacity(), 300'000u);
  // The dropped bytes were still counted, 1000 * 8192 = 8192000, and the line after them comes out
  // whole.
  feed(buffer, "\nnext\n");
  EXPECT_EQ(drain(buffer), (std::vector<std::string>{"overlong 8192000", "next"}));
}

TEST(LineBuffer, GivesTheMemoryOfALargeLineBack) {
  LineBuffer buffer;
  feed(buffer, std::string(4'000'000, 'x') + "\n");
  EXPECT_EQ(drain(buffer).size(), 1u);
  EXPECT_GE(buffer.capacity(), 4'000'000u);
  // The smaller capacity is expected only after another feed and drain, not as soon as the large
  // line is taken.
  feed(buffer, "small\n");
  EXPECT_EQ(drain(buffer), std::vector<std::string>{"small"});
  EXPECT_LT(buffer.capacity(), 1'000'000u);
}

}  // namespace
}  // namespace client::net
