#include "resampling/TapTable.h"

#include <algorithm>
#include <cmath>
#include <new>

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

}  // namespace vantrel
