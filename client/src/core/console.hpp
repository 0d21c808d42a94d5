#pragma once

#include <string_view>

namespace client::core {

// Where the client's console lines go: progress notes to `out`, failures to `err`, each call one
// whole line without its line feed. A thin sink on purpose: a line is finished text (any peer
// text in it already made safe to print) before it gets here. Called from the GUI thread and the
// connection task alike, so an implementation must take lines from several threads, and must
// never make them wait on the terminal.
class Console {
 public:
  virtual ~Console() = default;
  virtual void out(std::string_view line) = 0;
  virtual void err(std::string_view line) = 0;
  // Returns once every line taken so far is written.
  virtual void flush() {}
};

// The process's standard output and standard error, written in the order the lines came by a
// thread of their own, in bulk (see QueuedConsole). Call flush() before the process ends.
Console& standard_console();

// Makes the process's standard output and error carry exactly the UTF-8 bytes written: on
// Windows a console is set to show UTF-8, and the streams leave text mode, which would end every
// line in CR LF. Elsewhere nothing needs doing. Call it first thing in main.
void prepare_standard_streams();

}  // namespace client::core
