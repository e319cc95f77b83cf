#include "resampling/SeparableResampler.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <bit>
#include <exception>
#include <cstring>
#include <thread>
#include <type_traits>
#include <new>
#include <optional>
#include <system_error>
#include <vector>

#include "resampling/ImageCanvas.h"
#include "resampling/PairedWeights.h"
#include "platform/Exception.h"
#include "resampling/RasterImage.h"
#include "resampling/RowSource.h"
#include "resampling/RowFilterAvx2.h"
#include "resampling/RowFilterAvx512.h"

namespace vantrel {

namespace {

// Rounds a product 0 <= x < 2^31 to the nearest integer, halves to even: adding
// 1.5 * 2^52 under round-to-nearest (the default, never changed by this program)
// leaves the rounded integer in the low 32 bits of the sum, whose bits of the bias
// are all zero there. The product itself is exact: 16 bits times a 24-bit mantissa.
constexpr double RoundingBias = 0x1.8p52;
inline uint32_t RoundProduct(double x) {
  return static_cast<uint32_t>(std::bit_cast<uint64_t>(x + RoundingBias));
}

// Where every product added is >= 0 (weights never negative), a running sum capped at
// 65535 after each addition ends where the uncapped sum capped once ends. A kernel with
// negative lobes adds negative products, whose rounded values the bias leaves in two's
// complement: the low 32 bits of the sum, read as signed, are clamped to 0..65535.
inline uint16_t Saturate(uint32_t sum) {
  const auto value = static_cast<int32_t>(sum);
  return static_cast<uint16_t>(value <= 0 ? 0 : (value < 65535 ? value : 65535));
}

// A fixed-point sum of bytes times weights of `bits` fraction bits as a 16-bit value: times
// 257, rounded to nearest, clamped to 0..65535. TTapTable::FractionBits keeps the product in
// 32 bits.
inline uint16_t FixedToValue(int32_t sum, int bits) {
  const int32_t value = (sum * 257 + (int32_t{1} << (bits - 1))) >> bits;
  return static_cast<uint16_t>(value <= 0 ? 0 : (value < 65535 ? value : 65535));
}

// Channel k of an 8-bit pixel as a 16-bit value; a source without alpha reads 65535.
template <int SourceChannels>
inline uint8_t ByteAt(const uint8_t* pixel, int k) {
  return k < SourceChannels ? pixel[k] : uint8_t{255};
}
// The product of a channel v * 257 and a float weight w is formed as v * (257 * w):
// 257 * w needs 33 bits and v * (257 * w) 41, so both are exact in double and equal
// to (v * 257) * w, with one multiplication per channel instead of two.
inline double ByteWeight(float weight) {
  return 257.0 * weight;
}

std::atomic<int> ThreadLimit{0};  // 0: as many as the machine has cores, at most MaxThreads

constexpr int MaxThreads = 8;
// Below this many source samples a second thread costs more than it saves.
constexpr int64_t SamplesPerBand = int64_t{2} << 20;

template <int SourceChannels>
int BandCount(int sourceWidth, int sourceHeight, const TTapTable& vertical, int width) {
  int limit = ThreadLimit.load(std::memory_order_relaxed);
  if (limit <= 0) limit = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, MaxThreads);
  const int64_t work = int64_t{sourceWidth} * sourceHeight * SourceChannels + int64_t{width} * vertical.Count();
  const int64_t byWork = work / SamplesPerBand;
  // Each band filters up to one window of rows again at its start; keep bands tall.
  const int64_t byRows = vertical.Count() / std::max(16, 4 * vertical.TapCount);
  return static_cast<int>(std::clamp<int64_t>(std::min(byWork, byRows), 1, limit));
}

size_t CheckedProduct(size_t a, size_t b) {
  size_t result = 0;
  if (__builtin_mul_overflow(a, b, &result)) throw std::bad_alloc();
  return result;
}

// Horizontal pass of entries [begin, end) of one source row into a 16-bit window
// row of WorkChannels per pixel.
template <int SourceChannels, int WorkChannels>
void FilterRow(const uint8_t* source, uint16_t* out, const TTapTable& table, const uint32_t* middleProducts, int begin,
               int end) {
  const int taps = table.TapCount;
  const int32_t* firstIndex = table.FirstIndex.data();
  const float* weights = table.WeightData.data() + static_cast<size_t>(begin) * taps;
  out += static_cast<size_t>(begin) * WorkChannels;
  switch (table.Kind) {
    case TTapTableKind::Copy:
    case TTapTableKind::SinglePixel:
    case TTapTableKind::Pick:
      // One tap of weight 1: the product is the channel itself.
      for (int i = begin; i < end; ++i, out += WorkChannels) {
        const uint8_t* p = source + static_cast<size_t>(firstIndex[i]) * SourceChannels;
        for (int k = 0; k < WorkChannels; ++k) out[k] = ByteToChannel(ByteAt<SourceChannels>(p, k));
      }
      break;
    case TTapTableKind::Enlarge:
      for (int i = begin; i < end; ++i, out += WorkChannels, weights += 2) {
        const uint8_t* p = source + static_cast<size_t>(firstIndex[i]) * SourceChannels;
        const double w0 = ByteWeight(weights[0]), w1 = ByteWeight(weights[1]);
        for (int k = 0; k < WorkChannels; ++k)
          out[k] = Saturate(RoundProduct(ByteAt<SourceChannels>(p, k) * w0) +
                            RoundProduct(ByteAt<SourceChannels>(p + SourceChannels, k) * w1));
      }
      break;
    case TTapTableKind::Kernel:
      if (const int bits = table.FractionBits; bits > 0) {
        // Fixed point: whole-number products and sums, the same in the SIMD passes.
        const int16_t* fixed = table.FixedWeights(begin);
        for (int i = begin; i < end; ++i, out += WorkChannels, fixed += taps) {
          const uint8_t* p = source + static_cast<size_t>(firstIndex[i]) * SourceChannels;
          int32_t sum[WorkChannels] = {};
          for (int j = 0; j < taps; ++j, p += SourceChannels)
            for (int k = 0; k < WorkChannels; ++k) sum[k] += ByteAt<SourceChannels>(p, k) * int32_t{fixed[j]};
          for (int k = 0; k < WorkChannels; ++k) out[k] = FixedToValue(sum[k], bits);
        }
        break;
      }
      for (int i = begin; i < end; ++i, out += WorkChannels, weights += taps) {
        const uint8_t* p = source + static_cast<size_t>(firstIndex[i]) * SourceChannels;
        uint32_t sum[WorkChannels] = {};
        for (int j = 0; j < taps; ++j, p += SourceChannels) {
          const double w = ByteWeight(weights[j]);
          for (int k = 0; k < WorkChannels; ++k) sum[k] += RoundProduct(ByteAt<SourceChannels>(p, k) * w);
        }
        for (int k = 0; k < WorkChannels; ++k) out[k] = Saturate(sum[k]);
      }
      break;
    case TTapTableKind::Shrink:
      // The taps between the first and the last share the weight 1/F, so their
      // rounded products come from a table indexed by the source byte.
      for (int i = begin; i < end; ++i, out += WorkChannels, weights += taps) {
        const uint8_t* p = source + static_cast<size_t>(firstIndex[i]) * SourceChannels;
        const double first = ByteWeight(weights[0]), last = ByteWeight(weights[taps - 1]);
        uint32_t sum[WorkChannels];
        for (int k = 0; k < WorkChannels; ++k) sum[k] = RoundProduct(ByteAt<SourceChannels>(p, k) * first);
        const uint8_t* q = p + SourceChannels;
        for (int j = 1; j < taps - 1; ++j, q += SourceChannels)
          for (int k = 0; k < WorkChannels; ++k) sum[k] += middleProducts[ByteAt<SourceChannels>(q, k)];
        for (int k = 0; k < WorkChannels; ++k)
          out[k] = Saturate(sum[k] + RoundProduct(ByteAt<SourceChannels>(q, k) * last));
      }
      break;
  }
}

// The horizontal pass over a row already in 16-bit values of `Channels` per pixel (samples
// in linear light or weighted by alpha): the same sums as FilterRow, whose products
// v * (257 * w) equal (v * 257) * w exactly, so a row of plain values v * 257 gives FilterRow's
// result whatever the table.
template <int Channels>
void FilterRow16(const uint16_t* source, uint16_t* out, const TTapTable& table, int begin, int end) {
  const int taps = table.TapCount;
  const int32_t* firstIndex = table.FirstIndex.data();
  const float* weights = table.WeightData.data() + static_cast<size_t>(begin) * taps;
  out += static_cast<size_t>(begin) * Channels;
  for (int i = begin; i < end; ++i, out += Channels, weights += taps) {
    const uint16_t* p = source + static_cast<size_t>(firstIndex[i]) * Channels;
    uint32_t sum[Channels] = {};
    for (int j = 0; j < taps; ++j, p += Channels) {
      const double w = weights[j];
      for (int k = 0; k < Channels; ++k) sum[k] += RoundProduct(p[k] * w);
    }
    for (int k = 0; k < Channels; ++k) out[k] = Saturate(sum[k]);
  }
}

// The sRGB curve between stored bytes and 16-bit linear light, as tables built once.
struct TLinearLight {
  uint16_t ToLinear[256];
  uint8_t FromLinear[65536];
  TLinearLight() {
    for (int v = 0; v < 256; ++v) {
      const double c = v / 255.0;
      const double linear = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
      ToLinear[v] = static_cast<uint16_t>(std::lround(linear * 65535));
    }
    for (int x = 0; x < 65536; ++x) {
      const double linear = x / 65535.0;
      const double c = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
      FromLinear[x] = static_cast<uint8_t>(std::clamp<long>(std::lround(c * 255), 0, 255));
    }
  }
};
const TLinearLight& LinearLightTables() {
  static const TLinearLight tables;
  return tables;
}

// The 16-bit samples of one source row for FilterRow16: colours in linear light and/or
// multiplied by their alpha (rounded), alpha as alpha * 257, 65535 for a source without.
template <int SourceChannels, int WorkChannels>
void PrepareRow(const uint8_t* source, uint16_t* out, int width, bool premultiply, const uint16_t* toLinear) {
  if constexpr (SourceChannels == 4 && WorkChannels == 4) {
    // Weighted by alpha without linear light, the common case: straight arithmetic on whole
    // pixels, which the compiler runs on vectors.
    if (premultiply && !toLinear) {
      for (int i = 0; i < width; ++i) {
        const uint32_t alpha = source[4 * i + 3];
        for (int k = 0; k < 3; ++k) out[4 * i + k] = static_cast<uint16_t>((source[4 * i + k] * 257u * alpha + 127u) / 255u);
        out[4 * i + 3] = static_cast<uint16_t>(alpha * 257u);
      }
      return;
    }
  }
  for (int i = 0; i < width; ++i, source += SourceChannels, out += WorkChannels) {
    const uint8_t alpha = SourceChannels == 4 ? source[3] : uint8_t{255};
    for (int k = 0; k < 3; ++k) {
      const uint32_t value = toLinear ? toLinear[source[k]] : ByteToChannel(source[k]);
      out[k] = static_cast<uint16_t>(premultiply ? (value * alpha + 127) / 255 : value);
    }
    if constexpr (WorkChannels == 4) out[3] = ByteToChannel(alpha);
  }
}

// Whole pixels ANDed together (a loop the compiler runs on vectors): alpha, the high byte
// of each little-endian word, stays 255 only when every pixel is opaque.
bool RowIsOpaque(const uint8_t* row, int width) {
  static_assert(std::endian::native == std::endian::little);
  uint32_t all = 0xFFFFFFFF;
  for (int i = 0; i < width; ++i) {
    uint32_t pixel;
    std::memcpy(&pixel, row + 4 * static_cast<size_t>(i), sizeof pixel);
    all &= pixel;
  }
  return (all >> 24) == 0xFF;
}

// Vertical pass: sums[k] = sum over window rows r of round(rows[r][k] * weights[r]).
void FilterColumns(uint16_t* const* rows, const float* weights, int taps, uint32_t* sums, size_t n) {
  {
    const uint16_t* row = rows[0];
    const double w = weights[0];
    for (size_t k = 0; k < n; ++k) sums[k] = RoundProduct(row[k] * w);
  }
  for (int r = 1; r < taps; ++r) {
    const uint16_t* row = rows[r];
    const double w = weights[r];
    for (size_t k = 0; k < n; ++k) sums[k] += RoundProduct(row[k] * w);
  }
}

// The source rows of a resample from an image in memory: any row, in any order.
struct TImageRows {
  const TRasterImage& Image;
  int Width() const { return Image.Width(); }
  int Height() const { return Image.Height(); }
  const uint8_t* Row(int y) const { return Image.Row(y); }
};

// The source rows of a resample pulled from a row source: the engine asks for rows in
// rising order, and the rows it skips are taken and dropped on the way.
struct TPulledRows {
  TRowSource& Source;
  int Taken = 0;
  int Width() const { return Source.Width(); }
  int Height() const { return Source.Height(); }
  const uint8_t* Row(int y) {
    if (y < Taken) throw Exception("Rows of a row source requested out of order");
    for (; Taken < y; ++Taken) Source.NextRow();
    ++Taken;
    return Source.NextRow();
  }
};

// Rows is TImageRows, whose rows can be read by several bands at once, or TPulledRows,
// read by one band from top to bottom.
template <int SourceChannels, int WorkChannels, typename Rows>
void Resample(Rows& source, TFPImageCanvas& canvas, int x, int y, const TTapTable& horizontal,
              const TTapTable& vertical, const TResampleMode& mode) {
  constexpr bool RandomAccess = std::is_same_v<Rows, TImageRows>;
  const int width = horizontal.Count();
  const int height = vertical.Count();
  const int taps = vertical.TapCount;
  const size_t rowValues = CheckedProduct(static_cast<size_t>(width), WorkChannels);
  const bool direct = canvas.WritesDirectly(x, y, width, height);
  TRasterImage& target = canvas.Image();

  // Both axes copied into an image of the same layout: the rows themselves.
  if (direct && SourceChannels == WorkChannels && horizontal.Kind == TTapTableKind::Copy &&
      vertical.Kind == TTapTableKind::Copy) {
    for (int dy = 0; dy < height; ++dy)
      std::memcpy(target.Row(y + dy) + static_cast<size_t>(x) * WorkChannels, source.Row(dy), rowValues);
    return;
  }

  // The SIMD pass takes the blending entries of a source and target of the same
  // layout. The AVX-512 pass masks its loads and stores to each entry, so it runs
  // to the row's end. With three channels the AVX2 passes read up to three bytes beyond
  // an entry's pixels and store one value beyond each entry, so they stop before the
  // entries that reach the last source pixel and the scalar pass finishes the row.
  int simdEnd = 0;
  std::vector<double> byteWeights;
  std::optional<TRowWeightsAvx512> spreadWeights;
  const bool avx512 = RowFilterAvx512Enabled();
  const bool avx2 = RowFilterAvx2Enabled();
  std::optional<TPairedWeights> pairedWeights;
  const bool fixedKernel = horizontal.Kind == TTapTableKind::Kernel && horizontal.FractionBits > 0;
  if (SourceChannels == WorkChannels && (avx512 || avx2) && fixedKernel) {
    pairedWeights.emplace(horizontal, SourceChannels);
    simdEnd = width;
    // The AVX2 pass reads whole steps of four taps, and two bytes beyond with three channels.
    if (!avx512) {
      const int64_t reach = 4 * ((int64_t{horizontal.TapCount} + 3) / 4);
      const int64_t rowBytes = int64_t{source.Width()} * SourceChannels;
      while (simdEnd > 0 &&
             (horizontal.FirstIndex[simdEnd - 1] + reach) * SourceChannels + (SourceChannels == 3 ? 2 : 0) > rowBytes)
        --simdEnd;
    }
  } else if (SourceChannels == WorkChannels && (avx512 || avx2) &&
      (horizontal.Kind == TTapTableKind::Shrink || horizontal.Kind == TTapTableKind::Enlarge ||
       horizontal.Kind == TTapTableKind::Kernel)) {
    byteWeights.resize(horizontal.WeightData.size());
    std::transform(horizontal.WeightData.begin(), horizontal.WeightData.end(), byteWeights.begin(), ByteWeight);
    // One weight per source byte: the AVX-512 pass, and the AVX2 pass for three channels
    // and four taps or more (a shrink by 4 or more), where a pixel per vector would leave
    // a quarter of the lanes idle; with fewer taps adding up its lanes costs more.
    if (avx512 || (SourceChannels == 3 && horizontal.TapCount >= 4)) {
      spreadWeights.emplace(SourceChannels, byteWeights.data(), horizontal.TapCount, width);
      byteWeights = {};  // only the input of that table; those passes never read it
    }
    simdEnd = width;
    if (SourceChannels == 3 && !avx512) {
      simdEnd = width - 1;
      while (simdEnd > 0 && horizontal.FirstIndex[simdEnd - 1] + horizontal.TapCount >= source.Width()) --simdEnd;
    }
  }

  uint32_t middleProducts[256] = {};
  if (horizontal.Kind == TTapTableKind::Shrink)
    for (int v = 0; v < 256; ++v) middleProducts[v] = RoundProduct(v * ByteWeight(horizontal.MiddleWeight));

  // Alpha weighting needs alpha on both sides; linear light touches every row.
  const bool premultiply = mode.AlphaWeighted && SourceChannels == 4 && WorkChannels == 4;
  const uint16_t* toLinear = mode.LinearLight ? LinearLightTables().ToLinear : nullptr;
  const uint8_t* fromLinear = mode.LinearLight ? LinearLightTables().FromLinear : nullptr;
  const bool prepared = premultiply || toLinear;
  // The kernels written as real filters give each value rounded to the nearest byte; the
  // area average and its blend keep the high byte.
  const bool rounded = horizontal.Kind == TTapTableKind::Kernel || vertical.Kind == TTapTableKind::Kernel;
  const bool general = prepared || rounded;
  const size_t sourceValues = CheckedProduct(static_cast<size_t>(source.Width()), WorkChannels);

  // The weights of the AVX-512 pass over prepared rows: the plain weights, one per value.
  std::optional<TRowWeightsAvx512> valueWeights;
  if (prepared && avx512) {
    const std::vector<double> plain(horizontal.WeightData.begin(), horizontal.WeightData.end());
    valueWeights.emplace(WorkChannels, plain.data(), horizontal.TapCount, width);
  }

  // Destination rows [begin, end): each band has its own window, started afresh at
  // its first row. A destination row depends only on the source rows of its entry,
  // never on what the window held before, so bands give the same bytes as one pass.
  auto resampleBand = [&](int begin, int end) {
    // The window: `taps` filtered rows, addressed through pointers so that shifting
    // it moves pointers, not pixels.
    std::vector<uint16_t> windowStorage(CheckedProduct(rowValues, static_cast<size_t>(taps)));
    std::vector<uint16_t*> window(static_cast<size_t>(taps));
    for (int r = 0; r < taps; ++r) window[r] = windowStorage.data() + static_cast<size_t>(r) * rowValues;
    std::vector<uint32_t> sums(rowValues);
    std::vector<uint16_t> values(direct && !general ? 0 : rowValues);
    // Per window row: whether its source row was free of transparency (it then holds
    // plain values, and the destination row needs no division by alpha).
    std::vector<uint8_t> opaque(static_cast<size_t>(taps), 1);
    std::vector<uint16_t> samples(prepared ? sourceValues : 0);

    int previousFirst = 0;
    for (int dy = begin; dy < end; ++dy) {
      const int first = vertical.FirstIndex[dy];
      int fresh = taps;
      if (dy > begin) {
        const int shift = first - previousFirst;
        if (shift >= 0 && shift < taps) {
          std::rotate(window.begin(), window.begin() + shift, window.end());
          std::rotate(opaque.begin(), opaque.begin() + shift, opaque.end());
          fresh = shift;
        }
      }
      for (int r = taps - fresh; r < taps; ++r) {
        const uint8_t* row = source.Row(first + r);
        if (prepared) {
          opaque[r] = !premultiply || RowIsOpaque(row, source.Width());
          if (toLinear || !opaque[r]) {
            PrepareRow<SourceChannels, WorkChannels>(row, samples.data(), source.Width(), premultiply && !opaque[r],
                                                     toLinear);
            if (valueWeights)
              FilterRow16Avx512(WorkChannels, samples.data(), window[r], horizontal.FirstIndex.data(), *valueWeights,
                                horizontal.TapCount, width);
            else
              FilterRow16<WorkChannels>(samples.data(), window[r], horizontal, 0, width);
            continue;
          }
        }
        if (pairedWeights && avx512)
          FilterRowFixedAvx512(SourceChannels, row, window[r], horizontal.FirstIndex.data(), *pairedWeights,
                               horizontal.TapCount, horizontal.FractionBits, simdEnd);
        else if (pairedWeights)
          FilterRowFixedAvx2(SourceChannels, row, window[r], horizontal.FirstIndex.data(), *pairedWeights,
                             horizontal.TapCount, horizontal.FractionBits, simdEnd);
        else if (spreadWeights && avx512)
          FilterRowAvx512(SourceChannels, row, window[r], horizontal.FirstIndex.data(), *spreadWeights,
                          horizontal.TapCount, simdEnd);
        else if (spreadWeights)
          FilterRowAvx2Rgb(row, window[r], horizontal.FirstIndex.data(), spreadWeights->Data(), horizontal.TapCount,
                           simdEnd);
        else if (simdEnd > 0)
          FilterRowAvx2(SourceChannels, row, window[r], horizontal.FirstIndex.data(), byteWeights.data(),
                        horizontal.TapCount, simdEnd);
        FilterRow<SourceChannels, WorkChannels>(row, window[r], horizontal, middleProducts, simdEnd, width);
      }
      previousFirst = first;

      const bool oneRow = vertical.Kind == TTapTableKind::Copy || vertical.Kind == TTapTableKind::SinglePixel ||
                          vertical.Kind == TTapTableKind::Pick;
      // One row of weight 1 passes the horizontal result through.
      if (!oneRow) {
        if (avx512)
          FilterColumnsAvx512(window.data(), vertical.Weights(dy), taps, sums.data(), rowValues);
        else if (avx2)
          FilterColumnsAvx2(window.data(), vertical.Weights(dy), taps, sums.data(), rowValues);
        else
          FilterColumns(window.data(), vertical.Weights(dy), taps, sums.data(), rowValues);
      }
      if (general) {
        uint16_t* out = values.data();
        if (oneRow)
          std::copy_n(window[0], rowValues, out);
        else
          for (size_t k = 0; k < rowValues; ++k) out[k] = Saturate(sums[k]);
        const bool divide = premultiply && !std::all_of(opaque.begin(), opaque.end(), [](uint8_t o) { return o != 0; });
        if (divide)
          for (size_t k = 0; k < rowValues; k += 4) {
            // round(colour * 65535 / alpha): colour times 65535 / alpha in double is within far
            // less than 1 / (2 * alpha), the least distance of any other such fraction to a
            // half, of the exact quotient, so it rounds as that does; one division per pixel.
            const uint32_t alpha = out[k + 3];
            const double scale = alpha == 0 ? 0.0 : 65535.0 / alpha;
            for (int c = 0; c < 3; ++c)
              out[k + c] = static_cast<uint16_t>(std::min(65535.0, std::floor(out[k + c] * scale + 0.5)));
          }
        // Colours come back to bytes rounded where they were changed (divided, in linear light,
        // or by a kernel); plain values keep the engine's high byte.
        const auto nearestByte = [](uint16_t value) {
          return static_cast<uint8_t>((uint32_t{value} * 255 + 32767) / 65535);
        };
        const auto colourByte = [&](uint16_t value) -> uint8_t {
          if (fromLinear) return fromLinear[value];
          if (divide || rounded) return nearestByte(value);
          return ChannelToByte(value);
        };
        const auto alphaByte = [&](uint16_t value) -> uint8_t {
          return rounded ? nearestByte(value) : ChannelToByte(value);
        };
        if (direct) {
          uint8_t* bytes = target.Row(y + dy) + static_cast<size_t>(x) * WorkChannels;
          for (size_t k = 0; k < rowValues; k += WorkChannels) {
            for (int c = 0; c < 3; ++c) bytes[k + c] = colourByte(out[k + c]);
            if constexpr (WorkChannels == 4) bytes[k + 3] = alphaByte(out[k + 3]);
          }
        } else {
          for (int dx = 0; dx < width; ++dx, out += WorkChannels)
            canvas.DrawPixel(x + dx, y + dy,
                             {ByteToChannel(colourByte(out[0])), ByteToChannel(colourByte(out[1])),
                              ByteToChannel(colourByte(out[2])),
                              WorkChannels == 4 ? ByteToChannel(alphaByte(out[3])) : uint16_t{65535}});
        }
      } else if (direct) {
        uint8_t* out = target.Row(y + dy) + static_cast<size_t>(x) * WorkChannels;
        if (oneRow)
          for (size_t k = 0; k < rowValues; ++k) out[k] = ChannelToByte(window[0][k]);
        else
          for (size_t k = 0; k < rowValues; ++k) out[k] = ChannelToByte(Saturate(sums[k]));
      } else {
        // Through the canvas, which applies origin and clipping and drops what falls outside.
        uint16_t* out = values.data();
        if (oneRow)
          std::copy_n(window[0], rowValues, out);
        else
          for (size_t k = 0; k < rowValues; ++k) out[k] = Saturate(sums[k]);
        for (int dx = 0; dx < width; ++dx, out += WorkChannels)
          canvas.DrawPixel(x + dx, y + dy, {out[0], out[1], out[2], WorkChannels == 4 ? out[3] : uint16_t{65535}});
      }
    }
  };

  // Rows written straight into the target are independent, so large images are
  // split into bands on several threads; writes through the canvas stay on this one,
  // and so do rows pulled from a source, which come one after the other.
  const int bands =
      direct && RandomAccess ? BandCount<SourceChannels>(source.Width(), source.Height(), vertical, width) : 1;
  if (bands <= 1) {
    resampleBand(0, height);
    return;
  }
  std::vector<std::exception_ptr> failures(static_cast<size_t>(bands));
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(bands - 1));
  auto runBand = [&](int band) {
    try {
      resampleBand(static_cast<int>(int64_t{height} * band / bands),
                   static_cast<int>(int64_t{height} * (band + 1) / bands));
    } catch (...) {
      failures[static_cast<size_t>(band)] = std::current_exception();
    }
  };
  // Threads only speed the work up: when the system refuses one, the bands left run
  // here. An escaping error would abandon the threads already running (terminate).
  int started = 1;
  try {
    for (; started < bands; ++started) threads.emplace_back(runBand, started);
  } catch (const std::system_error&) {
  } catch (const std::bad_alloc&) {
  }
  runBand(0);
  for (int band = started; band < bands; ++band) runBand(band);
  for (std::thread& thread : threads) thread.join();
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}

}  // namespace

