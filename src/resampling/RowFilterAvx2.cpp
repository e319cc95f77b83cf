#include "resampling/RowFilterAvx2.h"

#include <immintrin.h>

#include <atomic>
#include <cstring>

namespace vantrel {

namespace {

std::atomic<bool> UseAvx2{__builtin_cpu_supports("avx2") != 0};

// Adding the bias 1.5 * 2^52 leaves round(v * w) (halves to even) in the low bits,
// and the bias's own low 32 bits are zero, so summing the bit patterns as integers
// sums the rounded products in the low 32 bits of each lane. Multiply and add stay
// separate instructions: no FMA.
template <int Channels>
__attribute__((target("avx2"))) void FilterEntries(const uint8_t* source, uint16_t* out, const int32_t* firstIndex,
                                                   const double* weights, int taps, int count) {
  const __m256d bias = _mm256_set1_pd(0x1.8p52);
  const __m256i lowHalves = _mm256_setr_epi32(0, 2, 4, 6, 0, 0, 0, 0);
  const __m128i limit = _mm_set1_epi32(65535);
  for (int i = 0; i < count; ++i, out += Channels, weights += taps) {
    const uint8_t* pixel = source + static_cast<size_t>(firstIndex[i]) * Channels;
    __m256i sum = _mm256_setzero_si256();
    for (int j = 0; j < taps; ++j, pixel += Channels) {
      int32_t bytes;
      std::memcpy(&bytes, pixel, 4);
      const __m256d values = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(bytes)));
      const __m256d product = _mm256_mul_pd(values, _mm256_broadcast_sd(weights + j));
      sum = _mm256_add_epi64(sum, _mm256_castpd_si256(_mm256_add_pd(product, bias)));
    }
    const __m128i low = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(sum, lowHalves));
    // Four values are stored; with three channels the fourth lands on the next
    // entry's first value, which that entry overwrites.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi32(_mm_min_epu32(low, limit), limit));
  }
}

}  // namespace

bool RowFilterAvx2Enabled() {
  return UseAvx2.load(std::memory_order_relaxed);
}

void SetRowFilterAvx2(bool enabled) {
  UseAvx2.store(enabled && __builtin_cpu_supports("avx2"));
}

void FilterRowAvx2(int channels, const uint8_t* source, uint16_t* out, const int32_t* firstIndex,
                   const double* byteWeights, int taps, int count) {
  if (channels == 4)
    FilterEntries<4>(source, out, firstIndex, byteWeights, taps, count);
  else
    FilterEntries<3>(source, out, firstIndex, byteWeights, taps, count);
}

}  // namespace vantrel
