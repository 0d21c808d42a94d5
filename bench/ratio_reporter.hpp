#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// Prints the usual console table, remembers every run's throughput, and at the end prints
// the ratios asked for, measured in the same run so the machine's noise mostly cancels out.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Each ratio is throughput(numerator) / throughput(denominator), by benchmark name.
  explicit RatioReporter(std::vector<std::pair<std::string, std::string>> ratios)
      : ratios_(std::move(ratios)) {}

  void ReportRuns(const std::vector<Run>& runs) override;
  void Finalize() override;

 private:
  std::vector<std::pair<std::string, std::string>> ratios_;
  std::map<std::string, double> bytes_per_second_;
};

// Runs the registered benchmarks and prints the ratios; returns the process exit status.
int run_with_ratios(int argc, char** argv, std::vector<std::pair<std::string, std::string>> ratios);

}  // namespace bench
