#include "core/console.hpp"

#include <cstdio>

#include "core/queued_console.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

namespace client::core {
namespace {

void write_stream(QueuedConsole::Stream stream, std::string_view text) {
  std::FILE* file = stream == QueuedConsole::Stream::Out ? stdout : stderr;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
}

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
  // Made on first use and never destroyed: the process ends by a quick exit, after a flush.
  static auto* console = new QueuedConsole(write_stream);
  return *console;
}

}  // namespace client::core