void SetResampleThreadLimit(int threads) { ThreadLimit.store(std::max(threads, 0)); }

int ResampleThreadLimit() { return ThreadLimit.load(); }

namespace {
template <typename Rows>
void ResampleRows(Rows& source, bool sourceAlpha, TFPImageCanvas& canvas, int x, int y, const TTapTable& horizontal,
                  const TTapTable& vertical, const TResampleMode& mode) {
  // Work with as many channels as the target stores: alpha is filtered only when it is written.
  const bool targetAlpha = canvas.Image().HasAlpha();
  if (sourceAlpha && targetAlpha)
    Resample<4, 4>(source, canvas, x, y, horizontal, vertical, mode);
  else if (sourceAlpha)
    Resample<4, 3>(source, canvas, x, y, horizontal, vertical, mode);
  else if (targetAlpha)
    Resample<3, 4>(source, canvas, x, y, horizontal, vertical, mode);
  else
    Resample<3, 3>(source, canvas, x, y, horizontal, vertical, mode);
}
}  // namespace

void ResampleSeparable(const TRasterImage& source, TFPImageCanvas& canvas, int x, int y, const TTapTable& horizontal,
                       const TTapTable& vertical, const TResampleMode& mode) {
  TImageRows rows{source};
  ResampleRows(rows, source.HasAlpha(), canvas, x, y, horizontal, vertical, mode);
}

void ResampleSeparable(TRowSource& source, TFPImageCanvas& canvas, int x, int y, const TTapTable& horizontal,
                       const TTapTable& vertical, const TResampleMode& mode) {
  TPulledRows rows{source};
  ResampleRows(rows, HasAlpha(source.Layout()), canvas, x, y, horizontal, vertical, mode);
  source.FinishAfter(rows.Taken);
}

}  // namespace vantrel
