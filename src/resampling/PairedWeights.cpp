/*
 * Rearranges the fixed-point weights of a tap table into aligned, zero-padded pairs for SIMD use.
 */
#include "resampling/PairedWeights.h"

#include <new>

#include "resampling/TapTable.h"

namespace vantrel {

TPairedWeights::TPairedWeights(const TTapTable& table, int channels) {
  const int taps = table.TapCount;
  Groups_ = (taps + 7) / 8;
  size_t size = 0;
  // The 32 spare values (64 bytes) leave room for Offset_, which is at most 31.
  if (__builtin_mul_overflow(Stride(), static_cast<size_t>(table.Count()), &size) ||
      __builtin_add_overflow(size, 32, &size))
    throw std::bad_alloc();
  Values_.assign(size, 0);
  Offset_ = (64 - reinterpret_cast<uintptr_t>(Values_.data()) % 64) % 64 / sizeof(int16_t);
  for (int i = 0; i < table.Count(); ++i) {
    const int16_t* fixed = table.FixedWeights(i);
    int16_t* entry = Values_.data() + Offset_ + static_cast<size_t>(i) * Stride();
    // Tap 3 of channel 1 lands at 1 * 8 + 2 + 1 = 11.
    for (int j = 0; j < taps; ++j)
      for (int k = 0; k < channels; ++k) entry[(j / 2) * 8 + 2 * k + j % 2] = fixed[j];
  }
}

}  // namespace vantrel
