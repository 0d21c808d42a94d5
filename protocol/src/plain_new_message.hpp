#pragma once

#include <simdjson.h>

#include "protocol/packets.hpp"

namespace protocol {

// A short way through the packet that comes by the thousand. When a parsed document is a
// new_message in its plain shape (the one packet member; the five fields once each, in any
// order; the user an object holding its name alone; the ids integers) it is read straight into
// `out`, to the value the general reader makes of it, and true is returned. Any other document
// is declined (false, `out` left half written), so the general reader takes it and words its
// errors: the outcome never differs from the general reader's.
bool read_plain_new_message(simdjson::dom::element root, server::NewMessage& out);

}  // namespace protocol
