#pragma once

#include <cstdint>
#include <string>

#include "platform/Geometry.h"

namespace vantrel {

// Fit method ids; persisted under ResizeFit, so the numbers must not change.
// Id 0 has an empty name and is not a valid method.
enum TImageFit : int32_t {
  ifStretch = 1,
  ifWidth,
  ifHeight,
  ifInside,
  ifOutside,
  ifInsidePad,
  ifOutsideCrop,
};
inline constexpr int32_t ImageFitFirst = ifStretch;
inline constexpr int32_t ImageFitLast = ifOutsideCrop;

// Current (possibly translated) display name of a fit id; "" for 0 and for ids outside 0..7.
std::string GetImageFitName(int32_t fit);

// From the source size, the target size, the fit method and NoUpscale: the output size,
// the used part of the source (source pixels) and where it lands in the output (output
// pixels, its size being the resampled size). Pure; callable from any thread.
// Throws EImageError "Unknown image fit (%d)" for an id outside 1..7, and EMathError
// "Division by zero" / "Invalid floating point operation" for a zero divisor (the source
// ratio is formed first, then the target ratio, both before the method is looked at).
// Throws EMathError "Arithmetic overflow" when an output number leaves the 32-bit range.
// Leaves the outputs untouched when it throws.
void CalculateFit(int32_t fit, TPoint source, TPoint target, bool noUpscale, TPoint& resultSize, TRect& sourceRect,
                  TRect& destRect);

// R(sourceSide * (percent / 100)): a target side given in percent, in pixels. Can be 0.
int32_t PercentOfSize(int32_t sourceSide, int32_t percent);

}  // namespace vantrel
