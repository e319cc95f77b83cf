#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "core/ImageFit.h"
#include "platform/Geometry.h"
#include "selfcheck/TestRunner.h"

namespace vantrel {

// The geometry under check; the program checks CalculateFit, a test can hand in another.
using TFitCalculation = std::function<void(int32_t fit, TPoint source, TPoint target, bool noUpscale,
                                           TPoint& resultSize, TRect& sourceRect, TRect& destRect)>;

// Runs the geometry and compares all ten numbers with the expected ones. line gets
// "OK" or "FAIL", the fit's display name, the option and the sizes, followed by the
// computed (never the expected) size and rectangles. Errors of the geometry pass through.
bool CheckFit(int32_t fit, TPoint source, TPoint target, bool noUpscale, TPoint expectedSize, TRect expectedSourceRect,
              TRect expectedDestRect, std::string& line, const TFitCalculation& calculate = CalculateFit);

// The fifteen fixed fit cases, Test1 to Test15; a case fails with CheckFit's line.
class TTestImageRefit : public TTestSuite {
 public:
  explicit TTestImageRefit(TFitCalculation calculate = CalculateFit);
};

}  // namespace vantrel
