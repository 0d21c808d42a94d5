#pragma once

namespace client::app {

// Ends the process with `status` at once, running no clean-up at all: no destructors, no
// library's exit code. Whatever must reach the console is written before this is called.
[[noreturn]] void end_process(int status);

}  // namespace client::app
