/*
 * Turns a stored picture upright by copying whole pixels into a new image. OrientImage hands back
 * empty images and values outside 2 to 8 at once, then picks the code for 3 or 4 bytes per pixel.
 * Orient maps the value to two flags: 2 to 4 go row by row through Flip, 5 to 8 through Transpose,
 * which swaps the sides.
 */
#include "resampling/Orientation.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vantrel {

namespace {

// The width must be at least 1, since reading starts at the last pixel; OrientImage turns empty
// images away. For width 3 the target gets source pixels 2, 1, 0.
template <int Channels>
void MirrorRow(const uint8_t* source, uint8_t* target, int width) {
  const uint8_t* from = source + static_cast<size_t>(width - 1) * Channels;
  for (int x = 0; x < width; ++x, from -= Channels, target += Channels) std::memcpy(target, from, Channels);
}

// Orientations 2-4: whole rows, copied or mirrored, in the same or the reverse order.
template <int Channels>
TRasterImage Flip(const TRasterImage& stored, bool mirror, bool upsideDown) {
  TRasterImage upright(stored.Width(), stored.Height(), stored.Layout());
  for (int y = 0; y < stored.Height(); ++y) {
    const uint8_t* source = stored.Row(upsideDown ? stored.Height() - 1 - y : y);
    if (mirror)
      MirrorRow<Channels>(source, upright.Row(y), stored.Width());
    else
      std::memcpy(upright.Row(y), source, stored.RowBytes());
  }
  return upright;
}

// Orientations 5-8: upright pixel (x, y) is stored at row x (or h-1-x) and column y (or
// w-1-y). Done in square tiles, so that the stored rows a tile reads stay in the cache.
template <int Channels>
TRasterImage Transpose(const TRasterImage& stored, bool reverseRows, bool reverseColumns) {
  constexpr int Tile = 64;
  const int w = stored.Width(), h = stored.Height();
  TRasterImage upright(h, w, stored.Layout());
  for (int top = 0; top < w; top += Tile) {
    const int bottom = std::min(w, top + Tile);
    for (int left = 0; left < h; left += Tile) {
      const int right = std::min(h, left + Tile);
      for (int y = top; y < bottom; ++y) {
        // An output row reads one stored column while x walks the stored rows. For value 6 a 3x2
        // image becomes 2x3, and its pixel (0, 0) comes from row 1, column 0: the bottom left
        // corner moves to the top left.
        const size_t column = static_cast<size_t>(reverseColumns ? w - 1 - y : y) * Channels;
        uint8_t* out = upright.Row(y) + static_cast<size_t>(left) * Channels;
        for (int x = left; x < right; ++x, out += Channels)
          std::memcpy(out, stored.Row(reverseRows ? h - 1 - x : x) + column, Channels);
      }
    }
  }
  return upright;
}

template <int Channels>
TRasterImage Orient(const TRasterImage& stored, int orientation) {
  switch (orientation) {
    case 2:
      return Flip<Channels>(stored, true, false);
    case 3:
      return Flip<Channels>(stored, true, true);
    case 4:
      return Flip<Channels>(stored, false, true);
    case 5:
      return Transpose<Channels>(stored, false, false);
    case 6:
      return Transpose<Channels>(stored, true, false);
    case 7:
      return Transpose<Channels>(stored, true, true);
    // Only 8 arrives here, as OrientImage passes on just 2 to 8.
    default:
      return Transpose<Channels>(stored, false, true);
  }
}

}  // namespace

TRasterImage OrientImage(TRasterImage stored, int orientation) {
  if (orientation < 2 || orientation > 8 || stored.Empty()) return stored;
  return stored.Channels() == 3 ? Orient<3>(stored, orientation) : Orient<4>(stored, orientation);
}

}  // namespace vantrel
