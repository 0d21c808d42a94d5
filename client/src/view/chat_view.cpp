#include "chat_view.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "history_view.hpp"
#include "theme.hpp"
#include "widgets.hpp"

namespace client::ui {
namespace {

// A fixed-width column of buttons in a vertical scroll area: the channel bar and the members.
// The area spans the row's height and its buttons stand at the top; it scrolls when they are
// taller than the window.
QScrollArea* make_side_list(QWidget* parent, QVBoxLayout*& column) {
  auto* area = new QScrollArea(parent);
  area->setFixedWidth(140);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setWidgetResizable(true);
  area->setFocusPolicy(Qt::NoFocus);
  auto* content = new QWidget(area);
  column = new QVBoxLayout(content);
  column->setContentsMargins(10, 10, 10, 10);
  column->setSpacing(10);
  column->addStretch();
  area->setWidget(content);
  return area;
}

// Keeps `buttons` at `count`, adding new ones before the column's trailing items.
void resize_buttons(std::vector<QPushButton*>& buttons, std::size_t count, QVBoxLayout* column,
                    int trailing_items) {
  while (buttons.size() > count) {
    delete buttons.back();
    buttons.pop_back();
  }
  while (buttons.size() < count) {
    auto* button = make_button(QString(), column->parentWidget());
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->insertWidget(column->count() - trailing_items, button);
    buttons.push_back(button);
  }
}

const QString selected_style =
    QStringLiteral(
        "QPushButton, QPushButton:disabled { background: %1; color: black; border: none; "
        "padding: 5px 10px; }")
        .arg(theme::selected_channel.name());

}  // namespace

ChatView::ChatView(Dispatch dispatch, QWidget* parent)
    : QWidget(parent), dispatch_(std::move(dispatch)) {
  auto* channels = make_side_list(this, channel_column_);
  add_channel_ = make_button(QStringLiteral("+"), this);
  add_channel_->setFont(theme::font(20));
  add_channel_->setStyleSheet(QStringLiteral("padding: 0px;"));
  add_channel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  channel_column_->insertWidget(0, add_channel_);
  connect(add_channel_, &QPushButton::clicked, this, [this] { dispatch_(msg::OpenModal{}); });

  auto* members = make_side_list(this, member_column_);

  history_ = new HistoryView(this);

  input_ = make_text_input(QStringLiteral("Skriv något till n00bsen..."), this);
  input_->setObjectName(QStringLiteral("chat_field"));
  connect(input_, &QLineEdit::textEdited, this,
          [this](const QString& text) { dispatch_(msg::UpdateMessage{from_qt(text)}); });
  connect(input_, &QLineEdit::returnPressed, this, [this] { dispatch_(msg::SendMessage{}); });

  auto* chat_column = new QVBoxLayout;
  chat_column->setSpacing(20);
  chat_column->addWidget(history_, 1);
  chat_column->addWidget(input_);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(20);
  row->addWidget(channels);
  row->addLayout(chat_column, 1);
  row->addWidget(members);
}

void ChatView::render(const State& state) {
  render_channels(state);
  render_members(state);
  render_history(state);
  set_text(*input_, state.current_message);
}

void ChatView::render_channels(const State& state) {
  // The "+" button and the stretch stay below the channel buttons.
  const std::size_t before = channel_buttons_.size();
  resize_buttons(channel_buttons_, state.channels.size(), channel_column_, 2);
  channel_ids_.resize(state.channels.size());
  for (std::size_t i = before; i < channel_buttons_.size(); ++i) {
    // A disabled button (the current channel's) emits nothing, so a click always means a switch.
    connect(channel_buttons_[i], &QPushButton::clicked, this,
            [this, i] { dispatch_(msg::SwitchChannel{channel_ids_[i]}); });
  }
  for (std::size_t i = 0; i < state.channels.size(); ++i) {
    const auto& channel = state.channels[i];
    auto* button = channel_buttons_[i];
    channel_ids_[i] = channel.id;
    const QString name = to_qt(channel.name);
    if (button->text() != name) button->setText(name);
    const bool current = channel.id == state.current_channel;
    button->setEnabled(!current);  // the current channel's button has no action
    const QString& style = current ? selected_style : QString();
    if (button->styleSheet() != style) button->setStyleSheet(style);
  }
}

void ChatView::render_members(const State& state) {
  resize_buttons(member_buttons_, state.members.size(), member_column_, 1);
  for (std::size_t i = 0; i < state.members.size(); ++i) {
    member_buttons_[i]->setText(to_qt(state.members[i].username));
    member_buttons_[i]->setEnabled(false);  // members react to nothing
  }
}

void ChatView::render_history(const State& state) {
  history_->show_messages(state.message_history.get(state.current_channel), state.current_channel,
                          state.images);
}

}  // namespace client::ui
