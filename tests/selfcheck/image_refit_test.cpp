/*
 * Runs the fit self-check with correct, slightly wrong and throwing geometry and compares the text
 * of its report as well as its verdict. The geometry is a replaceable function that fills a size,
 * a source rectangle and a target rectangle, so ReportOf can send any variant through the same
 * suite and reporter. The CheckFit tests call the comparison below the suite directly and look at
 * its result and at the line it writes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ImageError.h"
#include "core/ImageFit.h"
#include "platform/ResourceString.h"
#include "selfcheck/ExpectedReport.h"
#include "selfcheck/ImageToolsTests.h"
#include "selfcheck/SelfCheck.h"
#include "selfcheck/TestReporter.h"

namespace vantrel {
namespace {

// The report of a program list whose only suite checks the given geometry.
std::string ReportOf(TFitCalculation calculate, bool& successful) {
  TTestSuite root("All Tests");
  // The root takes ownership of the suite, which in turn takes over the geometry function.
  root.AddTest(std::make_unique<TTestImageRefit>(std::move(calculate)));
  TTestReporter reporter;
  // Run has to come first, since the report and the verdict both describe the last run.
  reporter.Run(root);
  std::string report;
  reporter.GetReport(report);
  successful = reporter.WasSuccessful();
  return report;
}

TEST(SelfCheck, AllFifteenCasesPass) {
  std::string report;
  EXPECT_TRUE(RunSelfCheck(report));
  EXPECT_EQ(report, testing::PassingFitReport());
  // Fatal, because the next line reads element 0.
  ASSERT_EQ(SelfCheckSuites().Tests().size(), 1u);
  EXPECT_EQ(SelfCheckSuites().Tests()[0]->TestName(), "TTestImageRefit");
  EXPECT_EQ(SelfCheckSuites().CountTestCases(), 15);
}

// Outside and Crop with its left offset rounded up instead of down.
void CropRoundedUp(int32_t fit, TPoint source, TPoint target, bool noUpscale, TPoint& size, TRect& sourceRect,
                   TRect& destRect) {
  CalculateFit(fit, source, target, noUpscale, size, sourceRect, destRect);
  // The other fits keep their correct result, so only crop cases can fail.
  if (fit != ifOutsideCrop) return;
  const int32_t width = sourceRect.Width();
  // For 100x50 into 50x100 the cropped width is 25: (100 - 25) / 2 gives 37, while (100 - 25 + 1)
  // / 2 gives 38. When the difference is even both forms agree, which is why a single case fails.
  // The width stays the same, so only the position is wrong.
  sourceRect.Left = (source.X - width + 1) / 2;
  sourceRect.Right = sourceRect.Left + width;
}

TEST(SelfCheck, WrongGeometryFailsItsCase) {
  bool successful = true;
  const std::string report = ReportOf(CropRoundedUp, successful);
  EXPECT_FALSE(successful);
  EXPECT_TRUE(
      report.starts_with("FAILED\r\n\r\nTests: 15\r\nFailures: 1\r\nErrors: 0\r\nIgnored: 0\r\nSkipped: 0\r\n\r\n"))
      << report;
  // The neighbouring cases are part of the text to show that a failure is logged in its place and
  // does not stop the run. The line holds the computed 38, not the expected 37.
  EXPECT_NE(report.find("\r\nTTestImageRefit.Test10 ... OK\r\n"
                        "TTestImageRefit.Test11 ... Failed (EAssertionFailedError)\r\n"
                        ">FAIL = Outside and Crop, Upscale, 100x50, 50x100 = 50x100, 38x0:63x50, 0x0:50x100\r\n"
                        "TTestImageRefit.Test12 ... OK\r\n"),
            std::string::npos)
      << report;
  EXPECT_TRUE(report.ends_with("TTestImageRefit.Test15 ... OK")) << report;
}

TEST(SelfCheck, ErrorInsideACaseIsLoggedWithItsKind) {
  // A geometry that rejects the 10x20 source of Test6 and Test7.
  const TFitCalculation rejecting = [](int32_t fit, TPoint source, TPoint target, bool noUpscale, TPoint& size,
                                       TRect& sourceRect, TRect& destRect) {
    // Fit 0 makes CalculateFit itself throw, so the second call is not reached for this source.
    if (source == TPoint{10, 20}) CalculateFit(0, source, target, noUpscale, size, sourceRect, destRect);
    CalculateFit(fit, source, target, noUpscale, size, sourceRect, destRect);
  };
  bool successful = true;
  const std::string report = ReportOf(rejecting, successful);
  EXPECT_FALSE(successful);
  // An exception other than a failed assertion counts as an error, so the failures stay at 0.
  EXPECT_TRUE(report.starts_with("FAILED\r\n\r\nTests: 15\r\nFailures: 0\r\nErrors: 2\r\n")) << report;
  EXPECT_NE(report.find("TTestImageRefit.Test6 ... Error (EImageError)\r\n>Unknown image fit (0)\r\n"
                        "TTestImageRefit.Test7 ... Error (EImageError)\r\n>Unknown image fit (0)\r\n"
                        "TTestImageRefit.Test8 ... OK\r\n"),
            std::string::npos)
      << report;
}

TEST(CheckFit, LineShowsComputedValues) {
  // size, sourceRect and destRect are the expected values handed to CheckFit; passes and line are
  // what it must answer.
  struct Case {
    int32_t fit;
    TPoint source;
    TPoint target;
    bool noUpscale;
    TPoint size;
    TRect sourceRect;
    TRect destRect;
    bool passes;
    const char* line;
  };
  // In the first row the height limits the size: 50/200 is 1/4, so 100x200 becomes 25x50. In the
  // second the image keeps its 10x20 and is centred in 200x100, at (200 - 10) / 2 = 95 and (100 -
  // 20) / 2 = 40.
  const std::vector<Case> cases = {
      {ifInside,
       {100, 200},
       {200, 50},
       false,
       {25, 50},
       {0, 0, 100, 200},
       {0, 0, 25, 50},
       true,
       "OK = Inside, Upscale, 100x200, 200x50 = 25x50, 0x0:100x200, 0x0:25x50"},
      {ifInsidePad,
       {10, 20},
       {200, 100},
       true,
       {200, 100},
       {0, 0, 10, 20},
       {95, 40, 105, 60},
       true,
       "OK = Inside and Pad, No Upscale, 10x20, 200x100 = 200x100, 0x0:10x20, 95x40:105x60"},
      // Each of the three outputs alone decides; the line keeps the computed numbers.
      {ifStretch,
       {30, 10},
       {20, 20},
       false,
       {20, 21},
       {0, 0, 30, 10},
       {0, 0, 20, 20},
       false,
       "FAIL = Stretch, Upscale, 30x10, 20x20 = 20x20, 0x0:30x10, 0x0:20x20"},
      {ifWidth,
       {30, 10},
       {60, 5},
       false,
       {60, 20},
       {0, 0, 30, 11},
       {0, 0, 60, 20},
       false,
       "FAIL = Width, Upscale, 30x10, 60x5 = 60x20, 0x0:30x10, 0x0:60x20"},
      {ifHeight,
       {30, 10},
       {5, 20},
       true,
       {30, 10},
       {0, 0, 30, 10},
       {1, 0, 30, 10},
       false,
       "FAIL = Height, No Upscale, 30x10, 5x20 = 30x10, 0x0:30x10, 0x0:30x10"},
  };
  for (const Case& c : cases) {
    std::string line;
    EXPECT_EQ(CheckFit(c.fit, c.source, c.target, c.noUpscale, c.size, c.sourceRect, c.destRect, line), c.passes);
    EXPECT_EQ(line, c.line);
  }
}

TEST(CheckFit, UsesTheTranslatedFitName) {
  const TResourceString* name = FindResourceString("uimagetools.sfitinside");
  // Fatal, because the pointer is used right after.
  ASSERT_NE(name, nullptr);
  name->SetText("Innerhalb");
  std::string line;
  const bool passed = CheckFit(ifInside, {50, 50}, {100, 200}, true, {50, 50}, {0, 0, 50, 50}, {0, 0, 50, 50}, line);
  // The text is shared with the other tests in this process, so it is put back before the results
  // are looked at.
  name->ResetText();
  EXPECT_TRUE(passed);
  EXPECT_EQ(line, "OK = Innerhalb, No Upscale, 50x50, 100x200 = 50x50, 0x0:50x50, 0x0:50x50");
}

TEST(CheckFit, LetsGeometryErrorsThrough) {
  std::string line = "untouched";
  // A target height of 0 ends in a division error. CheckFit passes it on and writes the line only
  // once the geometry has succeeded, so the caller's text survives.
  EXPECT_THROW(CheckFit(ifInside, {10, 10}, {10, 0}, false, {}, {}, {}, line), EMathError);
  EXPECT_EQ(line, "untouched");
}

}  // namespace
}  // namespace vantrel
