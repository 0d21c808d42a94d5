// Decode throughput of realistic server lines against simdjson's bare DOM parse and a plain copy,
// and encode throughput of the packet the client sends most.

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <cstring>
#include <string>

#include "protocol/json.hpp"
#include "ratio_reporter.hpp"

namespace {

using namespace protocol;

std::string new_message_line() {
  // About 150 bytes, like an ordinary chat line.
  return to_json(ServerPacket{server::NewMessage{
      .id = 1234567,
      .user = {.name = "alice_the_admin"},
      .channel_id = 42,
      .timestamp = *Timestamp::from_civil(2026, 12, 15, 13, 37, 42, 250'000'000),
      .content = "Has anyone tried the new build? The login screen looks great now :)",
  }});
}

// Builds one long line from a single packet: channels get ids 1 to 50 and members 1000 to 1499, so
// its cost is mostly that of reading many small objects.
std::string server_data_line() {
  server::ServerData data{.name = "n00bs united", .channels = {}, .members = {}};
  for (int i = 0; i < 50; ++i)
    data.channels.push_back({i + 1, "channel-" + std::to_string(i)});
  for (int i = 0; i < 500; ++i)
    data.members.push_back({1000 + i, "member_" + std::to_string(i)});
  return to_json(ServerPacket{data});
}

const std::string& line_for(int which) {
  // Built once, on the first call, so the returned references stay valid and encoding stays out of
  // the timed loops. The index is unchecked: `which` must be 0 or 1.
  static const std::string lines[] = {new_message_line(), server_data_line()};
  return lines[which];
}

void Decode(benchmark::State& state) {
  const auto& line = line_for(static_cast<int>(state.range(0)));
  JsonReader reader;
  for (auto _ : state) {
    auto packet = reader.read<ServerPacket>(line);
    benchmark::DoNotOptimize(packet);
  }
  // This sets the bytes_per_second counter that RatioReporter looks up; a benchmark without it
  // drops out of the ratios.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

void SimdjsonParse(benchmark::State& state) {
  const auto& line = line_for(static_cast<int>(state.range(0)));
  simdjson::dom::parser parser;
  // Reserves nesting depth 128 but no document capacity, which the first parse grows. After
  // SkipWithError the loop below runs no iterations.
  if (parser.allocate(0, 128)) state.SkipWithError("allocation failed");
  for (auto _ : state) {
    simdjson::dom::element root;
    auto error = parser.parse(line.data(), line.size()).get(root);
    benchmark::DoNotOptimize(error);
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

void Copy(benchmark::State& state) {
  const auto& line = line_for(static_cast<int>(state.range(0)));
  std::string copy;
  for (auto _ : state) {
    // The string keeps its capacity, so after the first pass this is a plain byte copy without
    // allocation.
    copy.assign(line);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
}

void EncodeMessage(benchmark::State& state) {
  // The quotes and the line break make the encoder take its escaping path.
  const ClientPacket packet = client::Message{
      .channel_id = 42, .content = "Has anyone tried the new build? \"Quotes\" and a\nline break."};
  std::string out;
  for (auto _ : state) {
    // Clearing keeps the buffer for reuse and leaves exactly one packet in `out`, whose size gives
    // the byte count after the loop.
    out.clear();
    write_json(out, packet);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}

// Argument 0: a new_message line; 1: server_data with 50 channels and 500 members.
BENCHMARK(Decode)->Arg(0)->Arg(1);
BENCHMARK(SimdjsonParse)->Arg(0)->Arg(1);
BENCHMARK(Copy)->Arg(0)->Arg(1);
BENCHMARK(EncodeMessage);

}  // namespace

int main(int argc, char** argv) {
  // Each name is the function plus its Arg, and a pair with an unknown name is skipped silently. A
  // value of 0.5 for Decode/0 against SimdjsonParse/0 means decoding handles half the bytes per
  // second.
  return bench::run_with_ratios(argc, argv,
                                {{"Decode/0", "SimdjsonParse/0"},
                                 {"Decode/1", "SimdjsonParse/1"},
                                 {"Decode/0", "Copy/0"},
                                 {"Decode/1", "Copy/1"}});
}
