#pragma once

#include <QWidget>
#include <cstdint>
#include <vector>

#include "state.hpp"
#include "ui_dispatch.hpp"

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace client::ui {

// The chat screen: channel bar, the current channel's history with the chat input, members.
class ChatView : public QWidget {
 public:
  ChatView(Dispatch dispatch, QWidget* parent = nullptr);

  void render(const State& state);
  std::vector<QLineEdit*> text_inputs() const { return {input_}; }

 private:
  void render_channels(const State& state);
  void render_members(const State& state);
  void render_history(const State& state);

  Dispatch dispatch_;
  QVBoxLayout* channel_column_;
  QPushButton* add_channel_;
  std::vector<QPushButton*> channel_buttons_;
  std::vector<std::int64_t> channel_ids_;  // of the channel each button shows
  QVBoxLayout* member_column_;
  std::vector<QPushButton*> member_buttons_;
  class HistoryView* history_;
  QLineEdit* input_;
};

}  // namespace client::ui
