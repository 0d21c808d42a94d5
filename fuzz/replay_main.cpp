// The fuzz targets' main when libFuzzer is not linked (any compiler): runs each file named on
// the command line, and each file in a named directory, once through the target. A target that
// finds a fault aborts, which fails the run. Options (arguments starting with '-') are ignored,
// so the same command line works for both mains.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

bool run_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> inputs;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.starts_with("-")) continue;
    std::error_code error;
    if (fs::is_directory(argument, error)) {
      for (const auto& entry : fs::directory_iterator(argument, error))
        if (entry.is_regular_file()) inputs.push_back(entry.path());
    } else {
      inputs.emplace_back(argument);
    }
  }
  std::size_t ran = 0;
  for (const auto& input : inputs) {
    if (!run_file(input)) {
      std::fprintf(stderr, "cannot read %s\n", input.string().c_str());
      return 1;
    }
    ++ran;
  }
  std::printf("replayed %zu inputs\n", ran);
  // Nothing to replay is a broken corpus, not a pass.
  return ran == 0 ? 1 : 0;
}
