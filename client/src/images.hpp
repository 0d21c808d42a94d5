#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "task.hpp"

namespace re2 {
class RE2;
}

namespace client {

// A downloaded picture: the bytes exactly as they came, shared and never changed. Two handles
// are the same picture when they share the bytes, so the view can cache decoded pictures by it.
struct ImageHandle {
  std::shared_ptr<const std::string> bytes;
  const void* id() const { return bytes.get(); }
};

// Address text -> picture; only grows.
using ImageCache = std::unordered_map<std::string, ImageHandle>;

// IMAGE_TAG: "<image:([^>]+)>", compiled once on first use; group 1 is the address.
const re2::RE2& image_tag();

// The addresses of every tag in `content`, left to right, without overlap, duplicates kept.
std::vector<std::string_view> image_addresses(std::string_view content);

// One FetchImage action for each tag whose address is not in `images` (as often as it occurs).
Task fetch_missing_images(std::string_view content, const ImageCache& images);

// Files a download's result: bytes replace any picture under `url`; nothing changes nothing.
void store_fetched_image(ImageCache& images, std::string url, std::optional<std::string> bytes);

}  // namespace client
