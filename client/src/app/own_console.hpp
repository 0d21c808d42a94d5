#pragma once

namespace client::app {

// On Windows, after a failure (`status` other than 0) in a console the program has to itself (one
// made for it, as when started from Explorer, which closes it with the program): waits until a
// key is pressed or a minute has passed, so the last lines can be read. From a console shared
// with a shell, with output going elsewhere (a script, a test harness) and on other systems: at
// once.
void hold_own_console_after_failure(int status);

}  // namespace client::app
