#pragma once

#include <QAbstractListModel>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/packets.hpp"

namespace client::view {

// The entries of a side list: the channels (with the current ones marked, and the "+" entry
// last) or the members, each name shown as `shown_name` makes it (when asked: only the entries
// in sight are, and a list of 100 000 members keeps no second copy of their names). It changes only
// when what it shows changes, so a render that brings no new channels or members costs one
// comparison and no repaint.
class SideListModel : public QAbstractListModel {
 public:
  enum Role { MarkedRole = Qt::UserRole + 1, IdRole, AddRole };

  // `with_add_entry`: a "+" entry follows the others (the channel bar).
  explicit SideListModel(bool with_add_entry, QObject* parent = nullptr);

  void set_channels(const std::vector<protocol::Channel>& channels, std::int64_t current);
  void set_members(const std::vector<protocol::Member>& members);

  // How many rows are names (the "+" entry, when there is one, is row names()).
  int names() const { return static_cast<int>(entries_.size()); }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  struct Entry {
    std::int64_t id = 0;
    std::string name;
    bool marked = false;
  };
  // Takes `count` entries, each (id, name, marked) = source(i), unless they equal the ones held.
  template <class Source>
  void take(std::size_t count, Source source);

  std::vector<Entry> entries_;
  bool with_add_entry_;
  bool clickable_ = true;  // members react to nothing
};

}  // namespace client::view
