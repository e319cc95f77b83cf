#include "resampling/RowFilterAvx2.h"

#include <immintrin.h>

#include <atomic>
#include <cstring>

#include "resampling/PairedWeights.h"

namespace vantrel {

namespace {

// Word w of a 128-bit lane holding the eight bytes of pixels j and j + 1 becomes channel
// w / 2 of pixel j + w % 2, zero-extended: lane layout r0 r1 g0 g1 b0 b1 a0 a1, which a
// multiply-add with w[j] w[j+1] per channel turns into the four channels' sums.
template <int Channels>
__attribute__((target("avx2"))) __m256i PairShuffle() {
  alignas(32) int8_t bytes[32];
  for (int w = 0; w < 8; ++w) {
    const int channel = w / 2;
    bytes[2 * w] = static_cast<int8_t>(channel < Channels ? (w % 2) * Channels + channel : -128);
    bytes[2 * w + 1] = -128;
  }
  for (int b = 0; b < 16; ++b) bytes[16 + b] = bytes[b];
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
}

template <int Channels>
__attribute__((target("avx2"))) void FixedEntries(const uint8_t* source, uint16_t* out, const int32_t* firstIndex,
                                                  const TPairedWeights& weights, int taps, int bits, int count) {
  const __m256i shuffle = PairShuffle<Channels>();
  const __m128i scale = _mm_set1_epi32(257);
  const __m128i half = _mm_set1_epi32(1 << (bits - 1));
  const __m128i shift = _mm_cvtsi32_si128(bits);
  const int steps = (taps + 3) / 4;
  for (int i = 0; i < count; ++i, out += Channels) {
    const uint8_t* pixel = source + static_cast<size_t>(firstIndex[i]) * Channels;
    const int16_t* w = weights.Entry(i);
    __m256i sum = _mm256_setzero_si256();
    for (int k = 0; k < steps; ++k, pixel += 4 * Channels, w += 16) {
      const __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixel));
      const __m128i high = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixel + 2 * Channels));
      const __m256i values = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), shuffle);
      sum = _mm256_add_epi32(sum, _mm256_madd_epi16(values, _mm256_load_si256(reinterpret_cast<const __m256i*>(w))));
    }
    __m128i total = _mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1));
    total = _mm_sra_epi32(_mm_add_epi32(_mm_mullo_epi32(total, scale), half), shift);
    const __m128i packed = _mm_packus_epi32(total, total);
    if (Channels == 4 || i + 1 < count)
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);  // with three, the next entry overwrites the fourth
    else
      std::memcpy(out, &packed, 3 * sizeof(uint16_t));
  }
}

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
    // The low 32 bits of each lane, read as signed (a kernel's negative lobes) and clamped
    // to 0..65535 by the pack.
    const __m128i low = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(sum, lowHalves));
    // Four values are stored; with three channels the fourth lands on the next
    // entry's first value, which that entry overwrites.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi32(low, limit));
  }
}

// Adds the rounded products of the four source bytes at chunk m of an entry and their
// four weights to sum.
__attribute__((target("avx2"), always_inline)) inline void AddChunk(__m256i& sum, const uint8_t* bytes,
                                                                    const double* weights, __m256d bias) {
  int32_t four;
  std::memcpy(&four, bytes, 4);
  const __m256d values = _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(four)));
  const __m256d product = _mm256_mul_pd(values, _mm256_load_pd(weights));
  sum = _mm256_add_epi64(sum, _mm256_castpd_si256(_mm256_add_pd(product, bias)));
}

