#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "resampling/RasterImage.h"

namespace vantrel {

// Median-cut reduction of an image's 8-bit RGBA colours to at most 256 palette
// entries, without dithering, and the mapping of pixels to palette indices.
//
// All state (histogram, boxes, palette) belongs to the object, so any number of
// images can be reduced at the same time on different threads.
class TGifMedianCut {
 public:
  struct TRgba {
    uint8_t Red, Green, Blue, Alpha;
    friend bool operator==(const TRgba&, const TRgba&) = default;
  };

  // Counts the colours of the image (alpha 255 for Rgb8) and builds the palette.
  // The image must stay alive and unchanged while MapRow is used.
  explicit TGifMedianCut(const TRasterImage& image);

  // Entries past BoxCount() are opaque black.
  const std::array<TRgba, 256>& Palette() const { return FPalette; }
  int BoxCount() const { return static_cast<int>(FBoxes.size()); }
  // Number of distinct colours of the image.
  size_t ColorCount() const { return FBins.size(); }

  // Palette index of every pixel of row y (Width() bytes).
  void MapRow(int y, uint8_t* indices);

 private:
  // One distinct colour, packed as red | green << 8 | blue << 16 | alpha << 24.
  struct TColorBin {
    uint32_t Color;
    uint32_t Count;  // fits: a GIF holds at most 65535 x 65535 pixels
    uint8_t Index;   // palette index, set once the palette is ordered
  };

  struct TBox {
    int AMin, AMax, RMin, RMax, GMin, GMax, BMin, BMax;
    int64_t Total;
    TRgba Color;
    size_t Begin, End;  // range of FOrder holding the box's bins
  };

  static constexpr int ChainCount = 32768;
  static constexpr int CacheBits = 16;

  int64_t FindBin(uint32_t color);
  void CountColors();
  void ComputeBounds(TBox& box) const;
  int BoxSize(const TBox& box) const;
  void SplitBoxes();
  void ComputeColors();
  void OrderBoxes();
  void PackRow(int y, std::vector<uint32_t>& packed) const;

  const TRasterImage& FImage;
  // The histogram: 32768 hash chains, each a run of FBins sorted by colour.
  // Chains are built by sorting rather than by linked insertion, and searched by
  // bisection: the chain function spreads colours poorly, so walking linked
  // chains would take minutes on a photo with millions of colours.
  std::vector<TColorBin> FBins;
  std::vector<size_t> FChainBegin;  // ChainCount + 1 offsets into FBins
  // Small direct-mapped cache in front of the chains: neighbouring pixels often
  // share colours.
  struct TCacheEntry {
    uint32_t Color;
    int64_t Bin;
  };
  std::vector<TCacheEntry> FCache;
  std::vector<uint32_t> FOrder;  // bin indices, grouped by box
  std::vector<TBox> FBoxes;
  std::array<TRgba, 256> FPalette{};
  std::vector<uint32_t> FRow;
};

}  // namespace vantrel
