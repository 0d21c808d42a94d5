#include "ratio_reporter.hpp"

#include <cstdio>

namespace bench {

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const auto& run : runs) {
    const auto it = run.counters.find("bytes_per_second");
    if (it != run.counters.end()) bytes_per_second_[run.benchmark_name()] = it->second;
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
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter(std::move(ratios));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
