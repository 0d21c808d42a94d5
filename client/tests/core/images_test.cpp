/*
 * Checks how picture addresses are found in message text and how the cache of fetched pictures
 * behaves. fetch_missing_images scans a text, and gives one fetch action for each address the
 * cache lacks; store_fetched_image later files the body that came back. Both matter to the cache's
 * order of use, because naming a cached address also counts as using it, and filing beyond the
 * byte bound drops the bodies unused for longest. Readers follow changes through revision and
 * changed_since, which answers only as far back as the change log reaches.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/images.hpp"
#include "support/core_probes.hpp"
#include "support/sample_data.hpp"

namespace client::core {
namespace {

// The addresses in cached are filed before the scan; fetched lists the expected fetches in text
// order, with repeats.
struct ScanCase {
  const char* name;
  std::string content;
  std::vector<std::string> cached;
  std::vector<std::string> fetched;
};

// GoogleTest finds this overload by argument type and prints the name instead of the raw bytes of
// the case.
void PrintTo(const ScanCase& c, std::ostream* out) {
  *out << c.name;
}

class ImageScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ImageScan, FetchesEachUncachedAddressAsOftenAsItOccurs) {
  const auto& c = GetParam();
  ImageCache images;
  for (const auto& address : c.cached)
    images.emplace(address, testing::image_of("png"));
  // Comparing whole tasks checks the order and number of the actions too, so an address occurring
  // twice must give two fetches.
  Task expected;
  for (const auto& address : c.fetched)
    expected.actions.emplace_back(action::FetchImage{address});
  EXPECT_EQ(fetch_missing_images(c.content, images), expected);
}

// An address is everything between "<image:" and the next ">", taken literally: "<image:<image:a>"
// holds the one address "<image:a". The names become parts of test names, so they must be unique
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Tags, ImageScan,
    ::testing::Values(
        ScanCase{"NoTag", "just text", {}, {}}, ScanCase{"EmptyAddressIsNoTag", "<image:>", {}, {}},
        ScanCase{"AddressEndsAtTheFirstBracket", "<image:a>b>", {}, {"a"}},
        ScanCase{"TwoTags", "see <image:x> and <image:y>", {}, {"x", "y"}},
        ScanCase{"BothCached", "see <image:x> and <image:y>", {"x", "y"}, {}},
        ScanCase{"OneCached", "see <image:x> and <image:y>", {"x"}, {"y"}},
        ScanCase{"SameAddressTwice", "<image:a><image:a>", {}, {"a", "a"}},
        ScanCase{"AcrossALineBreak", "<image:http://h/a\nb.png>", {}, {"http://h/a\nb.png"}},
        ScanCase{"BlanksKept", "<image: a b >", {}, {" a b "}},
        ScanCase{"CacheKeysAreExactText", "<image:a >", {"a"}, {"a "}},
        ScanCase{"OpeningInsideAnAddress", "<image:<image:a>", {}, {"<image:a"}},
        ScanCase{"Unterminated", "<image:a", {}, {}}, ScanCase{"OtherCase", "<IMAGE:a>", {}, {}},
        ScanCase{"PartOpeningsBefore", "<image<imag <image:a>", {}, {"a"}},
        ScanCase{"EmptyThenTag", "<image:><image:b>", {}, {"b"}},
        ScanCase{"NonAscii",
                 "<image:https://h/bild-\xc3\xb6.png>!",
                 {},
                 {"https://h/bild-\xc3\xb6.png"}},
        ScanCase{"NotAUrlIsStillFetched", "<image:not a url>", {}, {"not a url"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a ">" none of the 20,000 openings is a tag. One ">" at the end closes the first opening,
// and all the later ones become part of its single address.
TEST(ImageScan, LongUnterminatedTagsFindNothing) {
  std::string content;
  for (int i = 0; i < 20'000; ++i)
    content += "<image:x";
  EXPECT_TRUE(image_addresses(content).empty());
  content += ">";
  EXPECT_EQ(image_addresses(content).size(), 1u);
}

TEST(StoreFetchedImage, NothingLeavesNoTrace) {
  ImageCache images;
  store_fetched_image(images, "u", nullptr);
  EXPECT_TRUE(images.empty());
  images.emplace("u", testing::image_of("old"));
  store_fetched_image(images, "u", nullptr);
  EXPECT_EQ(*images.at("u").bytes, "old");
}

TEST(StoreFetchedImage, BytesAreFiledUnderTheAddressAndReplaceTheOldPictureAtOnce) {
  ImageCache images;
  store_fetched_image(images, "u", testing::image_of("<html>404</html>").bytes);  // kept too
  EXPECT_EQ(*images.at("u").bytes, "<html>404</html>");
  // A weak pointer watches the old body without keeping it alive, so it expires as soon as the
  // cache lets go.
  const std::weak_ptr<const std::string> first = images.at("u").bytes;

  store_fetched_image(images, "u", testing::image_of("second").bytes);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(*images.at("u").bytes, "second");
  EXPECT_TRUE(first.expired());  // dropped now, not when some other address comes
  EXPECT_EQ(ImageCacheProbe::bytes(images), 6u);
}

// One step on a cache: file `size` bytes under `address`, or (size 0) name it in a message.
struct Step {
  std::string address;
  std::size_t size = 0;
};

struct BoundCase {
  const char* name;
  std::size_t max_bytes;
  std::vector<Step> steps;
  std::vector<std::string> kept;  // in any order
  std::size_t bytes;
};

void PrintTo(const BoundCase& c, std::ostream* out) {
  *out << c.name;
}

class ImageCacheBound : public ::testing::TestWithParam<BoundCase> {};

TEST_P(ImageCacheBound, DropsTheLeastRecentlyUsedBodiesBeyondTheBound) {
  const auto& c = GetParam();
  ImageCache images(c.max_bytes);
  for (const auto& step : c.steps) {
    if (step.size == 0) {
      // An empty task shows that the address is still cached; the same call makes it the most
      // recently used.
      EXPECT_TRUE(fetch_missing_images("<image:" + step.address + ">", images).empty());
    } else {
      store_fetched_image(images, step.address,
                          testing::image_of(std::string(step.size, 'x')).bytes);
    }
  }
  std::vector<std::string> kept;
  for (const auto& [address, handle] : images)
    kept.push_back(address);
  // Only the collected addresses are sorted, so the table lists its expected ones in ascending
  // order.
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept, c.kept);
  EXPECT_EQ(ImageCacheProbe::bytes(images), c.bytes);
  // A body larger than the bound may stay, but only as the last one filed: 150 bytes against a
  // bound of 100 is allowed for that step alone.
  EXPECT_LE(ImageCacheProbe::bytes(images), std::max(c.max_bytes, c.steps.back().size));
}

// In NamedAgainCountsAsUsed, a and b take 80 bytes and naming a leaves b the oldest; c would make
// 120, so b goes and 80 remain. In ManySmallMakeRoomForOneLarge the total of 180 falls to 150, 120
// and then 90 as a, b and c go. Reaching the bound exactly drops nothing.
INSTANTIATE_TEST_SUITE_P(
    Bodies, ImageCacheBound,
    ::testing::Values(
        BoundCase{"UnderTheBound", 100, {{"a", 40}, {"b", 60}}, {"a", "b"}, 100},
        BoundCase{"OldestGoesFirst", 100, {{"a", 40}, {"b", 40}, {"c", 40}}, {"b", "c"}, 80},
        BoundCase{"NamedAgainCountsAsUsed",
                  100,
                  {{"a", 40}, {"b", 40}, {"a"}, {"c", 40}},
                  {"a", "c"},
                  80},
        BoundCase{"ManySmallMakeRoomForOneLarge",
                  100,
                  {{"a", 30}, {"b", 30}, {"c", 30}, {"d", 90}},
                  {"d"},
                  90},
        BoundCase{"OneBodyBeyondTheBoundStaysAlone", 100, {{"a", 10}, {"b", 150}}, {"b"}, 150},
        BoundCase{
            "AReplacedBodyCountsOnce", 100, {{"a", 60}, {"a", 70}, {"b", 30}}, {"a", "b"}, 100},
        BoundCase{"ReplacingMakesItTheNewest",
                  100,
                  {{"a", 40}, {"b", 40}, {"a", 40}, {"c", 40}},
                  {"a", "c"},
                  80}),
    [](const auto& info) { return std::string(info.param.name); });

// Two bodies of 8 bytes exceed the bound of 10, so filing b drops a, and only a is fetched again.
TEST(ImageCacheBound, ADroppedAddressIsFetchedAgainWhenNextNamed) {
  ImageCache images(10);
  store_fetched_image(images, "a", testing::image_of(std::string(8, 'x')).bytes);
  store_fetched_image(images, "b", testing::image_of(std::string(8, 'x')).bytes);
  EXPECT_EQ(fetch_missing_images("<image:a><image:b>", images), Task::of(action::FetchImage{"a"}));
}

TEST(ImageCacheRevision, GrowsWithEveryChangeAndNamesTheAddresses) {
  ImageCache images(10);
  const auto start = images.revision();
  const auto body = testing::image_of("12345").bytes;
  store_fetched_image(images, "a", body);
  const auto after_a = images.revision();
  EXPECT_GT(after_a, start);
  store_fetched_image(images, "a", body);  // the same bytes again: no change
  EXPECT_EQ(images.revision(), after_a);
  store_fetched_image(images, "a", testing::image_of("54321").bytes);   // replaced
  // 5 and 6 bytes exceed the bound of 10. A drop is a change as well, so a is logged twice, once
  // replaced and once dropped, and b once.
  store_fetched_image(images, "b", testing::image_of("123456").bytes);  // drops "a"
  ASSERT_FALSE(images.contains("a"));

  const auto since_a = images.changed_since(after_a);
  ASSERT_TRUE(since_a);
  std::vector<std::string> changed(since_a->begin(), since_a->end());
  std::sort(changed.begin(), changed.end());
  EXPECT_EQ(changed, (std::vector<std::string>{"a", "a", "b"}));
  EXPECT_TRUE(images.changed_since(images.revision())->empty());
}

TEST(ImageCacheRevision, TooOldARevisionSaysAnythingMayHaveChanged) {
  ImageCache images;
  const auto start = images.revision();
  // The loop runs one time more than the log is long, so the change right after start has been
  // pushed out. Going back exactly the log's length is still answered.
  for (std::size_t i = 0; i <= ImageCache::change_log_length; ++i)
    store_fetched_image(images, std::to_string(i), testing::image_of("p").bytes);
  EXPECT_FALSE(images.changed_since(start));
  const auto recent = images.changed_since(images.revision() - ImageCache::change_log_length);
  ASSERT_TRUE(recent);
  EXPECT_EQ(recent->size(), ImageCache::change_log_length);
}

// A replaced picture leaves the number of pictures as it was: readers learn of it by the
// revision and the addresses changed since the one they last saw.
TEST(ImageCacheChanges, EveryFilingCountsAndNamesItsAddress) {
  ImageCache images;
  EXPECT_EQ(images.changed_since(0), std::vector<std::string_view>{});
  images.emplace("a", testing::image_of("error page"));
  images.emplace("b", testing::image_of("b"));
  const auto seen = images.revision();
  // This copy of the handle shares the cached bytes, so filing it again brings nothing new and the
  // revision stays.
  const auto same = images.at("b");
  images.emplace("b", same);  // the same bytes again: no change
  EXPECT_EQ(images.revision(), seen);
  images.emplace("a", testing::image_of("picture"));  // replaced: the size stays 2
  EXPECT_EQ(images.size(), 2u);
  EXPECT_GT(images.revision(), seen);
  EXPECT_EQ(images.changed_since(seen), std::vector<std::string_view>{"a"});
  EXPECT_EQ(images.changed_since(images.revision()), std::vector<std::string_view>{});

  // Each text differs from the one before, so every round counts as a change. With the replacement
  // of a, that is one more than the log holds since seen.
  for (std::size_t i = 0; i < ImageCache::change_log_length; ++i)
    images.emplace("c", testing::image_of(std::to_string(i)));
  EXPECT_EQ(images.changed_since(seen), std::nullopt);  // too long ago: anything may have changed
  EXPECT_EQ(images.changed_since(images.revision() - 1), std::vector<std::string_view>{"c"});
}

}  // namespace
}  // namespace client::core
