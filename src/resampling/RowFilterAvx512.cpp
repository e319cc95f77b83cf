#include "resampling/RowFilterAvx512.h"

// GCC 12 warns on the self-initialised "undefined" vectors inside its own AVX-512
// intrinsics (fixed in later releases); the warning is about the header, not this code.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#include <atomic>
#include <cstring>
#include <new>

#include "resampling/PairedWeights.h"
#include "resampling/RowFilterAvx2.h"

namespace vantrel {

namespace {

bool CpuHasAvx512() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
}

std::atomic<bool> UseAvx512{CpuHasAvx512()};

// Doubles of one entry's weights: one per source byte, rounded up to whole vectors.
size_t EntryStride(int channels, int taps) {
  return SpreadEntryStride(channels, taps);
}

#define VANTREL_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl")))

// Adds the rounded products of eight source bytes and their weights to sum. Adding
// the bias 1.5 * 2^52 leaves round(v * w) (halves to even) in the low bits, and the
// bias's own low 32 bits are zero, so summing the bit patterns as integers sums the
// rounded products in the low 32 bits of each lane; a zero byte or weight adds
// nothing there. Multiply and add stay separate instructions: no FMA.
VANTREL_AVX512 inline __attribute__((always_inline)) void AddProducts(__m512i& sum, __m128i bytes,
                                                                      const double* weights) {
  const __m512d values = _mm512_cvtepi32_pd(_mm256_cvtepu8_epi32(bytes));
  const __m512d product = _mm512_mul_pd(values, _mm512_load_pd(weights));
  sum = _mm512_add_epi64(sum, _mm512_castpd_si512(_mm512_add_pd(product, _mm512_set1_pd(0x1.8p52))));
}

// The sums of the three channels in lanes 0-2. Chunk m of an entry covers its bytes
// 8m .. 8m+7, so with three channels s0 s1 s2 hold the 24 bytes of an 8-pixel run in
// order, r g b r g b ...; halving the run three times (12, 6, 3 lanes) adds its
// pixels up, in 64-bit lanes whose low 32 bits are the sums.
VANTREL_AVX512 inline __attribute__((always_inline)) __m512i ChannelSums3(__m512i s0, __m512i s1, __m512i s2) {
  const __m512i low = _mm512_add_epi64(s0, _mm512_alignr_epi64(s2, s1, 4));      // bytes 0-7 + 12-19
  const __m512i high = _mm512_add_epi64(s1, _mm512_alignr_epi64(s2, s2, 4));     // bytes 8-11 + 20-23
  const __m512i six = _mm512_add_epi64(low, _mm512_alignr_epi64(high, low, 6));  // lanes 0-5
  return _mm512_add_epi64(six, _mm512_alignr_epi64(six, six, 3));                // lanes 0-2
}

// Four channels: every chunk holds two whole pixels.
VANTREL_AVX512 inline __attribute__((always_inline)) __m512i ChannelSums4(__m512i s0, __m512i s1, __m512i s2) {
  const __m512i sum = _mm512_add_epi64(_mm512_add_epi64(s0, s1), s2);
  return _mm512_add_epi64(sum, _mm512_alignr_epi64(sum, sum, 4));  // lanes 0-3
}

template <int Channels>
VANTREL_AVX512 void FilterEntries(const uint8_t* source, uint16_t* out, const int32_t* firstIndex,
                                  const double* weights, int taps, int count) {
  const int bytes = taps * Channels;
  const int chunks = (bytes + 7) / 8;
  const size_t stride = EntryStride(Channels, taps);
  // The last chunk loads only the entry's own bytes.
  const __mmask16 lastMask = static_cast<__mmask16>(bytes % 8 == 0 ? 0xFF : (1u << (bytes % 8)) - 1);
  const __m128i limit = _mm_set1_epi32(65535);
  for (int i = 0; i < count; ++i, out += Channels, weights += stride) {
    const uint8_t* pixel = source + static_cast<size_t>(firstIndex[i]) * Channels;
    __m512i s0 = _mm512_setzero_si512(), s1 = _mm512_setzero_si512(), s2 = _mm512_setzero_si512();
    int m = 0;
    for (; m + 3 < chunks; m += 3) {
      AddProducts(s0, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixel + 8 * m)), weights + 8 * m);
      AddProducts(s1, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixel + 8 * m + 8)), weights + 8 * m + 8);
      AddProducts(s2, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixel + 8 * m + 16)), weights + 8 * m + 16);
    }
    // One to three chunks left, the last of them masked; m is still a multiple of 3.
    const int last = chunks - 1;
    if (m < last) AddProducts(s0, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixel + 8 * m)), weights + 8 * m);
    if (m + 1 < last)
      AddProducts(s1, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixel + 8 * m + 8)), weights + 8 * m + 8);
    const __m128i tail = _mm_maskz_loadu_epi8(lastMask, pixel + 8 * last);
    if (last == m)
      AddProducts(s0, tail, weights + 8 * last);
    else if (last == m + 1)
      AddProducts(s1, tail, weights + 8 * last);
    else
      AddProducts(s2, tail, weights + 8 * last);

    __m512i sums;
    if constexpr (Channels == 3)
      sums = ChannelSums3(s0, s1, s2);
    else
      sums = ChannelSums4(s0, s1, s2);
    // The low 32 bits of lanes 0-3, read as signed (a kernel's negative lobes) and clamped
    // to 0..65535 by the pack.
    const __m128i low = _mm256_castsi256_si128(_mm512_cvtepi64_epi32(sums));
    const __m128i values = _mm_packus_epi32(low, limit);
    // Four values are stored; with three channels the fourth lands on the next
    // entry's first value, which that entry overwrites. The row's last entry stores
    // its own values only.
    if (Channels == 4 || i + 1 < count)
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), values);
    else
      _mm_mask_storeu_epi16(out, 0x7, values);
  }
}

