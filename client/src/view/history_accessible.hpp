#pragma once

#include <QAccessibleWidget>
#include <QString>
#include <vector>

#include "core/chat_message.hpp"

namespace client::view {

class HistoryView;

// What assistive technology reads for one message: author, time and body, e.g.
// "alice, 2024.05.06 kl 07, hello", the author as `shown_name` shows it. Hostile sizes are cut
// as the painter cuts them.
QString spoken_text(core::ChatMessageRef message);

// The hand-painted history as assistive technology sees it: a list whose items are the messages
// in sight, top to bottom. Item k always stands for the k-th message in sight, so the items are
// few (as many as fit on the screen), made once and read afresh whenever asked; the view reports
// scrolls and new messages as a reorder of the list. The view registers it with Qt's
// accessibility cache at construction and removes it (items first) when it goes.
class HistoryAccessible : public QAccessibleWidget {
 public:
  explicit HistoryAccessible(HistoryView* view);

  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;

  // Tells assistive technology (when any listens) that what is in sight has changed.
  void in_sight_changed();

  // Removes the items from Qt's accessibility cache; the view calls it as it goes.
  void release_items();

  HistoryView* view() const;

 private:
  mutable std::vector<QAccessible::Id> items_;  // item k's id in Qt's cache
};

}  // namespace client::view
