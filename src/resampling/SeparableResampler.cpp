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

// What every band of one resample reads and never changes: the sizes, the passes chosen for
// the machine and the weights laid out for them, built once and shared by the bands.
template <int SourceChannels, int WorkChannels>
struct TResampleSetup {
  TResampleSetup(int sourceWidth, TFPImageCanvas& canvas, int x, int y, const TTapTable& horizontal,
                 const TTapTable& vertical, const TResampleMode& mode)
      : Canvas(canvas), Target(canvas.Image()), X(x), Y(y), Horizontal(horizontal), Vertical(vertical),
        SourceWidth(sourceWidth) {
    Width = horizontal.Count();
    Height = vertical.Count();
    Taps = vertical.TapCount;
    RowValues = CheckedProduct(static_cast<size_t>(Width), WorkChannels);
    Direct = canvas.WritesDirectly(x, y, Width, Height);
    // Both axes copied into an image of the same layout: the rows themselves.
    CopyRows = Direct && SourceChannels == WorkChannels && horizontal.Kind == TTapTableKind::Copy &&
               vertical.Kind == TTapTableKind::Copy;
    if (CopyRows) return;

    // The SIMD pass takes the blending entries of a source and target of the same
    // layout. The AVX-512 pass masks its loads and stores to each entry, so it runs
    // to the row's end. With three channels the AVX2 passes read up to three bytes beyond
    // an entry's pixels and store one value beyond each entry, so they stop before the
    // entries that reach the last source pixel and the scalar pass finishes the row.
    Avx512 = RowFilterAvx512Enabled();
    Avx2 = RowFilterAvx2Enabled();
    const bool fixedKernel = horizontal.Kind == TTapTableKind::Kernel && horizontal.FractionBits > 0;
    if (SourceChannels == WorkChannels && (Avx512 || Avx2) && fixedKernel) {
      PairedWeights.emplace(horizontal, SourceChannels);
      SimdEnd = Width;
      // The AVX2 pass reads whole steps of four taps, and two bytes beyond with three channels.
      if (!Avx512) {
        const int64_t reach = 4 * ((int64_t{horizontal.TapCount} + 3) / 4);
        const int64_t rowBytes = int64_t{sourceWidth} * SourceChannels;
        while (SimdEnd > 0 &&
               (horizontal.FirstIndex[SimdEnd - 1] + reach) * SourceChannels + (SourceChannels == 3 ? 2 : 0) > rowBytes)
          --SimdEnd;
      }
    } else if (SourceChannels == WorkChannels && (Avx512 || Avx2) &&
               (horizontal.Kind == TTapTableKind::Shrink || horizontal.Kind == TTapTableKind::Enlarge ||
                horizontal.Kind == TTapTableKind::Kernel)) {
      ByteWeights.resize(horizontal.WeightData.size());
      std::transform(horizontal.WeightData.begin(), horizontal.WeightData.end(), ByteWeights.begin(), ByteWeight);
      // One weight per source byte: the AVX-512 pass, and the AVX2 pass for three channels
      // and four taps or more (a shrink by 4 or more), where a pixel per vector would leave
      // a quarter of the lanes idle; with fewer taps adding up its lanes costs more.
      if (Avx512 || (SourceChannels == 3 && horizontal.TapCount >= 4)) {
        SpreadWeights.emplace(SourceChannels, ByteWeights.data(), horizontal.TapCount, Width);
        ByteWeights = {};  // only the input of that table; those passes never read it
      }
      SimdEnd = Width;
      if (SourceChannels == 3 && !Avx512) {
        SimdEnd = Width - 1;
        while (SimdEnd > 0 && horizontal.FirstIndex[SimdEnd - 1] + horizontal.TapCount >= sourceWidth) --SimdEnd;
      }
    }

    if (horizontal.Kind == TTapTableKind::Shrink)
      for (int v = 0; v < 256; ++v) MiddleProducts[v] = RoundProduct(v * ByteWeight(horizontal.MiddleWeight));

    // Alpha weighting needs alpha on both sides; linear light touches every row.
    Premultiply = mode.AlphaWeighted && SourceChannels == 4 && WorkChannels == 4;
    ToLinear = mode.LinearLight ? LinearLightTables().ToLinear : nullptr;
    FromLinear = mode.LinearLight ? LinearLightTables().FromLinear : nullptr;
    Prepared = Premultiply || ToLinear;
    // The kernels written as real filters give each value rounded to the nearest byte; the
    // area average and its blend keep the high byte.
    Rounded = horizontal.Kind == TTapTableKind::Kernel || vertical.Kind == TTapTableKind::Kernel;
    General = Prepared || Rounded;
    SourceValues = CheckedProduct(static_cast<size_t>(sourceWidth), WorkChannels);

    // The weights of the AVX-512 pass over prepared rows: the plain weights, one per value.
    if (Prepared && Avx512) {
      const std::vector<double> plain(horizontal.WeightData.begin(), horizontal.WeightData.end());
      ValueWeights.emplace(WorkChannels, plain.data(), horizontal.TapCount, Width);
    }
  }

