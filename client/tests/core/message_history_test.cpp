#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "core/message_history.hpp"

namespace client::core {
namespace {

static_assert(std::bidirectional_iterator<ChannelMessages::const_iterator>);

// A push: the channel and a time key; keys that differ in the day and in the nanosecond both
// decide the order.
struct Push {
  std::int64_t channel = 1;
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
  int check_every = 1;  // compare with the reference after every this many pushes
};

std::vector<Case> cases() {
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
  const auto* in_order = history.get(channel);
  ASSERT_NE(in_order, nullptr);
  for (std::size_t arrival = 0; arrival < reference.size(); ++arrival) {
    const auto index = in_order->index_of(arrival);
    ASSERT_LT(index, reference.size());
    ASSERT_EQ(in_order->arrival(index), arrival);
    ASSERT_EQ((*in_order)[index], reference[arrival]) << "arrival " << arrival;
  }
  std::stable_sort(reference.begin(), reference.end(),
                   [](const auto& a, const auto& b) { return a.timestamp < b.timestamp; });
  const auto* stored = history.get(channel);
  ASSERT_NE(stored, nullptr);
  ASSERT_EQ(stored->size(), reference.size());
  for (std::size_t i = 0; i < reference.size(); ++i)
    ASSERT_EQ((*stored)[i], reference[i]) << "index " << i;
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
    auto m = message(c.pushes[i], static_cast<std::int64_t>(i));
    pushed[m.channel_id].push_back(m);
    history.push(std::move(m));
    if ((i + 1) % c.check_every == 0 || i + 1 == c.pushes.size()) {
      for (const auto& [channel, messages] : pushed) {
        expect_matches(history, channel, messages);
        if (HasFatalFailure()) FAIL() << "after push " << i;
      }
    }
  }
}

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

}  // namespace
}  // namespace client::core
