/*
 * Answers assistive technology by asking the view at that moment. The list counts the rows in
 * sight and makes the item for a slot when it is first needed; the item turns its slot into a row,
 * and the row into text, state and a screen box. Items stay registered when fewer rows are in
 * sight and then report themselves invalid. They hold a bare pointer to the list, so they must be
 * released before it goes.
 */
#include "view/history_accessible.hpp"

#include <QWidget>
#include <QWindow>
#include <optional>

#include "core/message_text.hpp"
#include "core/text.hpp"
#include "view/history_view.hpp"
#include "view/message_painter.hpp"
#include "view/shown_name.hpp"
#include "view/widgets.hpp"

namespace client::view {
namespace {

// One message in sight: the `slot`-th from the top. It holds no message of its own; it reads
// the view each time, so scrolling never leaves it stale.
class MessageItem : public QAccessibleInterface {
 public:
  MessageItem(const HistoryAccessible* list, int slot) : list_(list), slot_(slot) {}

  int slot() const { return slot_; }

  bool isValid() const override { return message().has_value(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    auto* view = list_->view();
    return view ? view->window()->windowHandle() : nullptr;
  }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override { return const_cast<HistoryAccessible*>(list_); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text type) const override {
    const auto shown = message();
    return type == QAccessible::Name && shown ? spoken_text(*shown) : QString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    auto* view = list_->view();
    if (!view || !message()) return {};
    const QRect box = view->row_rect(row());
    return {view->viewport()->mapToGlobal(box.topLeft()), box.size()};
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State state;
    state.readOnly = true;
    state.invisible = !message();
    return state;
  }

 private:
  // Reads the view unchecked, so it may be called only after message() has given a value, as
  // rect() does.
  std::size_t row() const { return list_->view()->rows_in_sight().first + slot_; }
  // With rows [40, 45) in sight, slot 4 is row 44, while slot 5 reaches the end and gives nothing.
  std::optional<core::ChatMessageRef> message() const {
    auto* view = list_->view();
    if (!view) return std::nullopt;
    const auto [first, end] = view->rows_in_sight();
    return first + slot_ < end ? view->message_at(first + slot_) : std::nullopt;
  }

  const HistoryAccessible* list_;
  int slot_;
};

}  // namespace

QString spoken_text(core::ChatMessageRef message) {
  QString text = shown_name(message.user.name);
  text += QStringLiteral(", ") + to_qt(core::time_text(message.timestamp));
  // Cut before the body is extracted and converted, so both handle only the kept part.
  const core::Shortened content =
      core::shorten(message.content, MessagePainter::shown_content_bytes);
  const QString body = to_qt(core::message_body(content.kept).append(content.mark));
  if (!body.isEmpty()) text += QStringLiteral(", ") + body;
  return text;
}

HistoryAccessible::HistoryAccessible(HistoryView* view)
    : QAccessibleWidget(view, QAccessible::List) {}

// Null once the widget is gone; the cast holds because the constructor takes only a HistoryView.
HistoryView* HistoryAccessible::view() const {
  return static_cast<HistoryView*>(widget());
}

int HistoryAccessible::childCount() const {
  if (!view()) return 0;
  const auto [first, end] = view()->rows_in_sight();
  return static_cast<int>(end - first);
}

QAccessibleInterface* HistoryAccessible::child(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  // Fills the slots in order, so that an item's slot equals its place in items_: asking for child
  // 2 first makes items 0, 1 and 2.
  while (items_.size() <= static_cast<std::size_t>(index)) {
    items_.push_back(QAccessible::registerAccessibleInterface(
        new MessageItem(this, static_cast<int>(items_.size()))));
  }
  return QAccessible::accessibleInterface(items_[static_cast<std::size_t>(index)]);
}

int HistoryAccessible::indexOfChild(const QAccessibleInterface* child) const {
  const auto* item = dynamic_cast<const MessageItem*>(child);
  // An item left over from when more rows were in sight is no child for now.
  if (!item || item->parent() != this || item->slot() >= childCount()) return -1;
  return item->slot();
}

QAccessibleInterface* HistoryAccessible::childAt(int x, int y) const {
  for (int i = 0; i < childCount(); ++i) {
    QAccessibleInterface* item = child(i);
    if (item->rect().contains(x, y)) return item;
  }
  return nullptr;
}

void HistoryAccessible::in_sight_changed() {
  if (!QAccessible::isActive()) return;
  QAccessibleEvent reorder(this, QAccessible::ObjectReorder);
  QAccessible::updateAccessibility(&reorder);
  // An item stays the same object while the message behind it changes, so its name is announced
  // anew. Slots not asked for yet have no item to report.
  for (std::size_t i = 0; i < items_.size() && static_cast<int>(i) < childCount(); ++i) {
    QAccessibleEvent renamed(QAccessible::accessibleInterface(items_[i]), QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
  }
}

void HistoryAccessible::release_items() {
  // Deleting by id also destroys the item.
  for (const auto id : items_)
    QAccessible::deleteAccessibleInterface(id);
  items_.clear();
}

}  // namespace client::view
