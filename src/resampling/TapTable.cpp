#include "resampling/TapTable.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "resampling/Interpolation.h"

namespace vantrel {

namespace {

void Allocate(TTapTable& table, int newSize, int tapCount) {
  // An entry is a 4-byte first index and tapCount 4-byte weights.
  size_t entryBytes = 0, bytes = 0;
  if (__builtin_mul_overflow(static_cast<size_t>(tapCount) + 1, sizeof(float), &entryBytes) ||
      __builtin_mul_overflow(entryBytes, static_cast<size_t>(newSize), &bytes) ||
      bytes / sizeof(float) > table.WeightData.max_size())
    throw std::bad_alloc();
  table.TapCount = tapCount;
  table.FirstIndex.resize(static_cast<size_t>(newSize));
  table.WeightData.resize(static_cast<size_t>(newSize) * static_cast<size_t>(tapCount));
}

// Enlarging blends the taps at FirstIndex (distance 1 - V from the sample point)
// and FirstIndex + 1 (distance V). A kernel that falls from its centre to the edge
// of its support (box, linear, spline, Mitchell-Netravali, Lanczos) is a weight by
// distance: the two weights are its values at the two distances, negative lobes
// cut to 0, normalised to add up to 1, so the curve between two pixels follows
// the kernel while the result stays inside the range of the two pixels (two taps
// cannot carry a negative lobe without overshooting). Any other function, such as
// the base class's KernelValue(x) = x, does not describe a filter; it gets plain
// linear interpolation (V, 1 - V).
void EnlargeWeights(double v, const TFPBaseInterpolation& kernel, bool distanceKernel, float* weights) {
  double first = v;
  if (distanceKernel) {
    const double nearFirst = std::max(0.0, kernel.KernelValue(1 - v));
    const double nearSecond = std::max(0.0, kernel.KernelValue(v));
    const double sum = nearFirst + nearSecond;
    if (sum > 0) first = nearFirst / sum;
  }
  weights[0] = static_cast<float>(first);
  weights[1] = static_cast<float>(1 - first);
}

// The fixed-point weights of a Kernel table. A row pass sums byte * weight in 32 bits and
// then scales the sum by 257 (bytes to 16-bit values), so the most bits are those for which
// 255 * 257 * (sum of |weights|) plus the rounding half stays below 2^31, with every weight
// within 16 bits. Each entry is rounded to nearest and its rounding error given to its
// largest weight, so that a flat row keeps its value exactly.
void BuildFixedWeights(TTapTable& table, const std::vector<double>& exact) {
  const int taps = table.TapCount;
  const int count = table.Count();
  double largestAbsoluteSum = 0, largestWeight = 0;
  for (int i = 0; i < count; ++i) {
    double sum = 0;
    for (int j = 0; j < taps; ++j) {
      const double w = std::abs(exact[static_cast<size_t>(i) * taps + j]);
      sum += w;
      largestWeight = std::max(largestWeight, w);
    }
    largestAbsoluteSum = std::max(largestAbsoluteSum, sum);
  }
  int bits = 14;
  // One more unit per tap covers the rounding of every weight and the error moved to one.
  const auto fits = [&](int b) {
    const double one = std::ldexp(1.0, b);
    return largestWeight * one + taps < 32767 && 255.0 * 257.0 * (largestAbsoluteSum * one + taps) + one < 0x1p31;
  };
  while (bits > 0 && !fits(bits)) --bits;
  if (bits < 8) return;  // too coarse to be worth it: the exact pass stays
  table.FractionBits = bits;
  table.FixedWeightData.resize(exact.size());
  const int32_t one = int32_t{1} << bits;
  for (int i = 0; i < count; ++i) {
    const double* w = exact.data() + static_cast<size_t>(i) * taps;
    int16_t* fixed = table.FixedWeightData.data() + static_cast<size_t>(i) * taps;
    int32_t sum = 0;
    int largest = 0;
    for (int j = 0; j < taps; ++j) {
      fixed[j] = static_cast<int16_t>(std::lround(w[j] * one));
      sum += fixed[j];
      if (std::abs(w[j]) > std::abs(w[largest])) largest = j;
    }
    fixed[largest] = static_cast<int16_t>(fixed[largest] + (one - sum));
  }
}

}  // namespace

TTapTable BuildTapTable(int oldSize, int newSize, const TFPBaseInterpolation& kernel) {
  TTapTable table;
  if (newSize == oldSize) {
    table.Kind = TTapTableKind::Copy;
    Allocate(table, newSize, 1);
    for (int i = 0; i < newSize; ++i) {
      table.FirstIndex[i] = i;
      table.WeightData[i] = 1.0f;
    }
  } else if (newSize < oldSize) {
    table.Kind = TTapTableKind::Shrink;
    const int tapCount = static_cast<int>(std::max<int64_t>(2, (int64_t{oldSize} + newSize - 1) / newSize));
    Allocate(table, newSize, tapCount);
    const double f = static_cast<double>(oldSize) / newSize;
    table.MiddleWeight = static_cast<float>(1 / f);
    for (int i = 0; i < newSize; ++i) {
      const double p = i * f;
      const double first = std::floor(p);
      const double v = 1 - (p - first);
      table.FirstIndex[i] = static_cast<int32_t>(first);
      float* w = table.WeightData.data() + static_cast<size_t>(i) * tapCount;
      w[0] = static_cast<float>(v / f);
      for (int j = 1; j < tapCount - 1; ++j) w[j] = table.MiddleWeight;
      // Whatever the interval covers beyond the taps goes to the last one.
      w[tapCount - 1] = static_cast<float>((f - v - (tapCount - 2)) / f);
    }
  } else if (oldSize == 1) {
    table.Kind = TTapTableKind::SinglePixel;
    Allocate(table, newSize, 1);
    std::fill(table.FirstIndex.begin(), table.FirstIndex.end(), 0);
    std::fill(table.WeightData.begin(), table.WeightData.end(), 1.0f);
  } else {
    table.Kind = TTapTableKind::Enlarge;
    Allocate(table, newSize, 2);
    const bool distanceKernel = kernel.KernelValue(0) > kernel.KernelValue(kernel.SupportRadius());
    const double f = static_cast<double>(oldSize - 1) / newSize;
    for (int i = 0; i < newSize; ++i) {
      const double p = i * f + f / 2;
      const double first = std::floor(p);
      table.FirstIndex[i] = static_cast<int32_t>(first);
      EnlargeWeights(1 - (p - first), kernel, distanceKernel, table.WeightData.data() + static_cast<size_t>(i) * 2);
    }
  }
  return table;
}

TTapTable BuildFilterTable(int oldSize, int newSize, const TFPBaseInterpolation& kernel) {
  if (newSize == oldSize) return BuildTapTable(oldSize, newSize, kernel);
  const double scale = static_cast<double>(oldSize) / newSize;
  const double stretch = std::max(scale, 1.0);
  const double support = kernel.SupportRadius() * stretch;
  const double inverseStretch = 1 / stretch;
  // The support of each entry: the source pixels whose centres lie inside it.
  const auto span = [&](int i, int64_t& begin, int64_t& end) {
    const double centre = (i + 0.5) * scale;
    begin = std::max<int64_t>(0, static_cast<int64_t>(std::floor(centre - support + 0.5)));
    end = std::min<int64_t>(oldSize, static_cast<int64_t>(std::floor(centre + support + 0.5)));
    if (end <= begin) {  // a support narrower than a pixel still takes the pixel under the centre
      begin = std::min<int64_t>(oldSize - 1, static_cast<int64_t>(std::floor(centre)));
      end = begin + 1;
    }
  };
  int64_t widest = 1;
  for (int i = 0; i < newSize; ++i) {
    int64_t begin = 0, end = 0;
    span(i, begin, end);
    widest = std::max(widest, end - begin);
  }
  TTapTable table;
  table.Kind = TTapTableKind::Kernel;
  Allocate(table, newSize, static_cast<int>(widest));
  const int taps = table.TapCount;
  std::vector<double> values(static_cast<size_t>(taps));
  std::vector<double> exact(table.WeightData.size());
  for (int i = 0; i < newSize; ++i) {
    int64_t begin = 0, end = 0;
    span(i, begin, end);
    const double centre = (i + 0.5) * scale;
    // Entries keep TapCount taps inside the source: near the right edge the first tap
    // moves left and the taps before the support get weight 0.
    const int64_t first = std::min<int64_t>(begin, oldSize - taps);
    table.FirstIndex[i] = static_cast<int32_t>(first);
    double sum = 0;
    for (int j = 0; j < taps; ++j) {
      const int64_t index = first + j;
      values[j] = index >= begin && index < end ? kernel.KernelValue((index + 0.5 - centre) * inverseStretch) : 0;
      sum += values[j];
    }
    float* w = table.WeightData.data() + static_cast<size_t>(i) * taps;
    if (sum == 0) {  // a kernel that is 0 all over the support: the pixel under the centre
      for (int j = 0; j < taps; ++j) w[j] = 0;
      const int64_t centreTap = std::clamp<int64_t>(static_cast<int64_t>(std::floor(centre)) - first, 0, taps - 1);
      w[centreTap] = 1;
      exact[static_cast<size_t>(i) * taps + centreTap] = 1;
      continue;
    }
    for (int j = 0; j < taps; ++j) {
      exact[static_cast<size_t>(i) * taps + j] = values[j] / sum;
      w[j] = static_cast<float>(values[j] / sum);
    }
  }
  if (taps == 1)
    table.Kind = TTapTableKind::Pick;
  else
    BuildFixedWeights(table, exact);
  return table;
}

TTapTable BuildNearestTable(int oldSize, int newSize) {
  TTapTable table;
  if (newSize == oldSize) return BuildTapTable(oldSize, newSize, TFPBaseInterpolation());
  table.Kind = TTapTableKind::Pick;
  Allocate(table, newSize, 1);
  // In whole numbers, (2i + 1) * Old / (2 * New) is exact at any size: a centre on the
  // boundary of two source pixels takes the right one, as every half-open pixel would.
  for (int i = 0; i < newSize; ++i) {
    table.FirstIndex[i] = static_cast<int32_t>((int64_t{2} * i + 1) * oldSize / (int64_t{2} * newSize));
    table.WeightData[i] = 1.0f;
  }
  return table;
}

}  // namespace vantrel
