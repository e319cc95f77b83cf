/*
 * Reduces an image's colours to a palette by repeatedly halving boxes of colours, then maps rows
 * of pixels to palette indices. The constructor runs four steps whose order matters: a histogram
 * of distinct colours, boxes cut over that histogram, a mean colour per box, and a final ordering
 * that fixes the palette index stored in each histogram bin. MapRow then only looks bins up,
 * through a small cache and a bisection. Both phases read pixels through PackRow, so a colour has
 * the same packed value when it is counted and when it is looked up.
 */
#include "codecs/GifMedianCut.h"

#include <algorithm>
#include <utility>

namespace vantrel {

namespace {

constexpr int RedOf(uint32_t c) {
  return static_cast<int>(c & 0xFF);
}
constexpr int GreenOf(uint32_t c) {
  return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int BlueOf(uint32_t c) {
  return static_cast<int>((c >> 16) & 0xFF);
}
constexpr int AlphaOf(uint32_t c) {
  return static_cast<int>(c >> 24);
}

constexpr uint32_t Pack(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  return uint32_t{r} | uint32_t{g} << 8 | uint32_t{b} << 16 | uint32_t{a} << 24;
}

// Channels in the order in which a box's extents are compared and cut.
enum TChannel { chAlpha, chRed, chGreen, chBlue };

int ChannelOf(uint32_t c, TChannel channel) {
  switch (channel) {
    case chAlpha:
      return AlphaOf(c);
    case chRed:
      return RedOf(c);
    case chGreen:
      return GreenOf(c);
    case chBlue:
      return BlueOf(c);
  }
  return 0;
}

// The weighted sum reaches at most 190 * 255 = 48450, so it cannot overflow but can wrap once:
// opaque white gives 48450 - 32768 = 15682. Distinct colours can share a chain.
constexpr int ChainOf(uint32_t c) {
  return (AlphaOf(c) + 11 * BlueOf(c) + 59 * RedOf(c) + 119 * GreenOf(c)) % 32768;
}

// Multiplicative hash that keeps the top bits of the product. bits must be 1 to 32, since a shift
// by 32 is undefined.
uint32_t CacheSlotOf(uint32_t c, int bits) {
  return (c * 2654435761u) >> (32 - bits);
}

}  // namespace

TGifMedianCut::TGifMedianCut(const TRasterImage& image)
    : FImage(image), FChainBegin(ChainCount + 1, 0), FCache(size_t{1} << CacheBits, TCacheEntry{0, -1}) {
  CountColors();
  SplitBoxes();
  ComputeColors();
  OrderBoxes();
}

void TGifMedianCut::PackRow(int y, std::vector<uint32_t>& packed) const {
  const int width = FImage.Width();
  packed.resize(static_cast<size_t>(width));
  const uint8_t* p = FImage.Row(y);
  if (FImage.HasAlpha()) {
    for (int x = 0; x < width; ++x, p += 4) packed[x] = Pack(p[0], p[1], p[2], p[3]);
  } else {
    for (int x = 0; x < width; ++x, p += 3) packed[x] = Pack(p[0], p[1], p[2], 255);
  }
}

// Returns the position in FBins, or -1 for a colour that was not counted. It relies on FBins being
// sorted by colour inside each chain and no longer changing, because the cache holds positions.
int64_t TGifMedianCut::FindBin(uint32_t color) {
  TCacheEntry& cached = FCache[CacheSlotOf(color, CacheBits)];
  // The test on Bin is needed because packed colour 0 is a valid colour and would otherwise match
  // an unused entry.
  if (cached.Bin >= 0 && cached.Color == color) return cached.Bin;
  const int chain = ChainOf(color);
  const auto first = FBins.begin() + static_cast<std::ptrdiff_t>(FChainBegin[chain]);
  const auto last = FBins.begin() + static_cast<std::ptrdiff_t>(FChainBegin[chain + 1]);
  const auto found =
      std::lower_bound(first, last, color, [](const TColorBin& bin, uint32_t value) { return bin.Color < value; });
  if (found == last || found->Color != color) return -1;
  cached = {color, found - FBins.begin()};
  return cached.Bin;
}

void TGifMedianCut::CountColors() {
  // Counting sort of all pixels by chain, then each chain sorted and counted.
  const int height = FImage.Height();
  std::vector<size_t> fill(ChainCount + 1, 0);
  for (int y = 0; y < height; ++y) {
    PackRow(y, FRow);
    // Counts go one place higher than their chain, so that the running sum below turns fill[chain]
    // into the chain's start. Chain sizes 2, 0, 3 give starts 0, 2, 2 and, after the second pass
    // has advanced them, ends 2, 2, 5.
    for (uint32_t color : FRow) ++fill[ChainOf(color) + 1];
  }
  for (int chain = 0; chain < ChainCount; ++chain) fill[chain + 1] += fill[chain];
  std::vector<uint32_t> byChain(fill[ChainCount]);
  for (int y = 0; y < height; ++y) {
    PackRow(y, FRow);
    for (uint32_t color : FRow) byChain[fill[ChainOf(color)]++] = color;
  }
  // fill[chain] now holds the end of each chain, which is the start of the next.
  size_t begin = 0;
  for (int chain = 0; chain < ChainCount; ++chain) {
    const size_t end = fill[chain];
    // Sorting brings equal colours together for the run count and gives the order that the
    // bisection in FindBin needs.
    std::sort(byChain.begin() + static_cast<std::ptrdiff_t>(begin), byChain.begin() + static_cast<std::ptrdiff_t>(end));
    FChainBegin[chain] = FBins.size();
    for (size_t i = begin; i < end;) {
      size_t run = i + 1;
      while (run < end && byChain[run] == byChain[i]) ++run;
      FBins.push_back({byChain[i], static_cast<uint32_t>(run - i), 0});
      i = run;
    }
    begin = end;
  }
  FChainBegin[ChainCount] = FBins.size();
  FBins.shrink_to_fit();
}

void TGifMedianCut::ComputeBounds(TBox& box) const {
  // Inverted start values let the first bin set both bounds. A box without bins keeps them, which
  // makes BoxSize negative (-257 * 234 at the largest).
  box.AMin = box.RMin = box.GMin = box.BMin = 256;
  box.AMax = box.RMax = box.GMax = box.BMax = -1;
  box.Total = 0;
  for (size_t i = box.Begin; i < box.End; ++i) {
    const TColorBin& bin = FBins[FOrder[i]];
    const int a = AlphaOf(bin.Color), r = RedOf(bin.Color), g = GreenOf(bin.Color), b = BlueOf(bin.Color);
    box.AMin = std::min(box.AMin, a);
    box.AMax = std::max(box.AMax, a);
    box.RMin = std::min(box.RMin, r);
    box.RMax = std::max(box.RMax, r);
    box.GMin = std::min(box.GMin, g);
    box.GMax = std::max(box.GMax, g);
    box.BMin = std::min(box.BMin, b);
    box.BMax = std::max(box.BMax, b);
    box.Total += bin.Count;
  }
}

// Largest weighted channel extent, 0 for a box of one colour. A green extent of 10 counts 12020
// and so outranks a red extent of 19, which counts 11628.
int TGifMedianCut::BoxSize(const TBox& box) const {
  return std::max({(box.AMax - box.AMin) * 1024, (box.RMax - box.RMin) * 612, (box.GMax - box.GMin) * 1202,
                   (box.BMax - box.BMin) * 234});
}

// Cuts the largest box until there are 256 or each holds a single colour, so an image with 256 or
// fewer distinct colours keeps them exactly. On equal sizes the box with the lower index is cut.
void TGifMedianCut::SplitBoxes() {
  FOrder.resize(FBins.size());
  for (size_t i = 0; i < FOrder.size(); ++i) FOrder[i] = static_cast<uint32_t>(i);
  FBoxes.reserve(256);
  FBoxes.push_back(TBox{});
  FBoxes[0].Begin = 0;
  FBoxes[0].End = FOrder.size();
  ComputeBounds(FBoxes[0]);

  while (FBoxes.size() < 256) {
    size_t best = 0;
    int bestSize = BoxSize(FBoxes[0]);
    for (size_t i = 1; i < FBoxes.size(); ++i) {
      const int size = BoxSize(FBoxes[i]);
      if (size > bestSize) {
        best = i;
        bestSize = size;
      }
    }
    // Below 0 only for the empty box of an image without pixels: nothing to cut.
    if (bestSize <= 0) break;

    TBox& box = FBoxes[best];
    TChannel channel;
    int low, high;
    // The factors must equal those in BoxSize, or no comparison matches and the cut falls through
    // to blue. Equal extents are settled in the order alpha, red, green, blue.
    if ((box.AMax - box.AMin) * 1024 == bestSize) {
      channel = chAlpha, low = box.AMin, high = box.AMax;
    } else if ((box.RMax - box.RMin) * 612 == bestSize) {
      channel = chRed, low = box.RMin, high = box.RMax;
    } else if ((box.GMax - box.GMin) * 1202 == bestSize) {
      channel = chGreen, low = box.GMin, high = box.GMax;
    } else {
      channel = chBlue, low = box.BMin, high = box.BMax;
    }
    // As low is below high here, the cut lies in low to high - 1 and both halves get at least one
    // bin. With 10 and 11 the cut is 10: value 10 stays, 11 moves to the new box.
    const int cut = (low + high) / 2;
    // The order of bins inside a box does not matter: only bounds and sums are used.
    const auto middle = std::partition(FOrder.begin() + static_cast<std::ptrdiff_t>(box.Begin),
                                       FOrder.begin() + static_cast<std::ptrdiff_t>(box.End),
                                       [&](uint32_t bin) { return ChannelOf(FBins[bin].Color, channel) <= cut; });
    TBox upper{};
    upper.Begin = static_cast<size_t>(middle - FOrder.begin());
    upper.End = box.End;
    box.End = upper.Begin;
    ComputeBounds(box);
    ComputeBounds(upper);
    FBoxes.push_back(upper);
  }
}

void TGifMedianCut::ComputeColors() {
  for (TBox& box : FBoxes) {
    // Avoids a division by zero for an image without pixels.
    if (box.Total == 0) {
      box.Color = {0, 0, 0, 255};
      continue;
    }
    // 64-bit sums: value x count overflows 32 bits from about 8.4 million pixels on.
    int64_t a = 0, r = 0, g = 0, b = 0;
    for (size_t i = box.Begin; i < box.End; ++i) {
      const TColorBin& bin = FBins[FOrder[i]];
      a += int64_t{AlphaOf(bin.Color)} * bin.Count;
      r += int64_t{RedOf(bin.Color)} * bin.Count;
      g += int64_t{GreenOf(bin.Color)} * bin.Count;
      b += int64_t{BlueOf(bin.Color)} * bin.Count;
    }
    // Mean weighted by pixel count, rounded down: three pixels of red 10 and one of 13 give 43 / 4
    // = 10.
    box.Color = {static_cast<uint8_t>(r / box.Total), static_cast<uint8_t>(g / box.Total),
                 static_cast<uint8_t>(b / box.Total), static_cast<uint8_t>(a / box.Total)};
  }
}

void TGifMedianCut::OrderBoxes() {
  // Selection by Total, largest first; on ties the first one found wins, so
  // this is not a stable sort and must stay a selection.
  for (size_t i = 0; i + 1 < FBoxes.size(); ++i) {
    size_t best = i;
    for (size_t j = i + 1; j < FBoxes.size(); ++j)
      if (FBoxes[j].Total > FBoxes[best].Total) best = j;
    // The swap can reverse equal totals: boxes A 5, B 5, C 9 end up as C, B, A.
    if (best != i) std::swap(FBoxes[i], FBoxes[best]);
  }
  for (size_t i = 0; i < FBoxes.size(); ++i) {
    FPalette[i] = FBoxes[i].Color;
    // The boxes are disjoint (every cut separates its two halves in one channel),
    // so the first box whose bounds contain a colour is the box holding its bin:
    // the index is stored once per distinct colour.
    for (size_t k = FBoxes[i].Begin; k < FBoxes[i].End; ++k) FBins[FOrder[k]].Index = static_cast<uint8_t>(i);
  }
  for (size_t i = FBoxes.size(); i < FPalette.size(); ++i) FPalette[i] = {0, 0, 0, 255};
}

// Uses the shared row buffer and updates the cache, so calls on one object must not overlap.
void TGifMedianCut::MapRow(int y, uint8_t* indices) {
  PackRow(y, FRow);
  for (size_t x = 0; x < FRow.size(); ++x) {
    const int64_t bin = FindBin(FRow[x]);
    // A colour without a bin falls back to index 0, the box with the most pixels.
    indices[x] = bin >= 0 ? FBins[bin].Index : 0;
  }
}

}  // namespace vantrel