VANTREL_AVX512 void ColumnSums(const uint16_t* const* rows, const float* weights, int taps, uint32_t* sums,
                               size_t n) {
  const __m512d bias = _mm512_set1_pd(0x1.8p52);
  size_t k = 0;
  for (; k + 8 <= n; k += 8) {
    __m512i sum = _mm512_setzero_si512();
    for (int r = 0; r < taps; ++r) {
      const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[r] + k));
      const __m512d product = _mm512_mul_pd(_mm512_cvtepi32_pd(_mm256_cvtepu16_epi32(values)),
                                            _mm512_set1_pd(static_cast<double>(weights[r])));
      sum = _mm512_add_epi64(sum, _mm512_castpd_si512(_mm512_add_pd(product, bias)));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + k), _mm512_cvtepi64_epi32(sum));
  }
  // The last values one by one, as the scalar pass adds them.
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

// FilterEntries over 16-bit values: eight values (16 bytes) per chunk.
VANTREL_AVX512 inline __attribute__((always_inline)) void AddValues(__m512i& sum, __m128i values,
                                                                    const double* weights) {
  const __m512d product = _mm512_mul_pd(_mm512_cvtepi32_pd(_mm256_cvtepu16_epi32(values)), _mm512_load_pd(weights));
  sum = _mm512_add_epi64(sum, _mm512_castpd_si512(_mm512_add_pd(product, _mm512_set1_pd(0x1.8p52))));
}

template <int Channels>
VANTREL_AVX512 void FilterValueEntries(const uint16_t* source, uint16_t* out, const int32_t* firstIndex,
                                       const double* weights, int taps, int count) {
  const int values = taps * Channels;
  const int chunks = (values + 7) / 8;
  const size_t stride = EntryStride(Channels, taps);
  const __mmask8 lastMask = static_cast<__mmask8>(values % 8 == 0 ? 0xFF : (1u << (values % 8)) - 1);
  const __m128i limit = _mm_set1_epi32(65535);
  for (int i = 0; i < count; ++i, out += Channels, weights += stride) {
    const uint16_t* pixel = source + static_cast<size_t>(firstIndex[i]) * Channels;
    __m512i s[3] = {_mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512()};
    const int last = chunks - 1;
    for (int m = 0; m < last; ++m)
      AddValues(s[m % 3], _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel + 8 * m)), weights + 8 * m);
    AddValues(s[last % 3], _mm_maskz_loadu_epi16(lastMask, pixel + 8 * last), weights + 8 * last);
    __m512i sums;
    if constexpr (Channels == 3)
      sums = ChannelSums3(s[0], s[1], s[2]);
    else
      sums = ChannelSums4(s[0], s[1], s[2]);
    const __m128i result = _mm_packus_epi32(_mm256_castsi256_si128(_mm512_cvtepi64_epi32(sums)), limit);
    if (Channels == 4 || i + 1 < count)
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), result);
    else
      _mm_mask_storeu_epi16(out, 0x7, result);
  }
}

// Eight taps' bytes, zero-extended to words, go to four 128-bit lanes of two pixels each:
// word w of lane l is channel w / 2 of pixel 2l + w % 2 (r0 r1 g0 g1 b0 b1 a0 a1), so a
// multiply-add with the paired weights leaves each lane's four channel sums.
template <int Channels>
VANTREL_AVX512 __m512i PairPermutation() {
  alignas(64) int16_t words[32];
  for (int l = 0; l < 4; ++l)
    for (int w = 0; w < 8; ++w) {
      // Channel 3 of three-channel pixels reads a neighbour's byte, which weight 0 drops.
      words[8 * l + w] = static_cast<int16_t>((2 * l + w % 2) * Channels + w / 2);
    }
  return _mm512_load_si512(words);
}

