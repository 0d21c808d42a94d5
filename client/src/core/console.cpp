#include "core/console.hpp"

#include <cstdio>
#include <iostream>
#include <string>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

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

void prepare_standard_streams() {
#ifdef _WIN32
  // Fails harmlessly when no console is attached (both streams redirected).
  SetConsoleOutputCP(CP_UTF8);
  std::fflush(stdout);
  std::fflush(stderr);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
}

Console& standard_console() {
  static StandardConsole console;  // holds nothing: the streams are the state
  return console;
}

}  // namespace client::core
