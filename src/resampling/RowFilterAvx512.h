#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantrel {

class TPairedWeights;

// The horizontal pass with AVX-512 (F, BW and VL): an entry's source bytes go through
// eight double lanes at a time with no lane left idle, each lane with its own tap's
// weight, using the same exact products, the same rounding (the 1.5 * 2^52 bias) and
// the same sums as the scalar pass, so the bytes are identical. The last bytes of an
// entry are loaded under a mask, so the pass reads nothing beyond its entries' pixels
// and runs to the end of a row.

// True when this CPU runs AVX-512 F, BW and VL, and neither this pass nor the SIMD
// passes as a whole (SetRowFilterAvx2) have been switched off.
bool RowFilterAvx512Enabled();
// Switches this pass off (leaving the AVX2 pass) or back on where the CPU has it,
// for the tests and benchmarks that compare the passes. Not for use during a resample.
void SetRowFilterAvx512(bool enabled);

// The weights of a tap table laid out for FilterRowAvx512: per entry one weight per
// source byte (each tap's weight repeated `channels` times), zero-padded to a whole
// number of 8-double vectors, on 64-byte boundaries. FilterRowAvx2Rgb reads the same
// layout. Building it is plain code, callable on any CPU.
class TRowWeightsAvx512 {
 public:
  // byteWeights holds `taps` weights (times 257) for each of `count` entries.
  TRowWeightsAvx512(int channels, const double* byteWeights, int taps, int count);
  const double* Data() const { return Values_.data() + Offset_; }

 private:
  std::vector<double> Values_;
  size_t Offset_ = 0;
};

// Entries [0, count) of one row of `channels` (3 or 4) bytes per pixel: out receives
// `channels` 16-bit values per entry, entry i summing over its taps j the rounded
// product of source pixel firstIndex[i] + j and its weight in `weights` (built for
// the same channels and taps), read as signed and clamped to 0..65535. Reads only the entries' source
// pixels and writes only their values.
void FilterRowAvx512(int channels, const uint8_t* source, uint16_t* out, const int32_t* firstIndex,
                     const TRowWeightsAvx512& weights, int taps, int count);

// The same sums over a row of 16-bit values (`channels` per pixel: samples in linear light or
// weighted by alpha), with weights laid out by TRowWeightsAvx512 from the plain weights
// (not times 257): entry i sums the rounded products of its values and their weights.
void FilterRow16Avx512(int channels, const uint16_t* source, uint16_t* out, const int32_t* firstIndex,
                       const TRowWeightsAvx512& weights, int taps, int count);

// FilterRowFixedAvx2 with eight taps per step, the last step's bytes loaded under a
// mask: reads only the entries' source pixels and writes only their values.
void FilterRowFixedAvx512(int channels, const uint8_t* source, uint16_t* out, const int32_t* firstIndex,
                          const TPairedWeights& weights, int taps, int bits, int count);

// The vertical pass with AVX-512: sums[k] = the sum over rows r of the rounded product of
// rows[r][k] and weights[r], in the low 32 bits as the scalar pass keeps them, for k in
// [0, n); eight values at a time with the same exact products and rounding.
void FilterColumnsAvx512(const uint16_t* const* rows, const float* weights, int taps, uint32_t* sums, size_t n);

}  // namespace vantrel