  TFPImageCanvas& Canvas;
  TRasterImage& Target;
  const int X, Y;
  const TTapTable& Horizontal;
  const TTapTable& Vertical;
  const int SourceWidth;
  int Width = 0, Height = 0, Taps = 1;
  size_t RowValues = 0, SourceValues = 0;
  bool Direct = false, CopyRows = false;
  bool Avx512 = false, Avx2 = false;
  int SimdEnd = 0;
  std::vector<double> ByteWeights;
  std::optional<TRowWeightsAvx512> SpreadWeights;
  std::optional<TPairedWeights> PairedWeights;
  std::optional<TRowWeightsAvx512> ValueWeights;
  uint32_t MiddleProducts[256] = {};
  bool Premultiply = false, Prepared = false, Rounded = false, General = false;
  const uint16_t* ToLinear = nullptr;
  const uint8_t* FromLinear = nullptr;
};

// Destination rows [begin, end) of a resample, made from source rows pushed to it top to
// bottom: each row goes through the horizontal pass into the window, and each destination row
// is written as soon as the window holds every row it reads. A destination row depends only on
// the source rows of its entry, never on what the window held before, so bands started afresh
// at their first row give the same bytes as one band over all rows.
template <int SourceChannels, int WorkChannels>
class TResampleBand {
 public:
  TResampleBand(const TResampleSetup<SourceChannels, WorkChannels>& setup, int begin, int end)
      : S(setup), FRow(begin), FEnd(end) {
    if (FRow < FEnd) FFirst = S.Vertical.FirstIndex[FRow];
    if (S.CopyRows) return;
    const size_t taps = static_cast<size_t>(S.Taps);
    // The window: `taps` filtered rows, addressed through pointers so that shifting
    // it moves pointers, not pixels.
    FWindowStorage.resize(CheckedProduct(S.RowValues, taps));
    FWindow.resize(taps);
    for (size_t r = 0; r < taps; ++r) FWindow[r] = FWindowStorage.data() + r * S.RowValues;
    FSums.resize(S.RowValues);
    FValues.resize(S.Direct && !S.General ? 0 : S.RowValues);
    // Per window row: whether its source row was free of transparency (it then holds
    // plain values, and the destination row needs no division by alpha).
    FOpaque.assign(taps, 1);
    FSamples.resize(S.Prepared ? S.SourceValues : 0);
  }

  bool Done() const { return FRow >= FEnd; }
  // The source row the band reads next.
  int WantedRow() const { return FFirst + FFilled; }

  // Source row `index`, pushed in rising order; the rows before WantedRow() are dropped.
  void Push(int index, const uint8_t* row) {
    if (Done() || index < WantedRow()) return;
    if (index > WantedRow()) throw Exception("Rows of a resample pushed out of order");
    if (S.CopyRows) {
      std::memcpy(S.Target.Row(S.Y + FRow) + static_cast<size_t>(S.X) * WorkChannels, row, S.RowValues);
      if (++FRow < FEnd) FFirst = S.Vertical.FirstIndex[FRow];
      return;
    }
    FilterInto(FFilled++, row);
    while (FFilled == S.Taps) {
      WriteRow();
      if (++FRow >= FEnd) return;
      const int first = S.Vertical.FirstIndex[FRow];
      const int shift = first - FFirst;
      if (shift < 0) throw Exception("Tap table entries out of order");
      if (shift < S.Taps) {
        std::rotate(FWindow.begin(), FWindow.begin() + shift, FWindow.end());
        std::rotate(FOpaque.begin(), FOpaque.begin() + shift, FOpaque.end());
        FFilled = S.Taps - shift;
      } else {
        FFilled = 0;
      }
      FFirst = first;
    }
  }

