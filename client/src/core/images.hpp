#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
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

// A downloaded body, shared and never changed; null when a download brought nothing.
using ImageBytes = std::shared_ptr<const std::string>;

// A downloaded picture: the bytes exactly as they came, shared and never changed. Two handles
// are the same picture when they share the bytes.
struct ImageHandle {
  ImageBytes bytes;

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

// Address text (exact) -> picture. A picture filed under an address replaces, and drops at
// once, the one there before. The bodies held have a total bound: beyond it the least recently
// used ones (filed, or named again by an arriving message) are dropped, so their address counts
// as not cached and the next message naming it fetches it again. Every change (filed, replaced,
// dropped) raises `revision()`, and `changed_since` tells which addresses changed, so a view can
// measure again only what it shows of them.
class ImageCache {
 public:
  using Map = std::unordered_map<std::string, ImageHandle, AddressHash, std::equal_to<>>;
  using const_iterator = Map::const_iterator;

  static constexpr std::size_t default_max_bytes = std::size_t{256} << 20;
  // How many changes `changed_since` can look back over.
  static constexpr std::size_t change_log_length = 1024;

  explicit ImageCache(std::size_t max_bytes = default_max_bytes) : max_bytes_(max_bytes) {}
  // The recency list points into the map's nodes, which a move keeps and a copy would not.
  ImageCache(ImageCache&&) = default;
  ImageCache& operator=(ImageCache&&) = default;
  ImageCache(const ImageCache&) = delete;
  ImageCache& operator=(const ImageCache&) = delete;

  const_iterator find(std::string_view address) const { return map_.find(address); }
  bool contains(std::string_view address) const { return map_.find(address) != map_.end(); }
  const ImageHandle& at(std::string_view address) const;
  const_iterator begin() const { return map_.begin(); }
  const_iterator end() const { return map_.end(); }
  std::size_t size() const { return map_.size(); }
  bool empty() const { return map_.empty(); }

  // Files `handle` under `address` as the most recently used; the same bytes filed again change
  // nothing. Then drops least recently used bodies while the total is beyond the bound (the one
  // just filed stays, whatever its size).
  void emplace(std::string address, ImageHandle handle);
  // Marks the picture under `address`, if any, as used now.
  void touch(std::string_view address);

  // Grows with every change.
  std::uint64_t revision() const { return revision_; }
  // The addresses filed, replaced or dropped after `revision` (an address may come more than
  // once), or nothing when that is too long ago to tell: then anything may have changed.
  std::optional<std::vector<std::string_view>> changed_since(std::uint64_t revision) const;

 private:
  friend struct ImageCacheProbe;  // reads bytes_

  struct Change {
    std::uint64_t revision;
    std::string address;
  };
  void note_change(std::string_view address);
  void erase(const_iterator it);
  void drop_least_recent();

  Map map_;
  // Least recently used first; each points at its key in `map_` (node keys never move).
  std::list<const std::string*> recency_;
  std::unordered_map<const std::string*, std::list<const std::string*>::iterator> places_;
  std::size_t bytes_ = 0;  // the bodies held, in all
  std::size_t max_bytes_;
  std::uint64_t revision_ = 0;
  std::deque<Change> changes_;  // the latest, oldest first
};

// IMAGE_TAG: "<image:([^>]+)>", compiled once on first use; group 1 is the address.
const re2::RE2& image_tag();
// The literal text every match of the tag starts with.
inline constexpr std::string_view image_tag_opening = "<image:";

// The addresses of every tag in `content`, left to right, without overlap, duplicates kept.
std::vector<std::string_view> image_addresses(std::string_view content);

// One FetchImage action for each tag whose address is not in `images` (as often as it occurs);
// the cached ones count as used now.
Task fetch_missing_images(std::string_view content, ImageCache& images);

// Files a download's result: bytes replace any picture under `url`; nothing changes nothing.
void store_fetched_image(ImageCache& images, std::string url, ImageBytes bytes);

}  // namespace client::core
