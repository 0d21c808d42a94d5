#include "core/console.hpp"

#include <cstdio>

#include "core/queued_console.hpp"

namespace client::core {
namespace {

void write_stream(QueuedConsole::Stream stream, std::string_view text) {
  std::FILE* file = stream == QueuedConsole::Stream::Out ? stdout : stderr;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fflush(file);
}

}  // namespace

Console& standard_console() {
  // Made on first use and never destroyed: the process ends by a quick exit, after a flush.
  static auto* console = new QueuedConsole(write_stream);
  return *console;
}

}  // namespace client::core
