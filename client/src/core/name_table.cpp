#include "core/name_table.hpp"

namespace client::core {

std::uint32_t NameTable::intern(std::string_view name) {
  if (last_ < names_.size() && names_[last_] == name) return last_;
  if (const auto it = ids_.find(name); it != ids_.end()) return last_ = it->second;
  const auto id = static_cast<std::uint32_t>(names_.size());
  ids_.emplace(names_.emplace_back(name), id);
  return last_ = id;
}

std::size_t NameTable::capacity_bytes() const {
  // A node holds the key, the id and a pointer to the next one.
  constexpr std::size_t node = sizeof(void*) + sizeof(std::string_view) + sizeof(std::uint64_t);
  std::size_t bytes = ids_.bucket_count() * sizeof(void*) + ids_.size() * node;
  for (const auto& name : names_)
    bytes += sizeof(std::string) +
             (name.capacity() > std::string().capacity() ? name.capacity() + 1 : 0);
  return bytes;
}

}  // namespace client::core
