// OrientImage: the eight EXIF/TIFF orientations, on images larger than its tiles.

#include <gtest/gtest.h>

#include <cstring>

#include "resampling/Orientation.h"

namespace vantrel {
namespace {

// Every pixel different: (x, y) holds x, y and their sum in its bytes (mod 256 each, the
// pair (x, y) stays unique below 256 x 256).
TRasterImage Numbered(int width, int height, TPixelLayout layout) {
  TRasterImage image(width, height, layout);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = image.Row(y) + static_cast<size_t>(x) * image.Channels();
      p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = static_cast<uint8_t>(x + y);
      if (image.HasAlpha()) p[3] = static_cast<uint8_t>(255 - x);
    }
  return image;
}

bool SamePixels(const TRasterImage& a, const TRasterImage& b) {
  return a.Width() == b.Width() && a.Height() == b.Height() && a.Layout() == b.Layout() &&
         std::memcmp(a.Data(), b.Data(), a.ByteSize()) == 0;
}

// The stored pixel at (x, y) as a value to find again.
std::vector<uint8_t> At(const TRasterImage& image, int x, int y) {
  const uint8_t* p = image.Row(y) + static_cast<size_t>(x) * image.Channels();
  return std::vector<uint8_t>(p, p + image.Channels());
}

TEST(Orientation, StoredCornersLandWhereEachOrientationSays) {
  enum { TL, TR, BL, BR };
  // Where the stored top-left, top-right and bottom-left pixels are seen upright.
  const struct {
    int Orientation;
    int TopLeft, TopRight, BottomLeft;
  } cases[] = {{1, TL, TR, BL}, {2, TR, TL, BR}, {3, BR, BL, TR}, {4, BL, BR, TL},
               {5, TL, BL, TR}, {6, TR, BR, TL}, {7, BR, TR, BL}, {8, BL, TL, BR}};
  const int w = 70, h = 131;  // beyond one tile in each direction, odd sizes
  for (const TPixelLayout layout : {TPixelLayout::Rgb8, TPixelLayout::Rgba8})
    for (const auto& c : cases) {
      SCOPED_TRACE(c.Orientation);
      const TRasterImage stored = Numbered(w, h, layout);
      const TRasterImage upright = OrientImage(stored.Clone(), c.Orientation);
      const bool swapped = c.Orientation >= 5;
      ASSERT_EQ(upright.Width(), swapped ? h : w);
      ASSERT_EQ(upright.Height(), swapped ? w : h);
      const int uw = upright.Width() - 1, uh = upright.Height() - 1;
      const auto corner = [&](int which) {
        return At(upright, which == TR || which == BR ? uw : 0, which == BL || which == BR ? uh : 0);
      };
      EXPECT_EQ(corner(c.TopLeft), At(stored, 0, 0));
      EXPECT_EQ(corner(c.TopRight), At(stored, w - 1, 0));
      EXPECT_EQ(corner(c.BottomLeft), At(stored, 0, h - 1));
    }
}

TEST(Orientation, EachOrientationUndoneByItsInverseGivesTheStoredPixelsBack) {
  // 6 and 8 are quarter turns the opposite way; every other one undoes itself.
  const int inverse[] = {0, 1, 2, 3, 4, 5, 8, 7, 6};
  const TRasterImage stored = Numbered(97, 66, TPixelLayout::Rgb8);
  for (int orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    const TRasterImage once = OrientImage(stored.Clone(), orientation);
    if (orientation != 1) {
      EXPECT_FALSE(SamePixels(once, stored));
    }
    EXPECT_TRUE(SamePixels(OrientImage(once.Clone(), inverse[orientation]), stored));
  }
}

TEST(Orientation, ValuesOutsideOneToEightLeaveThePixels) {
  const TRasterImage stored = Numbered(5, 3, TPixelLayout::Rgba8);
  for (const int orientation : {0, 9, -1, 65535})
    EXPECT_TRUE(SamePixels(OrientImage(stored.Clone(), orientation), stored));
}

}  // namespace
}  // namespace vantrel
