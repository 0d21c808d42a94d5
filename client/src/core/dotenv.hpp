#pragma once

// Applying a `.env` file to the process environment at start-up.

namespace client::core {

// Looks for ".env" in the working directory and its parents and sets every variable it names
// that the environment does not have yet, as if line by line: a substitution sees what earlier
// lines set. A missing, unreadable or malformed file is ignored silently; reading stops at the
// first malformed line. The cost is linear in the sizes of the file and the environment. An
// empty value sets the variable, empty (also on Windows, whose C runtime would remove it).
// Changes the process environment: call it before any other thread starts.
void apply_dotenv();

}  // namespace client::core
