#pragma once

#include <cstddef>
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

// Address text (exact) -> picture; only grows.
using ImageCache = std::unordered_map<std::string, ImageHandle, AddressHash, std::equal_to<>>;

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
