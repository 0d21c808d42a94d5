/*
 * Keeps downloaded pictures under their address text and finds the image tags in messages that
 * name them. The map holds the pictures, a recency list orders its keys and a second map finds a
 * key's place in that list, so the three have to change together. Filing a picture adds its size
 * to a running total, then drops entries from the front of the list until the total fits. Filing,
 * replacing and dropping also go into a bounded log, from which a caller learns what changed since
 * a revision it saw.
 */
#include "core/images.hpp"

#include <re2/re2.h>

#include <stdexcept>

namespace client::core {

const ImageHandle& ImageCache::at(std::string_view address) const {
  const auto it = map_.find(address);
  if (it == map_.end()) throw std::out_of_range("no picture under this address");
  return it->second;
}

void ImageCache::emplace(std::string address, ImageHandle handle) {
  // A null body is turned away here, so the sizes read below and in `erase` never go through a
  // null pointer.
  if (!handle.bytes) return;
  auto it = map_.find(address);
  if (it != map_.end() && it->second.bytes == handle.bytes) {
    touch(it->first);
    return;
  }
  if (it != map_.end()) {
    bytes_ -= it->second.bytes->size();
    it->second = std::move(handle);  // the old picture goes now, not at the next new address
  } else {
    it = map_.emplace(std::move(address), std::move(handle)).first;
    const std::string* key = &it->first;
    places_.emplace(key, recency_.insert(recency_.end(), key));
  }
  bytes_ += it->second.bytes->size();
  note_change(it->first);
  touch(it->first);
  // With a bound of 100 and bodies of 60 (older) and 30 held, filing one of 50 makes 140, and
  // dropping the 60 leaves 80. The new picture was touched just before, so it is the last in line.
  while (bytes_ > max_bytes_ && map_.size() > 1)
    drop_least_recent();
}

void ImageCache::touch(std::string_view address) {
  const auto it = map_.find(address);
  if (it == map_.end()) return;
  const auto place = places_.find(&it->first);
  recency_.splice(recency_.end(), recency_, place->second);
}

void ImageCache::drop_least_recent() {
  const auto it = map_.find(*recency_.front());
  note_change(it->first);
  erase(it);
}

void ImageCache::erase(const_iterator it) {
  // `places_` is keyed by a pointer to the map's own key, so the map's node has to go last.
  const auto place = places_.find(&it->first);
  recency_.erase(place->second);
  places_.erase(place);
  bytes_ -= it->second.bytes->size();
  map_.erase(it);
}

void ImageCache::note_change(std::string_view address) {
  ++revision_;
  if (changes_.size() == change_log_length) changes_.pop_front();
  changes_.push_back({revision_, std::string(address)});
}

std::optional<std::vector<std::string_view>> ImageCache::changed_since(
    std::uint64_t revision) const {
  std::vector<std::string_view> changed;
  if (revision >= revision_) return changed;
  // Logged revisions are consecutive: with 7 as the oldest, a caller at 6 gets an answer, but one
  // at 5 has missed change 6. The views returned point into the log, which later changes may
  // shorten.
  if (changes_.empty() || changes_.front().revision > revision + 1) return std::nullopt;
  for (auto it = changes_.rbegin(); it != changes_.rend() && it->revision > revision; ++it)
    changed.push_back(it->address);
  return changed;
}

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

Task fetch_missing_images(std::string_view content, ImageCache& images) {
  Task task;
  for (const auto address : image_addresses(content)) {
    if (images.contains(address)) {
      images.touch(address);
    } else {
      task.actions.emplace_back(action::FetchImage{std::string(address)});
    }
  }
  return task;
}

void store_fetched_image(ImageCache& images, std::string url, ImageBytes bytes) {
  if (!bytes) return;
  images.emplace(std::move(url), ImageHandle{std::move(bytes)});
}

}  // namespace client::core
