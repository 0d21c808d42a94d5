#include "core/bulk_pages.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace client::core {
namespace {

// Pieces of the sizes the store takes, over several blocks: each is aligned and keeps what was
// written into it, and no two overlap, also where a piece did not fit the rest of a block.
TEST(BulkPages, PiecesAreAlignedAndNeverOverlap) {
  BulkPages room;
  struct Piece {
    char* at;
    std::size_t size;
    char fill;
  };
  std::vector<Piece> pieces;
  const std::size_t sizes[] = {8 * 1024, 64 * 1024, 16, 8 * 1024, BulkPages::block_size};
  for (std::size_t i = 0; i < 300; ++i) {
    const std::size_t size = sizes[i % std::size(sizes)];
    char* at = room.take(size);
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(at) % 16, 0U);
    const auto fill = static_cast<char>(i % 251);
    std::memset(at, fill, size);
    pieces.push_back({at, size, fill});
  }
  for (const Piece& piece : pieces) {
    EXPECT_EQ(piece.at[0], piece.fill);
    EXPECT_EQ(piece.at[piece.size - 1], piece.fill);
  }
  std::sort(pieces.begin(), pieces.end(),
            [](const Piece& a, const Piece& b) { return std::less<>{}(a.at, b.at); });
  for (std::size_t i = 1; i < pieces.size(); ++i)
    EXPECT_LE(pieces[i - 1].at + pieces[i - 1].size, pieces[i].at) << "piece " << i;
}

}  // namespace
}  // namespace client::core
