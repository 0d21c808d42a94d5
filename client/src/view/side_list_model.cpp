/*
 * Feeds a Qt list view with channels or members, held as entries of id, name and mark. Both
 * setters wrap their vector in a function from row to tuple and hand it to one routine, which
 * compares the rows with the entries held and then does nothing, updates the marks or resets the
 * model. Names are stored raw and made displayable on each data() call.
 */
#include "view/side_list_model.hpp"

#include <tuple>

#include "core/exact_texts.hpp"
#include "view/shown_name.hpp"

namespace client::view {
SideListModel::SideListModel(bool with_add_entry, QObject* parent)
    : QAbstractListModel(parent), with_add_entry_(with_add_entry), clickable_(with_add_entry) {}

// Calls `source` up to twice for a row, first to compare and then to store, so it must give the
// same answer for the same index throughout.
template <class Source>
void SideListModel::take(std::size_t count, Source source) {
  // Compared in place: a render that brings nothing new copies no name.
  bool names_same = count == entries_.size();
  bool marks_same = names_same;
  // Rows are compared by position, so the same names in another order count as a change. The loop
  // stops at the first difference in id or name; marks_same is then incomplete, but it is read
  // only when names_same holds.
  for (std::size_t i = 0; names_same && i < count; ++i) {
    const auto [id, name, marked] = source(i);
    names_same = id == entries_[i].id && name == entries_[i].name;
    marks_same = marks_same && marked == entries_[i].marked;
  }
  if (names_same) {
    if (marks_same) return;
    // Only the marks moved (another channel chosen): repaint, keep the rows.
    for (std::size_t i = 0; i < count; ++i)
      entries_[i].marked = std::get<2>(source(i));
    // count is at least 1 here: with no entries both flags stay true and the function has already
    // returned.
    emit dataChanged(index(0), index(static_cast<int>(count) - 1), {MarkedRole});
    return;
  }
  beginResetModel();
  entries_.clear();
  entries_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto [id, name, marked] = source(i);
    // The name is a view into the caller's vector, so the entry needs its own copy to outlive this
    // call.
    entries_.push_back({id, std::string(name), marked});
  }
  endResetModel();
}

void SideListModel::set_channels(const std::vector<protocol::Channel>& channels,
                                 std::int64_t current) {
  take(channels.size(), [&](std::size_t i) {
    const auto& c = channels[i];
    return std::tuple<std::int64_t, std::string_view, bool>{c.id, c.name, c.id == current};
  });
}

void SideListModel::set_members(const std::vector<protocol::Member>& members) {
  take(members.size(), [&](std::size_t i) {
    const auto& m = members[i];
    return std::tuple<std::int64_t, std::string_view, bool>{m.user_id, m.username, false};
  });
}

int SideListModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return names() + (with_add_entry_ ? 1 : 0);
}

QVariant SideListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  // Without a "+" entry this is never true, because the check above already rejects row names().
  const bool add = index.row() == names();
  if (add) {
    if (role == Qt::DisplayRole) return QString::fromUtf8(core::exact::new_channel_button);
    if (role == Qt::AccessibleTextRole) return QStringLiteral("Create a new channel");
    if (role == AddRole) return true;
    return {};
  }
  const Entry& entry = entries_[static_cast<std::size_t>(index.row())];
  switch (role) {
    // The whole name for screen readers too: the painted one may be elided.
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return shown_name(entry.name);
    case MarkedRole: return entry.marked;
    case Qt::AccessibleDescriptionRole:
      return entry.marked ? QStringLiteral("current channel") : QVariant();
    case IdRole: return QVariant::fromValue<qint64>(entry.id);
    case AddRole: return false;
    default: return {};
  }
}

Qt::ItemFlags SideListModel::flags(const QModelIndex& index) const {
  if (!index.isValid() || !clickable_) return Qt::NoItemFlags;  // drawn as disabled
  return Qt::ItemIsEnabled;
}

}  // namespace client::view
