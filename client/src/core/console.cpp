#include "core/console.hpp"

#include <iostream>
#include <string>

namespace client::core {
namespace {

void print_line(std::ostream& stream, std::string_view line) {
  std::string text;
  text.reserve(line.size() + 1);
  text.append(line);
  text.push_back('\n');
  stream << text << std::flush;
}

class StandardConsole final : public Console {
 public:
  void out(std::string_view line) override { print_line(std::cout, line); }
  void err(std::string_view line) override { print_line(std::cerr, line); }
};

}  // namespace

Console& standard_console() {
  static StandardConsole console;  // holds nothing: the streams are the state
  return console;
}

}  // namespace client::core
