#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>

namespace client::core {

// Each distinct name once, under a small number: a server's authors are few, its messages many.
class NameTable {
 public:
  std::uint32_t intern(std::string_view name);
  // `id` came from intern(); the view stays valid as long as the table.
  std::string_view name(std::uint32_t id) const { return names_[id]; }

  std::size_t size() const { return names_.size(); }
  // The bytes the table holds, roughly: the names and the hash map's nodes and buckets.
  std::size_t capacity_bytes() const;

 private:
  std::deque<std::string> names_;  // a deque: its elements never move, so ids_ can view them
  std::unordered_map<std::string_view, std::uint32_t> ids_;
  std::uint32_t last_ = 0;  // the id found last: authors often write several messages in a row
};

}  // namespace client::core
