// A batch worker's large images reuse the block of the image released before them.
#include <gtest/gtest.h>

#include <thread>

#include "resampling/RasterImage.h"

using namespace vantrel;

TEST(PixelBlockReuse, LargeBlocksServeTheNextImageOfTheirThreadOnly) {
  const TPixelBlockReuse reuse;
  const uint8_t* kept = nullptr;
  {
    TRasterImage photo(3000, 2000, TPixelLayout::Rgb8);  // 18 MB
    kept = photo.Data();
  }
  {
    // Held, not freed: no other allocation can get the block meanwhile.
    TRasterImage small(1000, 1000, TPixelLayout::Rgba8);  // 4 MB, less than half the block
    EXPECT_NE(small.Data(), kept);
    const uint8_t* other = nullptr;
    std::thread([&] {
      const TPixelBlockReuse ownReuse;
      TRasterImage elsewhere(3000, 2000, TPixelLayout::Rgb8);
      other = elsewhere.Data();
    }).join();
    EXPECT_NE(other, kept);
  }
  TRasterImage next(2000, 2000, TPixelLayout::Rgba8);  // 16 MB: the kept block
  EXPECT_EQ(next.Data(), kept);
  next.Fill(colTransparent);
  EXPECT_EQ(next.GetColor(1999, 1999), colTransparent);
}
