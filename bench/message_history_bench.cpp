// Pushing a channel's messages in ascending, descending (a history answered newest first) and
// random order, at two sizes: the time per push and how the whole run grows from 10 000 to
// 100 000 messages (about 10 when a push costs the same at both sizes, 100 when it grows with
// the channel); reading a whole channel by index, as the view does after a change; then the
// memory held per stored message against its content and author name.

#include <benchmark/benchmark.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/message_history.hpp"

namespace {

using client::core::ChatMessage;
using client::core::MessageHistory;

enum Order { Ascending, Descending, Random };
constexpr const char* order_names[] = {"Ascending", "Descending", "Random"};

// Chat-like messages: authors of 5 to 12 letters, texts of 20 to 140 characters, one a second.
std::vector<client::core::ChatMessage> make_messages(std::size_t n, Order order) {
  std::mt19937 generator(42);
  std::vector<std::string> authors;
  for (int i = 0; i < 20; ++i)
    authors.push_back(std::string(5 + generator() % 8, static_cast<char>('a' + i)));
  std::vector<client::core::ChatMessage> messages;
  messages.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    using namespace std::chrono;
    const auto second = static_cast<long>(i);
    messages.push_back(client::core::ChatMessage{
        .id = static_cast<std::int64_t>(i),
        .user = {.name = authors[generator() % authors.size()]},
        .channel_id = 7,
        .timestamp = {.date = local_days{days{19'000 + second / 86'400}},
                      .time_of_day = seconds{second % 86'400}},
        .content = std::string(20 + generator() % 121, 'x'),
    });
  }
  if (order == Descending) std::reverse(messages.begin(), messages.end());
  if (order == Random) std::shuffle(messages.begin(), messages.end(), generator);
  return messages;
}

void Push(benchmark::State& state) {
  const auto order = static_cast<Order>(state.range(0));
  const auto n = static_cast<std::size_t>(state.range(1));
  const auto prepared = make_messages(n, order);
  for (auto _ : state) {
    state.PauseTiming();
    auto messages = prepared;
    auto history = std::make_unique<client::core::MessageHistory>();
    state.ResumeTiming();
    for (auto& m : messages)
      history->push(std::move(m));
    benchmark::DoNotOptimize(history->get(7));
    state.PauseTiming();
    history.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

// The floor: moving the same messages into a vector with room for all of them, whose time per
// message grows from 10 000 to 100 000 by the memory hierarchy alone.
void AppendToVector(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const auto prepared = make_messages(n, Ascending);
  for (auto _ : state) {
    state.PauseTiming();
    auto messages = prepared;
    auto stored = std::make_unique<std::vector<client::core::ChatMessage>>();
    stored->reserve(n);
    state.ResumeTiming();
    for (auto& m : messages)
      stored->push_back(std::move(m));
    benchmark::DoNotOptimize(stored->data());
    state.PauseTiming();
    stored.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

// What the view does after a change: every message of the channel by index, oldest first.
void ReadByIndex(benchmark::State& state) {
  const auto order = static_cast<Order>(state.range(0));
  const auto n = static_cast<std::size_t>(state.range(1));
  client::core::MessageHistory history;
  for (auto& m : make_messages(n, order))
    history.push(std::move(m));
  const auto& messages = *history.get(7);
  for (auto _ : state) {
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < messages.size(); ++i)
      sum += messages[i].id;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * n));
}

BENCHMARK(Push)
    ->ArgsProduct({{Ascending, Descending, Random}, {10'000, 100'000}})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5);
BENCHMARK(ReadByIndex)
    ->ArgsProduct({{Ascending, Descending, Random}, {100'000}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(AppendToVector)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Repetitions(5);

// Remembers each run's time for n pushes, the best of the repetitions (the machine is shared:
// the others' load only ever adds time), then prints the ratios between the two sizes.
class ScalingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const auto seconds =
          run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      const auto [it, first] = seconds_per_run_.try_emplace(
          run.run_name.function_name + "/" + run.run_name.args, seconds);
      if (!first) it->second = std::min(it->second, seconds);
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-22s %12s %13s %21s\n", "order", "ns/push 10k", "ns/push 100k",
                "t(100 000)/t(10 000)");
    for (int order = Ascending; order <= Random; ++order)
      print_line(order_names[order], "Push/" + std::to_string(order) + "/");
    print_line("vector append (floor)", "AppendToVector/");
  }

 private:
  void print_line(const char* label, const std::string& prefix) const {
    const auto small = find(prefix + "10000");
    const auto large = find(prefix + "100000");
    if (small <= 0 || large <= 0) return;
    std::printf("%-22s %12.1f %13.1f %21.2f\n", label, small * 1e9 / 10'000, large * 1e9 / 100'000,
                large / small);
  }
  double find(const std::string& name) const {
    const auto it = seconds_per_run_.find(name);
    return it == seconds_per_run_.end() ? 0 : it->second;
  }
  std::map<std::string, double> seconds_per_run_;
};

#if defined(__GLIBC__)
// The memory that a stored message holds, from the allocator's own count plus the store's bulk
// blocks (mapped outside the heap), against the bytes of its content and author name.
// `spread`: each message for a channel of its own.
void print_memory(Order order, bool spread) {
  constexpr std::size_t n = 100'000;
  auto messages = make_messages(n, order);
  if (spread) {
    for (std::size_t i = 0; i < n; ++i)
      messages[i].channel_id = static_cast<std::int64_t>(i);
  }
  std::size_t text = 0;
  for (const auto& m : messages)
    text += m.content.size() + m.user.name.size();
  const auto before = mallinfo2().uordblks;
  auto stored = messages;  // the same strings, allocated again, as a received packet's are
  client::core::MessageHistory history;
  for (auto& m : stored)
    history.push(std::move(m));
  std::vector<client::core::ChatMessage>().swap(stored);
  const auto held = mallinfo2().uordblks - before + history.bulk_block_bytes();
  std::printf(
      "%-12s %10.1f bytes held per message (%5.1f by the store's own count), %6.1f of "
      "them content and author name\n",
      spread ? "own channels" : order_names[order], static_cast<double>(held) / n,
      static_cast<double>(history.capacity_bytes()) / n, static_cast<double>(text) / n);
}
#endif

}  // namespace

int main(int argc, char** argv) {
  // Repetitions of the sizes interleaved, so that a burst of the others' load on the shared
  // machine does not fall on one size only; a later flag on the command line still wins.
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args(argv, argv + argc);
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  ScalingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
#if defined(__GLIBC__)
  std::printf("\nmemory, 100 000 messages in one channel (sizeof(ChatMessage) = %zu)\n",
              sizeof(client::core::ChatMessage));
  for (int order = Ascending; order <= Random; ++order)
    print_memory(static_cast<Order>(order), false);
  std::printf("\nmemory, 100 000 messages each for a channel of its own\n");
  print_memory(Ascending, true);
#endif
  return 0;
}
