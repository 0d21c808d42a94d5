// How the history view's cost grows with the channel: a new message arriving (update and paint)
// and a scroll (paint) in channels of 100, 10 000 and 100 000 messages. Smooth means the ratio
// t(100 000) / t(100) stays near 1: only what is in sight is laid out and painted.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <cstdio>
#include <map>
#include <random>

#include "history_view.hpp"
#include "message_history.hpp"

namespace {

using client::ChatMessage;

ChatMessage message(std::int64_t n) {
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
  client::MessageHistory history;
  client::ImageCache images;
  client::ui::HistoryView view;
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

void Scroll(benchmark::State& state) {
  Fixture f(state.range(0));
  std::minstd_rand random(7);
  auto* bar = f.view.verticalScrollBar();
  for (auto _ : state) {
    bar->setValue(static_cast<int>(random() % static_cast<unsigned>(bar->maximum() + 1)));
    f.paint();
  }
}

BENCHMARK(NewMessage)->Arg(100)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(Scroll)->Arg(100)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

class Ratios : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs)
      time_[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-12s %14s %14s %14s %22s\n", "operation", "us at 100", "us at 10 000",
                "us at 100 000", "t(100 000) / t(100)");
    for (const char* op : {"NewMessage", "Scroll"}) {
      const std::string name(op);
      const double small = time_[name + "/100"];
      const double large = time_[name + "/100000"];
      std::printf("%-12s %14.1f %14.1f %14.1f %22.2f\n", op, small, time_[name + "/10000"], large,
                  large / small);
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