 private:
  // The horizontal pass of one source row into window row r.
  void FilterInto(int r, const uint8_t* row) {
    const TTapTable& horizontal = S.Horizontal;
    uint16_t* out = FWindow[r];
    if (S.Prepared) {
      FOpaque[r] = !S.Premultiply || RowIsOpaque(row, S.SourceWidth);
      if (S.ToLinear || !FOpaque[r]) {
        PrepareRow<SourceChannels, WorkChannels>(row, FSamples.data(), S.SourceWidth, S.Premultiply && !FOpaque[r],
                                                 S.ToLinear);
        if (S.ValueWeights)
          FilterRow16Avx512(WorkChannels, FSamples.data(), out, horizontal.FirstIndex.data(), *S.ValueWeights,
                            horizontal.TapCount, S.Width);
        else
          FilterRow16<WorkChannels>(FSamples.data(), out, horizontal, 0, S.Width);
        return;
      }
    }
    if (S.PairedWeights && S.Avx512)
      FilterRowFixedAvx512(SourceChannels, row, out, horizontal.FirstIndex.data(), *S.PairedWeights,
                           horizontal.TapCount, horizontal.FractionBits, S.SimdEnd);
    else if (S.PairedWeights)
      FilterRowFixedAvx2(SourceChannels, row, out, horizontal.FirstIndex.data(), *S.PairedWeights,
                         horizontal.TapCount, horizontal.FractionBits, S.SimdEnd);
    else if (S.SpreadWeights && S.Avx512)
      FilterRowAvx512(SourceChannels, row, out, horizontal.FirstIndex.data(), *S.SpreadWeights, horizontal.TapCount,
                      S.SimdEnd);
    else if (S.SpreadWeights)
      FilterRowAvx2Rgb(row, out, horizontal.FirstIndex.data(), S.SpreadWeights->Data(), horizontal.TapCount,
                       S.SimdEnd);
    else if (S.SimdEnd > 0)
      FilterRowAvx2(SourceChannels, row, out, horizontal.FirstIndex.data(), S.ByteWeights.data(),
                    horizontal.TapCount, S.SimdEnd);
    FilterRow<SourceChannels, WorkChannels>(row, out, horizontal, S.MiddleProducts, S.SimdEnd, S.Width);
  }

