#pragma once

namespace client {

// Looks for ".env" in the working directory and its parents and sets every variable it names
// that the environment does not have yet. A missing, unreadable or malformed file is ignored
// silently; reading stops at the first malformed line.
void apply_dotenv();

}  // namespace client
