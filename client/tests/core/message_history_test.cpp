/*
 * Checks a per-channel message store against a plain reference: a vector per channel in arrival
 * order, stably sorted by timestamp. Small Push records describe the input; message() turns each
 * into a full ChatMessage, and the parameterized test pushes it to both sides and compares them
 * through expect_matches(). Further tests cover lookups of channels without messages, long texts,
 * data spread over many blocks, moving the store, and memory per channel and per message. The
 * random inputs use fixed seeds, and equal timestamps are frequent in some of them because ties
 * must keep arrival order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/message_history.hpp"

namespace client::core {
namespace {

// expect_matches() also walks a channel backwards through std::make_reverse_iterator, which needs
// this.
static_assert(std::bidirectional_iterator<ChannelMessages::const_iterator>);

// A push: the channel and a time key; keys that differ in the day and in the nanosecond both
// decide the order.
struct Push {
  std::int64_t channel = 1;
  // message() splits the key into day key / 4 and nanosecond key % 4: key 7 is day 1, 3 ns, and
  // key 8 is day 2, 0 ns. Non-negative keys therefore sort as their timestamps do.
  std::int64_t key = 0;
  std::int64_t id = -1;  // -1: a fresh id, so that equal timestamps show their order
};

ChatMessage message(const Push& push, std::int64_t fresh_id) {
  using namespace std::chrono;
  return ChatMessage{
      .id = push.id < 0 ? fresh_id : push.id,
      .user = {.name = "user" + std::to_string(push.key % 7)},
      .channel_id = push.channel,
      .timestamp = {.date = local_days{days{push.key / 4}},
                    .time_of_day = nanoseconds{push.key % 4}},
      .content = "message " + std::to_string(push.key),
  };
}

std::vector<Push> keys(const std::vector<std::int64_t>& ks, std::int64_t channel = 1) {
  std::vector<Push> pushes;
  for (const auto k : ks)
    pushes.push_back({.channel = channel, .key = k});
  return pushes;
}

std::vector<Push> ascending(std::int64_t from, std::int64_t to) {
  std::vector<Push> pushes;
  for (auto k = from; k < to; ++k)
    pushes.push_back({.key = k});
  return pushes;
}

std::vector<Push> descending(std::int64_t from, std::int64_t to) {
  auto pushes = ascending(from, to);
  std::reverse(pushes.begin(), pushes.end());
  return pushes;
}

// Each push draws twice, first the channel and then the key, even when there is only one channel.
// The channel draw is a statement of its own, which fixes that order. Neither channels nor
// distinct_keys may be empty or zero, as both are divisors.
std::vector<Push> random(int n, std::uint32_t distinct_keys, std::uint32_t seed,
                         std::vector<std::int64_t> channels = {1}) {
  std::mt19937 generator(seed);
  std::vector<Push> pushes;
  for (int i = 0; i < n; ++i) {
    const auto channel = channels[generator() % channels.size()];
    pushes.push_back(
        {.channel = channel, .key = static_cast<std::int64_t>(generator() % distinct_keys)});
  }
  return pushes;
}

std::vector<Push> operator+(std::vector<Push> a, const std::vector<Push>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Case {
  const char* name;
  std::vector<Push> pushes;
  // Must not be zero, as it is a divisor. Long cases raise it because each comparison goes through
  // everything pushed so far: ManyRandom compares after 997, 1994 and so on up to 19940, then
  // after its last push.
  int check_every = 1;  // compare with the reference after every this many pushes
};

std::vector<Case> cases() {
  // Keys run 0, 99999, 2, 99997, 4: even steps climb from below and odd ones come down from above,
  // so from the third push on each message lands between the two groups, never at an end.
  std::vector<Push> zigzag;
  for (int i = 0; i < 300; ++i)
    zigzag.push_back({.key = i % 2 == 0 ? i : 100'000 - i});
  const auto min = std::numeric_limits<std::int64_t>::min();
  const auto max = std::numeric_limits<std::int64_t>::max();
  return {
      {"Ascending", ascending(0, 300)},
      {"Descending", descending(0, 300)},
      {"Random", random(300, 1'000'000, 7)},
      {"RandomWithManyEqualTimestamps", random(500, 10, 11)},
      {"AllEqualTimestamps", keys(std::vector<std::int64_t>(200, 5))},
      {"Duplicates",
       {{.key = 3, .id = 1}, {.key = 3, .id = 1}, {.key = 1, .id = 2}, {.key = 3, .id = 1}}},
      {"OlderHistoryOldestFirst", ascending(1000, 1200) + ascending(0, 200)},
      {"OlderHistoryNewestFirst", ascending(1000, 1200) + descending(0, 200)},
      {"HistoryIntoAGap", ascending(0, 100) + ascending(1000, 1100) + ascending(500, 700)},
      {"Zigzag", zigzag},
      {"SeveralChannels", random(600, 50, 3, {1, 2, 3})},
      {"UnknownAndExtremeChannelIds", keys({4, 2, 9}, min) + keys({1, 1}, max) + keys({0}, 0)},
      {"ManyRandom", random(20'000, 1'000'000, 5), 997},
      {"ManyDescending", descending(0, 20'000), 1999},
      // Messages put in between a long stretch that came in order, then live ones again.
      {"IntoALongRun", ascending(0, 2000) + random(600, 2000, 13) + ascending(2000, 2300), 97},
      {"HistoryInFrontOfALongRun", ascending(1000, 2000) + descending(0, 1000), 101},
  };
}

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

class MessageHistoryOrder : public ::testing::TestWithParam<Case> {};

// What the store must hold: everything pushed to a channel, stably sorted by timestamp, each
// message found again from its place in arrival order.
void expect_matches(const MessageHistory& history, std::int64_t channel,
                    std::vector<ChatMessage> reference) {
  // The reference arrives in arrival order and is a copy, since it is sorted further down. Until
  // then its position is the arrival number, which index_of() maps to a place in time order and
  // arrival() maps back. With keys 3, 1 pushed, arrival 0 is at index 1 and arrival 1 at index 0.
  const auto* in_order = history.get(channel);
  ASSERT_NE(in_order, nullptr);
  for (std::size_t arrival = 0; arrival < reference.size(); ++arrival) {
    const auto index = in_order->index_of(arrival);
    ASSERT_LT(index, reference.size());
    ASSERT_EQ(in_order->arrival(index), arrival);
    ASSERT_EQ((*in_order)[index], reference[arrival]) << "arrival " << arrival;
  }
  // Has to be the stable sort: with std::sort, messages with equal timestamps could change places
  // and the reference would no longer fix their order.
  std::stable_sort(reference.begin(), reference.end(),
                   [](const auto& a, const auto& b) { return a.timestamp < b.timestamp; });
  const auto* stored = history.get(channel);
  ASSERT_NE(stored, nullptr);
  ASSERT_EQ(stored->size(), reference.size());
  for (std::size_t i = 0; i < reference.size(); ++i)
    ASSERT_EQ((*stored)[i], reference[i]) << "index " << i;
  // The loop above reads by index; these two read the same messages through the iterators, in both
  // directions. The four-iterator form also fails on different lengths.
  EXPECT_TRUE(std::equal(stored->begin(), stored->end(), reference.begin(), reference.end()));
  EXPECT_TRUE(std::equal(std::make_reverse_iterator(stored->end()),
                         std::make_reverse_iterator(stored->begin()), reference.rbegin(),
                         reference.rend()));
}

TEST_P(MessageHistoryOrder, HoldsWhatAStableSortOfEveryPushGives) {
  const auto& c = GetParam();
  MessageHistory history;
  std::map<std::int64_t, std::vector<ChatMessage>> pushed;
  for (std::size_t i = 0; i < c.pushes.size(); ++i) {
    // The push number becomes the id, so messages with equal keys still differ and a swap among
    // them is noticed. The Duplicates case sets its ids itself, and the reference keeps each
    // repeat.
    auto m = message(c.pushes[i], static_cast<std::int64_t>(i));
    pushed[m.channel_id].push_back(m);
    history.push(std::move(m));
    if ((i + 1) % c.check_every == 0 || i + 1 == c.pushes.size()) {
      for (const auto& [channel, messages] : pushed) {
        expect_matches(history, channel, messages);
        // A fatal assertion in expect_matches() leaves only that function, so the test has to stop
        // here by itself.
        if (HasFatalFailure()) FAIL() << "after push " << i;
      }
    }
  }
}

// The names become part of the test names, where googletest wants unique ones made of letters and
// digits; hence no spaces in them.
INSTANTIATE_TEST_SUITE_P(Orders, MessageHistoryOrder, testing::ValuesIn(cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MessageHistory, ChannelWithoutMessagesHasNoEntry) {
  MessageHistory history;
  EXPECT_EQ(history.get(1), nullptr);
  history.push(message({.channel = 2, .key = 1}, 1));
  EXPECT_EQ(history.get(1), nullptr);
  ASSERT_NE(history.get(2), nullptr);
  EXPECT_EQ(history.get(2)->size(), 1u);
  EXPECT_FALSE(history.get(2)->empty());
}

TEST(MessageHistory, TextsOfAnyLengthComeBackExactly) {
  const std::vector<std::string> contents = {
      "",
      std::string(1, '\0'),
      std::string(127, 'a'),
      std::string(128, 'b'),
      std::string(16383, 'c'),
      std::string(16384, 'd'),
      std::string(64 * 1024 - 2, 'e'),  // fills a page with its length
      std::string(64 * 1024, 'f'),      // longer than a page
      std::string(3 << 20, 'g'),
      "after the long ones",
  };
  MessageHistory history;
  // The texts go round channels 0, 1 and 2 with one shared timestamp, so within a channel they
  // stay in arrival order. Reading back, seen counts the position per channel: text 4 is the
  // second in channel 1, at index 1.
  for (std::size_t i = 0; i < contents.size(); ++i) {
    auto m = message({.channel = static_cast<std::int64_t>(i % 3), .key = 0}, 0);
    m.content = contents[i];
    m.user.name = i % 2 ? "" : std::string(1000, 'n');
    history.push(std::move(m));
  }
  std::size_t seen[3] = {};
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const auto stored = (*history.get(static_cast<std::int64_t>(i % 3)))[seen[i % 3]++];
    EXPECT_EQ(stored.content, contents[i]) << i;
    EXPECT_EQ(stored.user.name, i % 2 ? "" : std::string(1000, 'n')) << i;
  }
}

// Two channels whose texts and records fill several of the store's 2 MiB blocks, pushed in
// turn: every message reads back exactly, wherever a block ended under it.
TEST(MessageHistory, MessagesSpanningManyBlocksReadBackExactly) {
  constexpr std::int64_t count = 60'000;  // about 7 MiB of texts and 2 MiB of records
  // Length and letter change with the key, and the key stands at both ends, so a text that is
  // shifted, cut or taken from a neighbour differs. Key 30 gives "30", 101 times 'e', "30".
  const auto content = [](std::int64_t key) {
    auto text = std::to_string(key);
    return text +
           std::string(100 + static_cast<std::size_t>(key % 29),
                       static_cast<char>('a' + key % 26)) +
           text;
  };
  MessageHistory history;
  for (std::int64_t key = 0; key < count; ++key) {
    auto m = message({.channel = key % 2, .key = key}, key);
    m.content = content(key);
    history.push(std::move(m));
  }
  for (std::int64_t key = 0; key < count; ++key) {
    // Keys rise within each channel, so the index follows from the key: key 7 is in channel 1 at
    // index 3.
    const auto stored = (*history.get(key % 2))[static_cast<std::size_t>(key / 2)];
    ASSERT_EQ(stored.id, key);
    ASSERT_EQ(stored.content, content(key));
    ASSERT_EQ(stored.user.name, "user" + std::to_string(key % 7));
  }
}

TEST(MessageHistory, MessagesReadTheSameAfterTheStoreMoved) {
  MessageHistory history;
  history.push(message({.channel = 5, .key = 1}, 1));
  const auto pushed = (*history.get(5))[0].owned();
  MessageHistory moved = std::move(history);
  ASSERT_NE(moved.get(5), nullptr);
  EXPECT_EQ((*moved.get(5))[0], pushed);
  // An older message after the move: it takes index 0 and shifts the first one to index 1, so the
  // moved store must still insert and not only read.
  moved.push(message({.channel = 5, .key = 0}, 2));
  EXPECT_EQ((*moved.get(5))[1], pushed);
}

// Memory by the store's own count: a channel costs nothing until its first message, then about
// a map entry and one record; a message in a long channel costs its record and its text.
TEST(MessageHistory, ChannelsAndMessagesCostLittleMoreThanTheirTexts) {
  constexpr std::size_t text = 81;
  // Brings "message N" to exactly 81 bytes with dots, so the text's share can be subtracted as a
  // constant.
  const auto fill = [](std::int64_t channel, std::int64_t key) {
    auto m = message({.channel = channel, .key = key}, key);
    m.content.resize(text, '.');
    return m;
  };
  MessageHistory history;
  const auto empty = history.capacity_bytes();
  for (std::int64_t channel = 0; channel < 1000; ++channel)
    EXPECT_EQ(history.get(channel), nullptr);
  EXPECT_EQ(history.capacity_bytes(), empty) << "looking a channel up made it cost";

  constexpr std::size_t channels = 20'000;
  for (std::size_t channel = 0; channel < channels; ++channel)
    history.push(fill(static_cast<std::int64_t>(channel), 0));
  // Subtracts the empty store's size and 82 bytes per message; whatever else the store holds,
  // unused capacity included, counts against the limit. Staying below 256 means growing by less
  // than 20,000 * (256 + 82) = 6,760,000 bytes.
  const double per_channel =
      static_cast<double>(history.capacity_bytes() - empty) / channels - (text + 1);
  EXPECT_LT(per_channel, 256) << "bytes per channel of one message, besides its text";

  struct Order {
    const char* name;
    std::vector<std::int64_t> keys;
    double most;  // bytes per message besides its text: the record, and the order's share
  };
  std::vector<std::int64_t> in_order(100'000);
  std::iota(in_order.begin(), in_order.end(), 0);
  std::vector<std::int64_t> newest_first(in_order.rbegin(), in_order.rend());
  auto shuffled = in_order;
  // The seed is fixed, but standard libraries may shuffle differently with it, so the limit for
  // Random must not depend on one particular order.
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(3));
  for (const auto& order : {Order{"InOrder", in_order, 33}, Order{"NewestFirst", newest_first, 42},
                            Order{"Random", shuffled, 48}}) {
    MessageHistory one;
    const auto before = one.capacity_bytes();
    for (const auto key : order.keys)
      one.push(fill(7, key));
    // For InOrder the limit of 33 allows less than 100,000 * (33 + 82) = 11,500,000 bytes of
    // growth.
    const double per_message = static_cast<double>(one.capacity_bytes() - before) /
                                   static_cast<double>(order.keys.size()) -
                               (text + 1);
    EXPECT_LT(per_message, order.most) << order.name;
  }
}

}  // namespace
}  // namespace client::core
