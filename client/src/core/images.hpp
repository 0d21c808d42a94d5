#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/task.hpp"

namespace re2 {
class RE2;
}

namespace client::core {

// A downloaded picture: the bytes exactly as they came, shared and never changed. Two handles
// are the same picture when they share the bytes.
struct ImageHandle {
  std::shared_ptr<const std::string> bytes;

  // Tells pictures apart while their bytes are held: a cache keyed by it keeps a copy of
  // `bytes`, or a later download could get the id of a dropped picture.
  const void* id() const { return bytes.get(); }
};

// Lets the cache be searched with a string_view, without building a string per lookup.
struct AddressHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view address) const {
    return std::hash<std::string_view>{}(address);
  }
};

// Address text (exact) -> picture. A picture filed under an address replaces the one there
// before. Every change raises `revision()`, and `changed_since` tells which addresses changed,
// so a view measures again only what names them: a picture replaced under its address leaves
// the number of pictures as it was.
class ImageCache {
 public:
  using Map = std::unordered_map<std::string, ImageHandle, AddressHash, std::equal_to<>>;
  using const_iterator = Map::const_iterator;

  // How many changes `changed_since` can look back over.
  static constexpr std::size_t change_log_length = 1024;

  const_iterator find(std::string_view address) const { return map_.find(address); }
  bool contains(std::string_view address) const { return map_.find(address) != map_.end(); }
  const ImageHandle& at(std::string_view address) const;
  const_iterator begin() const { return map_.begin(); }
  const_iterator end() const { return map_.end(); }
  std::size_t size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }

  // Files `handle` under `address`, replacing the picture there; the same bytes filed again
  // change nothing.
  void emplace(std::string address, ImageHandle handle);

  // Grows with every change.
  std::uint64_t revision() const { return revision_; }
  // The addresses filed or replaced after `revision` (an address may come more than once), or
  // nothing when that is too long ago to tell: then anything may have changed. The views are
  // valid until the next change.
  std::optional<std::vector<std::string_view>> changed_since(std::uint64_t revision) const;

 private:
  struct Change {
    std::uint64_t revision;
    std::string address;
  };
  void note_change(std::string_view address);

  Map map_;
  std::uint64_t revision_ = 0;
  std::deque<Change> changes_;  // the latest, oldest first
};

// IMAGE_TAG: "<image:([^>]+)>", compiled once on first use; group 1 is the address.
const re2::RE2& image_tag();
// The literal text every match of the tag starts with.
inline constexpr std::string_view image_tag_opening = "<image:";

// The addresses of every tag in `content`, left to right, without overlap, duplicates kept.
std::vector<std::string_view> image_addresses(std::string_view content);

// One FetchImage action for each tag whose address is not in `images` (as often as it occurs).
Task fetch_missing_images(std::string_view content, const ImageCache& images);

// Files a download's result: bytes replace any picture under `url`; nothing changes nothing.
void store_fetched_image(ImageCache& images, std::string url, std::optional<std::string> bytes);

}  // namespace client::core