template <int Channels>
VANTREL_AVX512 void FixedEntries(const uint8_t* source, uint16_t* out, const int32_t* firstIndex,
                                 const TPairedWeights& weights, int taps, int bits, int count) {
  const __m512i permutation = PairPermutation<Channels>();
  const __m128i scale = _mm_set1_epi32(257);
  const __m128i half = _mm_set1_epi32(1 << (bits - 1));
  const __m128i shift = _mm_cvtsi32_si128(bits);
  const int groups = weights.Groups();
  const int lastBytes = (taps - 8 * (groups - 1)) * Channels;
  const __mmask32 lastMask = lastBytes >= 32 ? ~__mmask32{0} : static_cast<__mmask32>((1u << lastBytes) - 1);
  const __mmask32 fullMask = Channels == 4 ? ~__mmask32{0} : static_cast<__mmask32>((1u << 24) - 1);
  for (int i = 0; i < count; ++i, out += Channels) {
    const uint8_t* pixel = source + static_cast<size_t>(firstIndex[i]) * Channels;
    const int16_t* w = weights.Entry(i);
    __m512i sum = _mm512_setzero_si512();
    for (int g = 0; g < groups; ++g, pixel += 8 * Channels, w += 32) {
      const __m256i bytes = _mm256_maskz_loadu_epi8(g + 1 < groups ? fullMask : lastMask, pixel);
      const __m512i values = _mm512_permutexvar_epi16(permutation, _mm512_cvtepu8_epi16(bytes));
      sum = _mm512_add_epi32(sum, _mm512_madd_epi16(values, _mm512_load_si512(w)));
    }
    const __m256i half256 = _mm256_add_epi32(_mm512_castsi512_si256(sum), _mm512_extracti64x4_epi64(sum, 1));
    __m128i total = _mm_add_epi32(_mm256_castsi256_si128(half256), _mm256_extracti128_si256(half256, 1));
    total = _mm_sra_epi32(_mm_add_epi32(_mm_mullo_epi32(total, scale), half), shift);
    _mm_mask_storeu_epi16(out, Channels == 4 ? 0xF : 0x7, _mm_packus_epi32(total, total));
  }
}

}  // namespace

void FilterRowFixedAvx512(int channels, const uint8_t* source, uint16_t* out, const int32_t* firstIndex,
                          const TPairedWeights& weights, int taps, int bits, int count) {
  if (channels == 4)
    FixedEntries<4>(source, out, firstIndex, weights, taps, bits, count);
  else
    FixedEntries<3>(source, out, firstIndex, weights, taps, bits, count);
}

void FilterRow16Avx512(int channels, const uint16_t* source, uint16_t* out, const int32_t* firstIndex,
                       const TRowWeightsAvx512& weights, int taps, int count) {
  if (channels == 4)
    FilterValueEntries<4>(source, out, firstIndex, weights.Data(), taps, count);
  else
    FilterValueEntries<3>(source, out, firstIndex, weights.Data(), taps, count);
}

void FilterColumnsAvx512(const uint16_t* const* rows, const float* weights, int taps, uint32_t* sums, size_t n) {
  ColumnSums(rows, weights, taps, sums, n);
}

TRowWeightsAvx512::TRowWeightsAvx512(int channels, const double* byteWeights, int taps, int count) {
  const size_t stride = EntryStride(channels, taps);
  size_t size = 0;
  if (__builtin_mul_overflow(stride, static_cast<size_t>(count), &size) || __builtin_add_overflow(size, 8, &size))
    throw std::bad_alloc();
  Values_.assign(size, 0.0);
  // Vectors on cache lines: each load then touches one line.
  Offset_ = (64 - reinterpret_cast<uintptr_t>(Values_.data()) % 64) % 64 / sizeof(double);
  for (int i = 0; i < count; ++i) {
    double* entry = Values_.data() + Offset_ + static_cast<size_t>(i) * stride;
    for (int j = 0; j < taps; ++j)
      for (int k = 0; k < channels; ++k) entry[j * channels + k] = byteWeights[static_cast<size_t>(i) * taps + j];
  }
}

bool RowFilterAvx512Enabled() {
  return UseAvx512.load(std::memory_order_relaxed) && RowFilterAvx2Enabled();
}

void SetRowFilterAvx512(bool enabled) {
  UseAvx512.store(enabled && CpuHasAvx512());
}

void FilterRowAvx512(int channels, const uint8_t* source, uint16_t* out, const int32_t* firstIndex,
                     const TRowWeightsAvx512& weights, int taps, int count) {
  if (channels == 4)
    FilterEntries<4>(source, out, firstIndex, weights.Data(), taps, count);
  else
    FilterEntries<3>(source, out, firstIndex, weights.Data(), taps, count);
}

}  // namespace vantrel
