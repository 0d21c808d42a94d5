#include "core/images.hpp"

#include <re2/re2.h>

namespace client::core {

const re2::RE2& image_tag() {
  // RE2 runs in linear time, so a hostile message cannot stall the interface.
  static const re2::RE2 tag("<image:([^>]+)>");
  return tag;
}

std::vector<std::string_view> image_addresses(std::string_view content) {
  std::vector<std::string_view> addresses;
  // Every tag starts with this text, and most messages hold none: a plain search finds that out
  // in a fraction of the regular expression's time, and the expression starts at the first one.
  const auto first = content.find(image_tag_opening);
  if (first == std::string_view::npos) return addresses;
  content.remove_prefix(first);
  re2::StringPiece input(content.data(), content.size());
  re2::StringPiece address;
  while (re2::RE2::FindAndConsume(&input, image_tag(), &address)) {
    addresses.emplace_back(address.data(), address.size());
  }
  return addresses;
}

Task fetch_missing_images(std::string_view content, const ImageCache& images) {
  Task task;
  for (const auto address : image_addresses(content)) {
    if (!images.contains(address)) {
      task.actions.emplace_back(action::FetchImage{std::string(address)});
    }
  }
  return task;
}

void store_fetched_image(ImageCache& images, std::string url, std::optional<std::string> bytes) {
  if (!bytes) return;
  images[std::move(url)] = ImageHandle{std::make_shared<const std::string>(std::move(*bytes))};
}

}  // namespace client::core