  // The vertical pass over the full window into destination row FRow.
  void WriteRow() {
    const TTapTable& vertical = S.Vertical;
    const int dy = FRow;
    const size_t rowValues = S.RowValues;
    const int width = S.Width;
    // Local pointers: a store of bytes may alias any member, which the loops would then load
    // again for every value instead of running on vectors.
    uint32_t* const sums = FSums.data();
    uint16_t* const* const window = FWindow.data();
    uint16_t* const values = FValues.data();
    const bool oneRow = vertical.Kind == TTapTableKind::Copy || vertical.Kind == TTapTableKind::SinglePixel ||
                        vertical.Kind == TTapTableKind::Pick;
    // One row of weight 1 passes the horizontal result through.
    if (!oneRow) {
      if (S.Avx512)
        FilterColumnsAvx512(window, vertical.Weights(dy), S.Taps, sums, rowValues);
      else if (S.Avx2)
        FilterColumnsAvx2(window, vertical.Weights(dy), S.Taps, sums, rowValues);
      else
        FilterColumns(window, vertical.Weights(dy), S.Taps, sums, rowValues);
    }
    if (S.General) {
      uint16_t* out = values;
      if (oneRow)
        std::copy_n(window[0], rowValues, out);
      else
        for (size_t k = 0; k < rowValues; ++k) out[k] = Saturate(sums[k]);
      const bool divide =
          S.Premultiply && !std::all_of(FOpaque.begin(), FOpaque.end(), [](uint8_t o) { return o != 0; });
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
      const uint8_t* fromLinear = S.FromLinear;
      const bool rounded = S.Rounded;
      const auto colourByte = [&](uint16_t value) -> uint8_t {
        if (fromLinear) return fromLinear[value];
        if (divide || rounded) return nearestByte(value);
        return ChannelToByte(value);
      };
      const auto alphaByte = [&](uint16_t value) -> uint8_t {
        return rounded ? nearestByte(value) : ChannelToByte(value);
      };
      if (S.Direct) {
        uint8_t* bytes = S.Target.Row(S.Y + dy) + static_cast<size_t>(S.X) * WorkChannels;
        for (size_t k = 0; k < rowValues; k += WorkChannels) {
          for (int c = 0; c < 3; ++c) bytes[k + c] = colourByte(out[k + c]);
          if constexpr (WorkChannels == 4) bytes[k + 3] = alphaByte(out[k + 3]);
        }
      } else {
        for (int dx = 0; dx < width; ++dx, out += WorkChannels)
          S.Canvas.DrawPixel(S.X + dx, S.Y + dy,
                             {ByteToChannel(colourByte(out[0])), ByteToChannel(colourByte(out[1])),
                              ByteToChannel(colourByte(out[2])),
                              WorkChannels == 4 ? ByteToChannel(alphaByte(out[3])) : uint16_t{65535}});
      }
    } else if (S.Direct) {
      uint8_t* out = S.Target.Row(S.Y + dy) + static_cast<size_t>(S.X) * WorkChannels;
      if (oneRow)
        for (size_t k = 0; k < rowValues; ++k) out[k] = ChannelToByte(window[0][k]);
      else
        for (size_t k = 0; k < rowValues; ++k) out[k] = ChannelToByte(Saturate(sums[k]));
    } else {
      // Through the canvas, which applies origin and clipping and drops what falls outside.
      uint16_t* out = values;
      if (oneRow)
        std::copy_n(window[0], rowValues, out);
      else
        for (size_t k = 0; k < rowValues; ++k) out[k] = Saturate(sums[k]);
      for (int dx = 0; dx < width; ++dx, out += WorkChannels)
        S.Canvas.DrawPixel(S.X + dx, S.Y + dy, {out[0], out[1], out[2], WorkChannels == 4 ? out[3] : uint16_t{65535}});
    }
  }

  const TResampleSetup<SourceChannels, WorkChannels>& S;
  int FRow;                // the next destination row
  const int FEnd;
  int FFirst = 0;          // the source row in window row 0
  int FFilled = 0;         // window rows holding source rows FFirst, FFirst + 1, ...
  std::vector<uint16_t> FWindowStorage;
  std::vector<uint16_t*> FWindow;
  std::vector<uint32_t> FSums;
  std::vector<uint16_t> FValues;
  std::vector<uint8_t> FOpaque;
  std::vector<uint16_t> FSamples;
};

