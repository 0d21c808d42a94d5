// How the history view's cost grows with the channel: a new message arriving (update and paint),
// an older message inserted above the view (update and paint) and a scroll (paint) in channels
// of 100 to 1 000 000 messages. Smooth means the ratio t(1 000 000) / t(100) stays near 1: only
// what is in sight is laid out and painted, and taking in one message costs O(log n).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <cstdio>
#include <map>
#include <random>

#include "core/message_history.hpp"
#include "view/history_view.hpp"

namespace {

using client::core::ChatMessage;

client::core::ChatMessage message(std::int64_t n) {
  return {
      .id = n,
      .user = {.name = "member_" + std::to_string(n % 50)},
      .channel_id = 1,
      .timestamp = *protocol::Timestamp::from_civil(
          2024, 1, 1 + static_cast<unsigned>(n / 86400 % 28), static_cast<unsigned>(n / 3600 % 24),
          static_cast<unsigned>(n / 60 % 60), static_cast<unsigned>(n % 60)),
      .content = "Message number " + std::to_string(n) +
                 (n % 7 == 0 ? " with a longer text that wraps over more than one line of the "
                               "history area, as chat messages often do when people explain"
                             : "")};
}

struct Fixture {
  explicit Fixture(std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i)
      history.push(message(i));
    view.resize(700, 700);
    view.show();
    view.show_messages(history.get(1), 1, images);
    next = count;
  }
  void paint() {
    QImage target(view.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    view.viewport()->render(&target);
    benchmark::DoNotOptimize(target.bits());
  }
  client::core::MessageHistory history;
  client::core::ImageCache images;
  client::view::HistoryView view;
  std::int64_t next = 0;
};

void NewMessage(benchmark::State& state) {
  Fixture f(state.range(0));
  for (auto _ : state) {
    f.history.push(message(f.next++));
    f.view.show_messages(f.history.get(1), 1, f.images);
    f.paint();
  }
}

// History arriving: each message older than everything shown goes in above the view.
void OlderMessage(benchmark::State& state) {
  Fixture f(state.range(0));
  std::int64_t older = -1;
  for (auto _ : state) {
    auto m = message(f.next++);
    m.timestamp = *protocol::Timestamp::from_civil(2000, 1, 1, 0, 0, 0);
    m.id = older--;
    f.history.push(std::move(m));
    f.view.show_messages(f.history.get(1), 1, f.images);
    f.paint();
  }
}

void Scroll(benchmark::State& state) {
  Fixture f(state.range(0));
  std::minstd_rand random(7);
  auto* bar = f.view.verticalScrollBar();
  for (auto _ : state) {
    bar->setValue(static_cast<int>(random() % static_cast<unsigned>(bar->maximum() + 1)));
    f.paint();
  }
}

void Sizes(benchmark::internal::Benchmark* b) {
  // The machine is shared: the median of a few runs, in CPU time, steadies the ratios.
  b->Arg(100)->Arg(10'000)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
  b->Repetitions(5)->ReportAggregatesOnly(true);
}
BENCHMARK(NewMessage)->Apply(Sizes);
BENCHMARK(OlderMessage)->Apply(Sizes);
BENCHMARK(Scroll)->Apply(Sizes);

class Ratios : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      if (run.aggregate_name != "median") continue;
      time_[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedCPUTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-12s %10s %10s %10s %12s %24s\n", "operation", "us at 100", "10 000", "100 000",
                "1 000 000", "t(1 000 000) / t(100)");
    for (const char* op : {"NewMessage", "OlderMessage", "Scroll"}) {
      const std::string name(op);
      const double small = time_[name + "/100"];
      const double large = time_[name + "/1000000"];
      std::printf("%-12s %10.1f %10.1f %10.1f %12.1f %24.2f\n", op, small, time_[name + "/10000"],
                  time_[name + "/100000"], large, large / small);
    }
  }

 private:
  std::map<std::string, double> time_;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  int qt_argc = 1;
  char name[] = "history_view_bench";
  char* qt_argv[] = {name, nullptr};
  QApplication app(qt_argc, qt_argv);
  benchmark::Initialize(&argc, argv);
  Ratios reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
