#include "view/chat_view.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>

#include "core/exact_texts.hpp"
#include "view/button_delegate.hpp"
#include "view/history_view.hpp"
#include "view/side_list_model.hpp"
#include "view/theme.hpp"
#include "view/widget_names.hpp"
#include "view/widgets.hpp"

namespace client::view {
namespace {

// A fixed-width list in a vertical scroll area: the channel bar and the members. Only the
// entries in sight are painted, each with the look of a button, so 20 000 names cost what a
// screenful does. The area spans the row's height and its entries stand at the top; it scrolls
// when they are taller than the window. Its scroll bar (10 wide) lies over the right padding
// (10), so the entries keep their full width when it shows.
class SideList : public QListView {
 public:
  explicit SideList(QWidget* parent) : QListView(parent), bar_(new QScrollBar(Qt::Vertical, this)) {
    // Qt puts the spacing on both sides of each entry: 5 + 5 between two, and a margin of 5
    // makes the padding of 10 around them.
    setSpacing(5);
    setViewportMargins(5, 5, 5, 5);
    // The list's own bar stays hidden and keeps the range; the overlay shows and drives it.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QScrollBar* own = verticalScrollBar();
    bar_->hide();
    connect(own, &QScrollBar::rangeChanged, bar_, [this](int minimum, int maximum) {
      bar_->setRange(minimum, maximum);
      bar_->setPageStep(verticalScrollBar()->pageStep());
      bar_->setVisible(maximum > minimum);
    });
    connect(own, &QScrollBar::valueChanged, bar_, &QScrollBar::setValue);
    connect(bar_, &QScrollBar::valueChanged, own, &QScrollBar::setValue);
  }

  QScrollBar* overlay_bar() const { return bar_; }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QListView::resizeEvent(event);
    bar_->setGeometry(width() - overlay_width, 0, overlay_width, height());
  }

 private:
  static constexpr int overlay_width = 10;
  QScrollBar* bar_;
};

QListView* make_side_list(SideListModel* model, QWidget* parent) {
  auto* list = new SideList(parent);
  list->setModel(model);
  list->setItemDelegate(new ButtonDelegate(list));
  list->setFixedWidth(140);
  list->setFrameShape(QFrame::NoFrame);
  list->setUniformItemSizes(false);  // the "+" is lower than the names
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  list->setSelectionMode(QAbstractItemView::NoSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setFocusPolicy(Qt::NoFocus);
  list->setMouseTracking(true);  // hover look
  list->viewport()->setAutoFillBackground(false);
  return list;
}

}  // namespace

ChatView::ChatView(Dispatch dispatch, QWidget* parent, runtime::Post post)
    : QWidget(parent), dispatch_(std::move(dispatch)) {
  channel_model_ = new SideListModel(true, this);
  channel_list_ = make_side_list(channel_model_, this);
  channel_list_->setObjectName(QString::fromLatin1(widget_name::channel_bar));
  channel_list_->setAccessibleName(QStringLiteral("Channels"));
  connect(channel_list_, &QListView::clicked, this, [this](const QModelIndex& index) {
    if (index.data(SideListModel::AddRole).toBool()) {
      dispatch_(core::msg::OpenModal{});
    } else if (!index.data(SideListModel::MarkedRole).toBool()) {
      // The current channel's entry has no action.
      dispatch_(core::msg::SwitchChannel{index.data(SideListModel::IdRole).value<qint64>()});
    }
  });

  member_model_ = new SideListModel(false, this);
  member_list_ = make_side_list(member_model_, this);  // members react to nothing
  member_list_->setObjectName(QString::fromLatin1(widget_name::member_list));
  member_list_->setAccessibleName(QStringLiteral("Members"));

  history_ = new HistoryView(this, std::move(post));
  history_->setObjectName(QString::fromLatin1(widget_name::history));

  input_ = make_text_input(QString::fromUtf8(core::exact::chat_placeholder), this);
  input_->setObjectName(QString::fromLatin1(widget_name::chat_field));
  connect(input_, &QLineEdit::textEdited, this,
          [this](const QString& text) { dispatch_(core::msg::UpdateMessage{from_qt(text)}); });
  connect(input_, &QLineEdit::returnPressed, this, [this] { dispatch_(core::msg::SendMessage{}); });
  // A click on the channel bar (a channel, the current one too) hands the keyboard focus to the
  // chat input, so that what the user types next goes there.
  channel_list_->setFocusPolicy(Qt::ClickFocus);
  channel_list_->setFocusProxy(input_);

  auto* chat_column = new QVBoxLayout;
  chat_column->setSpacing(20);
  chat_column->addWidget(history_, 1);
  chat_column->addWidget(input_);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(20);
  row->addWidget(channel_list_);
  row->addLayout(chat_column, 1);
  row->addWidget(member_list_);
}

void ChatView::render(const core::State& state) {
  // The models compare in place and change only when the channels or members do.
  channel_model_->set_channels(state.channels, state.current_channel);
  member_model_->set_members(state.members);
  render_history(state);
  set_text(*input_, state.current_message);
}

void ChatView::render_history(const core::State& state) {
  history_->show_messages(state.message_history.get(state.current_channel), state.current_channel,
                          state.images);
}

}  // namespace client::view
