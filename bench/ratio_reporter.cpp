#include "ratio_reporter.hpp"

#include <cstdio>

namespace bench {

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const auto& run : runs) {
    // With repetitions, the median stands for the benchmark; without, the single run.
    if (!run.aggregate_name.empty() && run.aggregate_name != "median") continue;
    const auto it = run.counters.find("bytes_per_second");
    if (it != run.counters.end()) bytes_per_second_[run.run_name.str()] = it->second;
  }
}

void RatioReporter::Finalize() {
  ConsoleReporter::Finalize();
  std::printf("\n%-60s %10s\n", "ratio (throughput a / throughput b)", "value");
  for (const auto& [a, b] : ratios_) {
    const auto ia = bytes_per_second_.find(a);
    const auto ib = bytes_per_second_.find(b);
    if (ia == bytes_per_second_.end() || ib == bytes_per_second_.end() || ib->second == 0) continue;
    std::printf("%-60s %10.3f\n", (a + " / " + b).c_str(), ia->second / ib->second);
  }
}

int run_with_ratios(int argc, char** argv,
                    std::vector<std::pair<std::string, std::string>> ratios) {
  // Repeated and interleaved by default, so that a noisy neighbour hits every benchmark alike;
  // flags given on the command line come later and win.
  std::vector<char*> args(argv, argv + argc);
  char repetitions[] = "--benchmark_repetitions=5";
  char interleave[] = "--benchmark_enable_random_interleaving=true";
  char aggregates[] = "--benchmark_report_aggregates_only=true";
  args.insert(args.begin() + 1, {repetitions, interleave, aggregates});
  argc = static_cast<int>(args.size());
  argv = args.data();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter(std::move(ratios));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
