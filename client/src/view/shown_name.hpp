#pragma once

#include <QString>
#include <string_view>

#include "core/name_limit.hpp"

namespace client::view {

// A peer's name (author, channel, member) as every screen, tooltip and screen-reader text shows
// it: its first `core::name_bytes_shown` (then "…"), with controls and bidirectional embeddings,
// overrides and isolates written as escapes ("\u{202e}"), and the direction marks too when they
// change the order in which the name is drawn. So "\u{202e}ecila" never passes for "alice",
// while a name in any script, and marks that only confirm its direction, show as they are.
// Callers draw it as a paragraph of its own, or isolated from the text around it.
QString shown_name(std::string_view name);

}  // namespace client::view
