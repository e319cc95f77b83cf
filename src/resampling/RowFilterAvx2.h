#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel {

class TPairedWeights;

// The horizontal pass with AVX2: a pixel's channels go through four double lanes
// at once, with the same exact products, the same rounding (the 1.5 * 2^52 bias)
// and the same sums as the scalar pass, so the bytes are identical.

// True when this CPU runs AVX2 and SIMD has not been switched off.
bool RowFilterAvx2Enabled();
// Switches the SIMD passes (this one and the AVX-512 pass) off or back on (where the
// CPU has them), for the tests and benchmarks that compare them with the scalar pass.
// Not for use during a resample.
void SetRowFilterAvx2(bool enabled);

// Entries [0, count) of one row of `channels` (3 or 4) bytes per pixel: out receives
// `channels` 16-bit values per entry, entry i summing over its taps j the rounded
// product of source pixel firstIndex[i] + j and byteWeights[i * taps + j] (the
// weight times 257), read as signed and clamped to 0..65535. Each tap reads four bytes, so with three
// channels every entry must keep firstIndex[i] + taps below the row's width; and
// with three channels out must have room for one value after the last entry.
void FilterRowAvx2(int channels, const uint8_t* source, uint16_t* out, const int32_t* firstIndex,
                   const double* byteWeights, int taps, int count);

// Doubles per entry of a table with one weight per source byte (each tap's weight
// repeated `channels` times), zero-padded to whole 8-double vectors: the layout of
// TRowWeightsAvx512, which FilterRowAvx2Rgb takes too.
size_t SpreadEntryStride(int channels, int taps);

// The same sums for three channels from such a table (TRowWeightsAvx512::Data(),
// built for 3 channels and `taps`), four source bytes per vector: with many taps
// about half the work of FilterRowAvx2. Reads up to three bytes past an entry's last
// pixel, so every entry must keep firstIndex[i] + taps below the row's width; out
// must have room for one value after the last entry.
void FilterRowAvx2Rgb(const uint8_t* source, uint16_t* out, const int32_t* firstIndex, const double* spreadWeights,
                      int taps, int count);

// The horizontal pass of a Kernel table in fixed point (TTapTable::FractionBits = bits):
// entry i sums byte * weight over its taps in 32 bits from TPairedWeights (built for
// `channels` and the table), and stores (sum * 257 + 2^(bits - 1)) >> bits clamped to
// 0..65535, as the scalar pass does. Four taps per step, each pair of pixels read as
// eight bytes: every entry must keep (firstIndex[i] + 4 * ceil(taps / 4)) * channels,
// plus 2 with three channels, within the row's bytes.
void FilterRowFixedAvx2(int channels, const uint8_t* source, uint16_t* out, const int32_t* firstIndex,
                        const TPairedWeights& weights, int taps, int bits, int count);

// The vertical pass with AVX2, as FilterColumnsAvx512 with four values at a time.
void FilterColumnsAvx2(const uint16_t* const* rows, const float* weights, int taps, uint32_t* sums, size_t n);

}  // namespace vantrel
