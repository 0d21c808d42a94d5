#pragma once

#include <QWidget>
#include <cstdint>
#include <vector>

#include "core/state.hpp"
#include "runtime/gui_thread.hpp"
#include "view/ui_dispatch.hpp"

class QLineEdit;
class QListView;

namespace client::view {

// The chat screen: channel bar, the current channel's history with the chat input, members.
class ChatView : public QWidget {
 public:
  // The side lists: one entry per channel ("+" last), one per member. Decoded pictures come back
  // to the GUI thread through `post`.
  ChatView(Dispatch dispatch, QWidget* parent = nullptr,
           runtime::Post post = runtime::post_to_application());

  void render(const core::State& state);
  std::vector<QLineEdit*> text_inputs() const { return {input_}; }

 private:
  void render_history(const core::State& state);

  Dispatch dispatch_;
  class SideListModel* channel_model_;
  QListView* channel_list_;
  class SideListModel* member_model_;
  QListView* member_list_;
  class HistoryView* history_;
  QLineEdit* input_;
};

}  // namespace client::view