// Three channels with one weight per source byte: four bytes per vector and no lane
// left idle, where a pixel per vector leaves one of four unused. Chunk m (bytes 4m to
// 4m + 3) goes to sum m mod 3, so s0, s1 and s2 hold the twelve bytes of a 4-pixel
// run, r g b r | g b r g | b r g b, which the end adds up by channel. FixedChunks > 0
// fixes the chunk count at compile time, unrolling the loop for the common tap counts.
template <int FixedChunks>
__attribute__((target("avx2"))) void FilterEntriesSpread3(const uint8_t* source, uint16_t* out,
                                                          const int32_t* firstIndex, const double* weights, int taps,
                                                          int count) {
  const int chunks = FixedChunks > 0 ? FixedChunks : (taps * 3 + 3) / 4;
  const size_t stride = SpreadEntryStride(3, taps);
  const __m256d bias = _mm256_set1_pd(0x1.8p52);
  const __m256i lowHalves = _mm256_setr_epi32(0, 2, 4, 6, 0, 0, 0, 0);
  const __m128i limit = _mm_set1_epi32(65535);
  for (int i = 0; i < count; ++i, out += 3, weights += stride) {
    const uint8_t* pixel = source + static_cast<size_t>(firstIndex[i]) * 3;
    __m256i s0 = _mm256_setzero_si256(), s1 = _mm256_setzero_si256(), s2 = _mm256_setzero_si256();
    int m = 0;
    for (; m + 2 < chunks; m += 3) {
      AddChunk(s0, pixel + 4 * m, weights + 4 * m, bias);
      AddChunk(s1, pixel + 4 * m + 4, weights + 4 * m + 4, bias);
      AddChunk(s2, pixel + 4 * m + 8, weights + 4 * m + 8, bias);
    }
    if (m < chunks) AddChunk(s0, pixel + 4 * m, weights + 4 * m, bias);
    if (m + 1 < chunks) AddChunk(s1, pixel + 4 * m + 4, weights + 4 * m + 4, bias);
    // Red: s0[0] s0[3] s1[2] s2[1]; green: s0[1] s1[0] s1[3] s2[2]; blue: s0[2] s1[1] s2[0] s2[3].
    __m256i sum = _mm256_add_epi64(s0, _mm256_permute4x64_epi64(s1, _MM_SHUFFLE(3, 1, 0, 2)));
    sum = _mm256_add_epi64(sum, _mm256_permute4x64_epi64(s2, _MM_SHUFFLE(3, 0, 2, 1)));
    __m256i lastLanes = _mm256_blend_epi32(_mm256_permute4x64_epi64(s0, _MM_SHUFFLE(3, 3, 3, 3)),
                                           _mm256_permute4x64_epi64(s1, _MM_SHUFFLE(3, 3, 3, 3)), 0x0C);
    lastLanes = _mm256_blend_epi32(lastLanes, _mm256_permute4x64_epi64(s2, _MM_SHUFFLE(3, 3, 3, 3)), 0x30);
    sum = _mm256_add_epi64(sum, lastLanes);
    const __m128i low = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(sum, lowHalves));
    // Four values are stored; the fourth lands on the next entry's first value, which
    // that entry overwrites.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi32(low, limit));
  }
}

__attribute__((target("avx2"))) void ColumnSums(const uint16_t* const* rows, const float* weights, int taps,
                                                uint32_t* sums, size_t n) {
  const __m256d bias = _mm256_set1_pd(0x1.8p52);
  const __m256i lowHalves = _mm256_setr_epi32(0, 2, 4, 6, 0, 0, 0, 0);
  size_t k = 0;
  for (; k + 4 <= n; k += 4) {
    __m256i sum = _mm256_setzero_si256();
    for (int r = 0; r < taps; ++r) {
      const __m128i values = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[r] + k));
      const __m256d product = _mm256_mul_pd(_mm256_cvtepi32_pd(_mm_cvtepu16_epi32(values)),
                                            _mm256_set1_pd(static_cast<double>(weights[r])));
      sum = _mm256_add_epi64(sum, _mm256_castpd_si256(_mm256_add_pd(product, bias)));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + k),
                     _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(sum, lowHalves)));
  }
  for (; k < n; ++k) {
    uint64_t sum = 0;
    for (int r = 0; r < taps; ++r) {
      const double product = rows[r][k] * static_cast<double>(weights[r]) + 0x1.8p52;
      uint64_t bits;
      std::memcpy(&bits, &product, sizeof bits);
      sum += bits;
    }
    sums[k] = static_cast<uint32_t>(sum);
  }
}

}  // namespace

void FilterColumnsAvx2(const uint16_t* const* rows, const float* weights, int taps, uint32_t* sums, size_t n) {
  ColumnSums(rows, weights, taps, sums, n);
}

size_t SpreadEntryStride(int channels, int taps) {
  return (static_cast<size_t>(taps) * channels + 7) / 8 * 8;
}

void FilterRowAvx2Rgb(const uint8_t* source, uint16_t* out, const int32_t* firstIndex, const double* spreadWeights,
                      int taps, int count) {
  // Shrinks by 4 to 10 (taps 4 to 11; 6000 to 800 pixels has 8) get an unrolled loop.
  switch ((taps * 3 + 3) / 4) {
    case 3:
      return FilterEntriesSpread3<3>(source, out, firstIndex, spreadWeights, taps, count);
    case 4:
      return FilterEntriesSpread3<4>(source, out, firstIndex, spreadWeights, taps, count);
    case 5:
      return FilterEntriesSpread3<5>(source, out, firstIndex, spreadWeights, taps, count);
    case 6:
      return FilterEntriesSpread3<6>(source, out, firstIndex, spreadWeights, taps, count);
    case 7:
      return FilterEntriesSpread3<7>(source, out, firstIndex, spreadWeights, taps, count);
    case 8:
      return FilterEntriesSpread3<8>(source, out, firstIndex, spreadWeights, taps, count);
    case 9:
      return FilterEntriesSpread3<9>(source, out, firstIndex, spreadWeights, taps, count);
    default:
      return FilterEntriesSpread3<0>(source, out, firstIndex, spreadWeights, taps, count);
  }
}

void FilterRowFixedAvx2(int channels, const uint8_t* source, uint16_t* out, const int32_t* firstIndex,
                        const TPairedWeights& weights, int taps, int bits, int count) {
  if (channels == 4)
    FixedEntries<4>(source, out, firstIndex, weights, taps, bits, count);
  else
    FixedEntries<3>(source, out, firstIndex, weights, taps, bits, count);
}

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