// A resample of a picture in memory: rows written straight into the target are independent,
// so large images are split into bands on several threads, each pushed the rows it reads;
// writes through the canvas stay on this one.
template <int SourceChannels, int WorkChannels>
void Resample(const TRasterImage& source, TFPImageCanvas& canvas, int x, int y, const TTapTable& horizontal,
              const TTapTable& vertical, const TResampleMode& mode) {
  const TResampleSetup<SourceChannels, WorkChannels> setup(source.Width(), canvas, x, y, horizontal, vertical, mode);
  const int height = setup.Height;
  auto resampleBand = [&](int begin, int end) {
    TResampleBand<SourceChannels, WorkChannels> band(setup, begin, end);
    while (!band.Done()) {
      const int row = band.WantedRow();
      band.Push(row, source.Row(row));
    }
  };
  const int bands = setup.Direct && !setup.CopyRows
                        ? BandCount<SourceChannels>(source.Width(), source.Height(), vertical, setup.Width)
                        : 1;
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

namespace {
// Calls call(source channels, work channels) with both as integral constants. The work has as
// many channels as the target stores: alpha is filtered only when it is written.
template <typename Call>
void WithChannels(bool sourceAlpha, bool targetAlpha, Call&& call) {
  using Three = std::integral_constant<int, 3>;
  using Four = std::integral_constant<int, 4>;
  if (sourceAlpha && targetAlpha)
    call(Four{}, Four{});
  else if (sourceAlpha)
    call(Four{}, Three{});
  else if (targetAlpha)
    call(Three{}, Four{});
  else
    call(Three{}, Three{});
}
}  // namespace

// One band over every destination row, with the tables it reads.
struct TRowResampler::TState {
  virtual ~TState() = default;
  virtual void Push(int index, const uint8_t* row) = 0;
  virtual bool Done() const = 0;
};

namespace {
template <int SourceChannels, int WorkChannels>
struct TBandState final : TRowResampler::TState {
  TBandState(int sourceWidth, TFPImageCanvas& canvas, int x, int y, TTapTable horizontal, TTapTable vertical,
             const TResampleMode& mode)
      : Horizontal(std::move(horizontal)),
        Vertical(std::move(vertical)),
        Setup(sourceWidth, canvas, x, y, Horizontal, Vertical, mode),
        Band(Setup, 0, Setup.Height) {}
  void Push(int index, const uint8_t* row) override { Band.Push(index, row); }
  bool Done() const override { return Band.Done(); }
  const TTapTable Horizontal;
  const TTapTable Vertical;
  const TResampleSetup<SourceChannels, WorkChannels> Setup;
  TResampleBand<SourceChannels, WorkChannels> Band;
};
}  // namespace

TRowResampler::TRowResampler(int sourceWidth, TPixelLayout sourceLayout, TFPImageCanvas& canvas, int x, int y,
                             TTapTable horizontal, TTapTable vertical, const TResampleMode& mode) {
  if (sourceWidth <= 0 || horizontal.Count() == 0 || vertical.Count() == 0) return;  // nothing to draw
  WithChannels(HasAlpha(sourceLayout), canvas.Image().HasAlpha(), [&](auto sourceChannels, auto workChannels) {
    using TBand = TBandState<decltype(sourceChannels)::value, decltype(workChannels)::value>;
    FState = std::make_unique<TBand>(sourceWidth, canvas, x, y, std::move(horizontal), std::move(vertical), mode);
  });
}

TRowResampler::~TRowResampler() = default;

void TRowResampler::Push(const uint8_t* row) {
  const int index = FPushed++;
  if (FState) FState->Push(index, row);
}

bool TRowResampler::Done() const {
  return !FState || FState->Done();
}

void TRowResampler::PushAll(TRowSource& source) {
  int taken = 0;
  for (; taken < source.Height() && !Done(); ++taken) Push(source.NextRow());
  // Every destination row reads rows inside the source: a table reaching past it is a fault.
  if (!Done()) throw Exception("Resample tables read past the source's last row");
  source.FinishAfter(taken);
}

void SetResampleThreadLimit(int threads) { ThreadLimit.store(std::max(threads, 0)); }

int ResampleThreadLimit() { return ThreadLimit.load(); }

void ResampleSeparable(const TRasterImage& source, TFPImageCanvas& canvas, int x, int y, const TTapTable& horizontal,
                       const TTapTable& vertical, const TResampleMode& mode) {
  WithChannels(source.HasAlpha(), canvas.Image().HasAlpha(), [&](auto sourceChannels, auto workChannels) {
    Resample<decltype(sourceChannels)::value, decltype(workChannels)::value>(source, canvas, x, y, horizontal, vertical,
                                                                           mode);
  });
}

void ResampleSeparable(TRowSource& source, TFPImageCanvas& canvas, int x, int y, const TTapTable& horizontal,
                       const TTapTable& vertical, const TResampleMode& mode) {
  TRowResampler resampler(source.Width(), source.Layout(), canvas, x, y, horizontal, vertical, mode);
  resampler.PushAll(source);
}

}  // namespace vantrel
