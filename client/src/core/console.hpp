#pragma once

#include <iostream>
#include <string>
#include <string_view>

namespace client {

// Diagnostics go to the console one whole line at a time, flushed at once, so that lines from
// the GUI thread and the worker threads never mix and nothing is lost at a sudden exit.
inline void print_line(std::ostream& out, std::string_view line) {
  std::string text;
  text.reserve(line.size() + 1);
  text.append(line);
  text.push_back('\n');
  out << text << std::flush;
}

inline void print_out(std::string_view line) {
  print_line(std::cout, line);
}
inline void print_err(std::string_view line) {
  print_line(std::cerr, line);
}

}  // namespace client
