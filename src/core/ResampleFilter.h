#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vantrel {

class TFPBaseInterpolation;

// The filter of every resize; persisted under ResampleFilter, so the numbers must not change.
enum TResampleFilter : int32_t {
  rfAreaAverage = 0,  // an area average when shrinking, a two-tap Lanczos-shaped blend when enlarging
  rfLanczos,          // Lanczos, radius 3, as a real filter in both directions
  rfMitchell,         // Mitchell-Netravali cubic (B = C = 1/3)
  rfBSpline,          // cubic B-spline
  rfLinear,           // triangle
  rfNearest,          // the source pixel under each target pixel's centre
};
inline constexpr int32_t ResampleFilterFirst = rfAreaAverage;
inline constexpr int32_t ResampleFilterLast = rfNearest;

// The word of a filter on the command line: area, lanczos, mitchell, bspline, linear,
// nearest; "" outside the range.
std::string ResampleFilterWord(int32_t filter);
// The filter of a command-line word (exact, lower case), or -1.
int32_t ResampleFilterFromWord(const std::string& word);

// A new kernel object for the filter, set to weight colours by alpha and to work in
// linear light as asked. Throws Exception "Unknown resampling filter (%d)" outside the range.
std::unique_ptr<TFPBaseInterpolation> CreateResizeKernel(int32_t filter, bool alphaWeighted, bool linearLight);

}  // namespace vantrel
