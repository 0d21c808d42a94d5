#pragma once

namespace client::app {

// Ends the process with `status` at once, running no clean-up at all: no destructors, no
// library's exit code. Whatever must reach the console is written before this is called. A
// failure in a console of the program's own waits for a key first (hold_own_console_after_failure).
[[noreturn]] void end_process(int status);

}  // namespace client::app
