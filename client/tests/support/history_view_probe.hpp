#pragma once

#include "view/history_view.hpp"

namespace client::view {

// What the tests read of a history's layout beyond what its users need: the height of the whole
// content, estimates and measures together.
struct HistoryViewProbe {
  static qint64 content_height(const HistoryView& view) { return view.content_height(); }
};

}  // namespace client::view
