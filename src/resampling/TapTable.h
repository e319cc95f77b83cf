#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantrel {

class TFPBaseInterpolation;

// How one axis maps source indices to destination indices.
enum class TTapTableKind : uint8_t {
  Copy,         // same size: entry i is source i with weight 1
  Shrink,       // area average over [i * F, (i + 1) * F)
  SinglePixel,  // a one-pixel source enlarged: every entry is source 0 with weight 1
  Enlarge,      // two neighbouring source pixels blended
  Kernel,       // a kernel convolved over its support, widened by the scale when shrinking;
                // weights may be negative (lobes), results are clamped to 0..65535
  Pick,         // one source pixel per entry, weight 1, at any index (nearest by pixel centre)
};

// Taps and weights of one axis: destination index i reads the source indices
// FirstIndex[i] .. FirstIndex[i] + TapCount - 1 with the weights Weights(i)[0..TapCount-1].
// Every entry's weights add up to 1 before their rounding to float; they are never
// negative but in a Kernel table, where TapCount is the widest support and an entry
// nearer the edge than that has zero weights on the taps it does not use.
struct TTapTable {
  TTapTableKind Kind = TTapTableKind::Copy;
  int TapCount = 1;
  // The weight 1/F shared by every tap of a shrinking entry but its first and last.
  float MiddleWeight = 0;
  std::vector<int32_t> FirstIndex;
  std::vector<float> WeightData;
  // A Kernel table's weights in fixed point for rows of bytes: FixedWeights(i)[j] / 2^FractionBits,
  // each entry adding up to exactly 2^FractionBits. 0 bits: no fixed-point weights (another kind, or
  // weights too large for 16 bits with a sum that cannot overflow 32).
  int FractionBits = 0;
  std::vector<int16_t> FixedWeightData;

  int Count() const { return static_cast<int>(FirstIndex.size()); }
  const float* Weights(int i) const { return WeightData.data() + static_cast<size_t>(i) * TapCount; }
  const int16_t* FixedWeights(int i) const { return FixedWeightData.data() + static_cast<size_t>(i) * TapCount; }
};

// Builds the table from oldSize to newSize (both at least 1). The kernel is asked
// only when the axis enlarges a source of two or more pixels. Throws std::bad_alloc
// when the table cannot be held (its size is checked before allocating).
TTapTable BuildTapTable(int oldSize, int newSize, const TFPBaseInterpolation& kernel);

// The kernel as a real filter: destination i is centred on source position
// (i + 1/2) * Old / New, and the kernel, stretched by Old / New when the axis shrinks,
// is sampled at the centres of the source pixels within its support, edges clipped and
// the weights normalised to add up to 1. An unchanged size is a copy (Copy table).
TTapTable BuildFilterTable(int oldSize, int newSize, const TFPBaseInterpolation& kernel);

// The source pixel under the centre of each destination pixel: floor((i + 1/2) * Old / New),
// computed exactly.
// An unchanged size is a copy (Copy table).
TTapTable BuildNearestTable(int oldSize, int newSize);

}  // namespace vantrel
