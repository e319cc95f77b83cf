/*
 * Checks an image-fit geometry against a fixed table of expected results. The TTestImageRefit
 * constructor turns each table row into a named case; nothing is calculated until the suite is
 * run, when the case body calls CheckFit, which runs the geometry, compares and words a result
 * line. A mismatch leaves the body as an EAssertionFailedError carrying that line, and a match
 * ends it silently.
 */
#include "selfcheck/ImageToolsTests.h"

#include <array>

#include "platform/Format.h"

namespace vantrel {

namespace {

struct TRefitCase {
  int32_t Fit;
  TPoint Source;
  TPoint Target;
  bool NoUpscale;
  TPoint Size;
  TRect SourceRect;
  TRect DestRect;
};

// Rows are numbered by position, so inserting one in the middle renames the cases after it. Odd
// remainders are expected rounded down: filling 200x50 from 100x200 scales by 2 and needs 25 of
// the 200 source rows, and the spare 175 halve to 87.5, so the source runs from 87 to 112.
const std::array<TRefitCase, 15> RefitCases = {{
    {ifInside, {100, 200}, {200, 50}, false, {25, 50}, {0, 0, 100, 200}, {0, 0, 25, 50}},
    {ifInside, {50, 50}, {100, 200}, false, {100, 100}, {0, 0, 50, 50}, {0, 0, 100, 100}},
    {ifInside, {50, 50}, {100, 200}, true, {50, 50}, {0, 0, 50, 50}, {0, 0, 50, 50}},
    {ifInsidePad, {100, 200}, {200, 100}, true, {200, 100}, {0, 0, 100, 200}, {75, 0, 125, 100}},
    {ifInsidePad, {100, 200}, {200, 100}, false, {200, 100}, {0, 0, 100, 200}, {75, 0, 125, 100}},
    {ifInsidePad, {10, 20}, {200, 100}, true, {200, 100}, {0, 0, 10, 20}, {95, 40, 105, 60}},
    {ifInsidePad, {10, 20}, {200, 100}, false, {200, 100}, {0, 0, 10, 20}, {75, 0, 125, 100}},
    {ifInsidePad, {20, 10}, {100, 200}, true, {100, 200}, {0, 0, 20, 10}, {40, 95, 60, 105}},
    {ifOutsideCrop, {100, 200}, {200, 50}, false, {200, 50}, {0, 87, 100, 112}, {0, 0, 200, 50}},
    {ifOutsideCrop, {200, 200}, {50, 100}, false, {50, 100}, {50, 0, 150, 200}, {0, 0, 50, 100}},
    {ifOutsideCrop, {100, 50}, {50, 100}, false, {50, 100}, {37, 0, 62, 50}, {0, 0, 50, 100}},
    {ifOutsideCrop, {100, 50}, {50, 100}, true, {50, 50}, {25, 0, 75, 50}, {0, 0, 50, 50}},
    {ifOutsideCrop, {50, 100}, {100, 50}, true, {50, 50}, {0, 25, 50, 75}, {0, 0, 50, 50}},
    {ifOutsideCrop, {20, 20}, {50, 100}, true, {20, 20}, {0, 0, 20, 20}, {0, 0, 20, 20}},
    {ifOutsideCrop, {20, 20}, {100, 50}, true, {20, 20}, {0, 0, 20, 20}, {0, 0, 20, 20}},
}};

}  // namespace

bool CheckFit(int32_t fit, TPoint source, TPoint target, bool noUpscale, TPoint expectedSize, TRect expectedSourceRect,
              TRect expectedDestRect, std::string& line, const TFitCalculation& calculate) {
  TPoint size;
  TRect sourceRect;
  TRect destRect;
  calculate(fit, source, target, noUpscale, size, sourceRect, destRect);
  const bool passed = size == expectedSize && sourceRect == expectedSourceRect && destRect == expectedDestRect;
  line = Format("%s = %s, %s, %dx%d, %dx%d = %dx%d, %dx%d:%dx%d, %dx%d:%dx%d", passed ? "OK" : "FAIL",
                GetImageFitName(fit).c_str(), noUpscale ? "No Upscale" : "Upscale", source.X, source.Y, target.X,
                target.Y, size.X, size.Y, sourceRect.Left, sourceRect.Top, sourceRect.Right, sourceRect.Bottom,
                destRect.Left, destRect.Top, destRect.Right, destRect.Bottom);
  return passed;
}

TTestImageRefit::TTestImageRefit(TFitCalculation calculate) : TTestSuite("TTestImageRefit") {
  for (size_t i = 0; i < RefitCases.size(); ++i) {
    const TRefitCase& c = RefitCases[i];
    // The body runs after the constructor has returned, so it holds copies of the row and of
    // calculate, which is a parameter and gone by then.
    AddTestCase("Test" + std::to_string(i + 1), [c, calculate] {
      std::string line;
      if (!CheckFit(c.Fit, c.Source, c.Target, c.NoUpscale, c.Size, c.SourceRect, c.DestRect, line, calculate))
        throw EAssertionFailedError(line);
    });
  }
}

}  // namespace vantrel
