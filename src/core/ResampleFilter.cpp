/*
 * Turns the persisted filter numbers into command-line words and back, and into configured kernel
 * objects for the resizer. FilterWords serves both word lookups. CreateResizeKernel picks a kernel
 * by number, then sets the flags that tell apart filters sharing one.
 */
#include "core/ResampleFilter.h"

#include <array>

#include "platform/Exception.h"
#include "platform/Format.h"
#include "resampling/ImageResamplers.h"

namespace vantrel {

namespace {

constexpr int FilterCount = ResampleFilterLast - ResampleFilterFirst + 1;
// Indexed by filter number minus ResampleFilterFirst, so the words must stay in the enum's order:
// "mitchell" at index 2 is rfMitchell.
constexpr std::array<const char*, FilterCount> FilterWords = {"area",   "lanczos", "mitchell",
                                                              "bspline", "linear",  "nearest"};

bool InRange(int32_t filter) { return filter >= ResampleFilterFirst && filter <= ResampleFilterLast; }

// The resampler ids of the kernel factory for the filters that use a kernel.
constexpr int32_t LanczosId = 5, MitchellId = 4, SplineId = 3, LinearId = 2;

// The downcast is unchecked at run time: pass only ids for which the factory makes a
// TFPBaseInterpolation. Ownership moves through release() to the new pointer.
std::unique_ptr<TFPBaseInterpolation> Kernel(int32_t id) {
  std::unique_ptr<TFPCustomInterpolation> made = CreateImageResampler(id);
  return std::unique_ptr<TFPBaseInterpolation>(static_cast<TFPBaseInterpolation*>(made.release()));
}

}  // namespace

std::string ResampleFilterWord(int32_t filter) {
  return InRange(filter) ? FilterWords[filter - ResampleFilterFirst] : "";
}

int32_t ResampleFilterFromWord(const std::string& word) {
  for (int32_t filter = ResampleFilterFirst; filter <= ResampleFilterLast; ++filter)
    if (word == FilterWords[filter - ResampleFilterFirst]) return filter;
  return -1;
}

std::unique_ptr<TFPBaseInterpolation> CreateResizeKernel(int32_t filter, bool alphaWeighted, bool linearLight) {
  std::unique_ptr<TFPBaseInterpolation> kernel;
  switch (filter) {
    case rfAreaAverage:
      kernel = Kernel(LanczosId);  // only an enlarged axis consults it, for the shape of its blend
      break;
    case rfLanczos:
      kernel = Kernel(LanczosId);
      break;
    case rfMitchell:
      kernel = Kernel(MitchellId);
      break;
    case rfBSpline:
      kernel = Kernel(SplineId);
      break;
    case rfLinear:
      kernel = Kernel(LinearId);
      break;
    case rfNearest:
      kernel = std::make_unique<TPixelCentreInterpolation>();
      break;
    default:
      throw Exception(Format("Unknown resampling filter (%d)", filter));
  }
  // True for the four real filters. rfAreaAverage and rfLanczos get the same kernel, so this flag
  // alone separates them here.
  kernel->Convolve = filter != rfAreaAverage && filter != rfNearest;
  kernel->Mode.AlphaWeighted = alphaWeighted;
  kernel->Mode.LinearLight = linearLight;
  return kernel;
}

}  // namespace vantrel
