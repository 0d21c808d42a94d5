#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/images.hpp"
#include "support/sample_data.hpp"

namespace client::core {
namespace {

struct ScanCase {
  const char* name;
  std::string content;
  std::vector<std::string> cached;
  std::vector<std::string> fetched;
};

void PrintTo(const ScanCase& c, std::ostream* out) {
  *out << c.name;
}

class ImageScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(ImageScan, FetchesEachUncachedAddressAsOftenAsItOccurs) {
  const auto& c = GetParam();
  ImageCache images;
  for (const auto& address : c.cached)
    images.emplace(address, testing::image_of("png"));
  Task expected;
  for (const auto& address : c.fetched)
    expected.actions.emplace_back(action::FetchImage{address});
  EXPECT_EQ(fetch_missing_images(c.content, images), expected);
}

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
  store_fetched_image(images, "u", std::nullopt);
  EXPECT_TRUE(images.empty());
  images.emplace("u", testing::image_of("old"));
  store_fetched_image(images, "u", std::nullopt);
  EXPECT_EQ(*images.at("u").bytes, "old");
}

TEST(StoreFetchedImage, BytesAreFiledUnderTheAddressAndReplaceTheOldPicture) {
  ImageCache images;
  store_fetched_image(images, "u", "<html>404</html>");  // an error page is kept like a picture
  EXPECT_EQ(*images.at("u").bytes, "<html>404</html>");
  const std::weak_ptr<const std::string> first = images.at("u").bytes;

  store_fetched_image(images, "u", "second");
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(*images.at("u").bytes, "second");
  EXPECT_TRUE(first.expired());  // the replaced picture is dropped
}

// A replaced picture leaves the number of pictures as it was: readers learn of it by the
// revision and the addresses changed since the one they last saw.
TEST(ImageCacheChanges, EveryFilingCountsAndNamesItsAddress) {
  ImageCache images;
  EXPECT_EQ(images.changed_since(0), std::vector<std::string_view>{});
  images.emplace("a", testing::image_of("error page"));
  images.emplace("b", testing::image_of("b"));
  const auto seen = images.revision();
  const auto same = images.at("b");
  images.emplace("b", same);  // the same bytes again: no change
  EXPECT_EQ(images.revision(), seen);
  images.emplace("a", testing::image_of("picture"));  // replaced: the size stays 2
  EXPECT_EQ(images.size(), 2u);
  EXPECT_GT(images.revision(), seen);
  EXPECT_EQ(images.changed_since(seen), std::vector<std::string_view>{"a"});
  EXPECT_EQ(images.changed_since(images.revision()), std::vector<std::string_view>{});

  for (std::size_t i = 0; i < ImageCache::change_log_length; ++i)
    images.emplace("c", testing::image_of(std::to_string(i)));
  EXPECT_EQ(images.changed_since(seen), std::nullopt);  // too long ago: anything may have changed
  EXPECT_EQ(images.changed_since(images.revision() - 1), std::vector<std::string_view>{"c"});
}

}  // namespace
}  // namespace client::core
