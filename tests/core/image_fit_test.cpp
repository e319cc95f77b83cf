/*
 * Checks the arithmetic that turns a source size, a target size and a fit method into an output
 * size and two rectangles, one in the source and one in the output. Two tables feed one
 * parameterised test, and a third holds inputs that must raise an error and leave the outputs
 * untouched. Separate tests cover percentage sizes and display names. One of these changes a
 * shared resource string and has to restore it before it ends.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ImageError.h"
#include "core/ImageFit.h"
#include "platform/Exception.h"
#include "platform/ResourceString.h"

namespace vantrel {
namespace {

// Rows are filled by position, so the fields must keep this order: the inputs of CalculateFit,
// then the three results expected from it. The label doubles as the test name.
struct FitCase {
  const char* label;
  int32_t fit;
  TPoint source;
  TPoint target;
  bool noUpscale;
  TPoint size;
  TRect sourceRect;
  TRect destRect;
};

// gtest finds this overload by argument-dependent lookup, so it has to sit in the namespace of
// FitCase. Without it a failure would print the raw bytes of the row.
std::ostream& operator<<(std::ostream& out, const FitCase& c) {
  return out << c.label;
}

// Readable failure messages: compare the numbers as text.
std::string Text(const TPoint& p) {
  return std::to_string(p.X) + "x" + std::to_string(p.Y);
}
// The sides come in the order of the table literals. Right and bottom are exclusive: a whole
// 100x200 source reads (0, 0, 100, 200).
std::string Text(const TRect& r) {
  return "(" + std::to_string(r.Left) + ", " + std::to_string(r.Top) + ", " + std::to_string(r.Right) + ", " +
         std::to_string(r.Bottom) + ")";
}

class CalculateFitTest : public testing::TestWithParam<FitCase> {};

// For OutsideCrop_OddRowsDroppedBelow the 200x50 target needs a 4:1 strip of the 100x200 source,
// so 100 / 4 = 25 rows. Of the 175 rows left over, 87 go above and 88 below, hence the source
// rectangle (0, 87, 100, 112).
TEST_P(CalculateFitTest, GivesSizeAndRectangles) {
  const FitCase& c = GetParam();
  TPoint size;
  TRect sourceRect;
  TRect destRect;
  CalculateFit(c.fit, c.source, c.target, c.noUpscale, size, sourceRect, destRect);
  EXPECT_EQ(Text(size), Text(c.size));
  EXPECT_EQ(Text(sourceRect), Text(c.sourceRect));
  EXPECT_EQ(Text(destRect), Text(c.destRect));
}

// clang-format off
const FitCase WorkedCases[] = {
    {"Inside_TallIntoWide", ifInside, {100, 200}, {200, 50}, false, {25, 50}, {0, 0, 100, 200}, {0, 0, 25, 50}},
    {"Inside_Enlarges", ifInside, {50, 50}, {100, 200}, false, {100, 100}, {0, 0, 50, 50}, {0, 0, 100, 100}},
    {"Inside_NoUpscaleKeepsSource", ifInside, {50, 50}, {100, 200}, true, {50, 50}, {0, 0, 50, 50}, {0, 0, 50, 50}},
    {"InsidePad_ShrinkNoUpscale", ifInsidePad, {100, 200}, {200, 100}, true, {200, 100}, {0, 0, 100, 200}, {75, 0, 125, 100}},
    {"InsidePad_Shrink", ifInsidePad, {100, 200}, {200, 100}, false, {200, 100}, {0, 0, 100, 200}, {75, 0, 125, 100}},
    {"InsidePad_SmallNoUpscaleCentred", ifInsidePad, {10, 20}, {200, 100}, true, {200, 100}, {0, 0, 10, 20}, {95, 40, 105, 60}},
    {"InsidePad_SmallEnlarged", ifInsidePad, {10, 20}, {200, 100}, false, {200, 100}, {0, 0, 10, 20}, {75, 0, 125, 100}},
    {"InsidePad_WideNoUpscaleCentred", ifInsidePad, {20, 10}, {100, 200}, true, {100, 200}, {0, 0, 20, 10}, {40, 95, 60, 105}},
    {"OutsideCrop_OddRowsDroppedBelow", ifOutsideCrop, {100, 200}, {200, 50}, false, {200, 50}, {0, 87, 100, 112}, {0, 0, 200, 50}},
    {"OutsideCrop_SquareToTall", ifOutsideCrop, {200, 200}, {50, 100}, false, {50, 100}, {50, 0, 150, 200}, {0, 0, 50, 100}},
    {"OutsideCrop_OddColumnsDroppedRight", ifOutsideCrop, {100, 50}, {50, 100}, false, {50, 100}, {37, 0, 62, 50}, {0, 0, 50, 100}},
    {"OutsideCrop_WideNoUpscale", ifOutsideCrop, {100, 50}, {50, 100}, true, {50, 50}, {25, 0, 75, 50}, {0, 0, 50, 50}},
    {"OutsideCrop_TallNoUpscale", ifOutsideCrop, {50, 100}, {100, 50}, true, {50, 50}, {0, 25, 50, 75}, {0, 0, 50, 50}},
    {"OutsideCrop_SmallNoUpscaleToTall", ifOutsideCrop, {20, 20}, {50, 100}, true, {20, 20}, {0, 0, 20, 20}, {0, 0, 20, 20}},
    {"OutsideCrop_SmallNoUpscaleToWide", ifOutsideCrop, {20, 20}, {100, 50}, true, {20, 20}, {0, 0, 20, 20}, {0, 0, 20, 20}},
};

// Halves go to the even neighbour: 3 / 2 * 3 = 4.5 gives 4, while 3 / 2 * 5 = 7.5 gives 8. With
// noUpscale, Outside first cuts the target to the source on each side: 80x80 becomes 80x50 for a
// 100x50 source, and covering that takes the full 100x50.
const FitCase EdgeCases[] = {
    {"Height_HalfDownToEven", ifHeight, {3, 2}, {100, 3}, false, {4, 3}, {0, 0, 3, 2}, {0, 0, 4, 3}},
    {"Height_HalfUpToEven", ifHeight, {3, 2}, {100, 5}, false, {8, 5}, {0, 0, 3, 2}, {0, 0, 8, 5}},
    {"Width_IgnoresTargetHeight", ifWidth, {200, 100}, {50, 1000}, false, {50, 25}, {0, 0, 200, 100}, {0, 0, 50, 25}},
    {"Width_HalfToEven", ifWidth, {4, 2}, {5, 1}, false, {5, 2}, {0, 0, 4, 2}, {0, 0, 5, 2}},
    // The double ratio 2/3 lies just below 2/3, so 3 / SR lies just above 4.5 in extended precision
    // (a double quotient would round to 4.5 and give 4).
    {"Width_ExtendedQuotient", ifWidth, {2, 3}, {3, 100}, false, {3, 5}, {0, 0, 2, 3}, {0, 0, 3, 5}},
    // 9 * (1/6) lies just below 1.5 in extended precision (a double product rounds to 1.5 and gives 2).
    {"Height_ExtendedProduct", ifHeight, {1, 6}, {100, 9}, false, {1, 9}, {0, 0, 1, 6}, {0, 0, 1, 9}},
    {"Stretch_Exact", ifStretch, {300, 100}, {200, 200}, false, {200, 200}, {0, 0, 300, 100}, {0, 0, 200, 200}},
    {"Stretch_NoUpscaleClampsEachSide", ifStretch, {300, 100}, {200, 200}, true, {200, 100}, {0, 0, 300, 100}, {0, 0, 200, 100}},
    {"Outside_WidthBinds", ifOutside, {100, 50}, {80, 80}, false, {160, 80}, {0, 0, 100, 50}, {0, 0, 160, 80}},
    {"Outside_HeightBindsForWideTarget", ifOutside, {100, 50}, {300, 60}, false, {300, 150}, {0, 0, 100, 50}, {0, 0, 300, 150}},
    {"Outside_ClampedTargetGivesSource", ifOutside, {100, 50}, {80, 80}, true, {100, 50}, {0, 0, 100, 50}, {0, 0, 100, 50}},
    {"Inside_HeightBinds", ifInside, {300, 100}, {600, 150}, false, {450, 150}, {0, 0, 300, 100}, {0, 0, 450, 150}},
    {"InsidePad_OddSpaceExtraRightAndBelow", ifInsidePad, {10, 10}, {21, 21}, true, {21, 21}, {0, 0, 10, 10}, {5, 5, 15, 15}},
    {"InsidePad_NoUpscaleNeverShrinksCanvas", ifInsidePad, {10, 20}, {5, 100}, true, {5, 100}, {0, 0, 10, 20}, {0, 45, 5, 55}},
    {"OutsideCrop_EqualRatiosKeepWholeSource", ifOutsideCrop, {40, 20}, {20, 10}, false, {20, 10}, {0, 0, 40, 20}, {0, 0, 20, 10}},
    // A target width of 0 with a non-zero height is allowed and yields a 0-wide output.
    {"Inside_ZeroTargetWidth", ifInside, {40, 20}, {0, 10}, false, {0, 0}, {0, 0, 40, 20}, {0, 0, 0, 0}},
    {"OutsideCrop_ZeroTargetWidth", ifOutsideCrop, {40, 20}, {0, 10}, false, {0, 10}, {20, 0, 20, 20}, {0, 0, 0, 10}},
};
// clang-format on

std::string CaseName(const testing::TestParamInfo<FitCase>& info) {
  // gtest accepts letters, digits and underscores here and wants each name once per table, so new
  // labels have to keep to both rules.
  return info.param.label;
}

INSTANTIATE_TEST_SUITE_P(WorkedCases, CalculateFitTest, testing::ValuesIn(WorkedCases), CaseName);
INSTANTIATE_TEST_SUITE_P(Edges, CalculateFitTest, testing::ValuesIn(EdgeCases), CaseName);

// imageError tells which of the two exception types must arrive, and message is compared in full
// with what().
struct FitErrorCase {
  const char* label;
  int32_t fit;
  TPoint source;
  TPoint target;
  bool noUpscale;
  bool imageError;  // else EMathError
  const char* message;
};

TEST(CalculateFitErrors, RaiseTheirMessageAndLeaveOutputsAlone) {
  // Forming width / height decides the message: 10 / 0 is a division by zero, 0 / 0 an invalid
  // operation. The last row overflows because 65536 / 1 * 100000 = 6553600000 exceeds the 32-bit
  // maximum of 2147483647.
  const std::vector<FitErrorCase> cases = {
      {"fit 0", 0, {10, 10}, {10, 10}, false, true, "Unknown image fit (0)"},
      {"fit 8", 8, {10, 10}, {10, 10}, false, true, "Unknown image fit (8)"},
      {"fit -1", -1, {10, 10}, {10, 10}, false, true, "Unknown image fit (-1)"},
      {"target height 0", ifInside, {10, 10}, {10, 0}, false, false, "Division by zero"},
      {"target 0x0", ifInside, {10, 10}, {0, 0}, false, false, "Invalid floating point operation"},
      {"stretch needs no ratio but forms it", ifStretch, {10, 10}, {10, 0}, false, false, "Division by zero"},
      {"pad with target height 0", ifInsidePad, {10, 10}, {10, 0}, true, false, "Division by zero"},
      {"source height 0", ifInside, {10, 0}, {10, 10}, false, false, "Division by zero"},
      {"source 0x0", ifInside, {0, 0}, {10, 10}, false, false, "Invalid floating point operation"},
      // NoUpscale clamps before the ratios: a 0-wide source turns the 20x20 target into 0x10, so the
      // width then divides 0 by the zero source ratio (unclamped it would be 20 / 0).
      {"clamp before ratios", ifInside, {0, 10}, {20, 20}, true, false, "Invalid floating point operation"},
      // The source ratio is formed first.
      {"source checked before target", ifInside, {0, 0}, {10, 0}, false, false, "Invalid floating point operation"},
      // Both ratios come before the method is examined.
      {"ratio before method", 0, {10, 10}, {10, 0}, false, false, "Division by zero"},
      // A source 0 pixels wide has a zero ratio, which the methods then divide by.
      {"width by zero ratio", ifWidth, {0, 10}, {10, 10}, false, false, "Division by zero"},
      {"crop by zero ratio", ifOutsideCrop, {0, 10}, {0, 10}, false, false, "Invalid floating point operation"},
      {"height beyond 32 bits", ifHeight, {65536, 1}, {1, 100000}, false, false, "Arithmetic overflow"},
  };
  for (const FitErrorCase& c : cases) {
    SCOPED_TRACE(c.label);
    // No row could produce -7, so outputs that still hold it after the throw show that nothing was
    // written before the error was raised.
    TPoint size{-7, -7};
    TRect sourceRect{-7, -7, -7, -7};
    TRect destRect{-7, -7, -7, -7};
    // An exception of a type other than the two below leaves the loop, and gtest reports it as a
    // failure of the test.
    try {
      CalculateFit(c.fit, c.source, c.target, c.noUpscale, size, sourceRect, destRect);
      ADD_FAILURE() << "no error";
    } catch (const EImageError& e) {
      EXPECT_TRUE(c.imageError);
      EXPECT_STREQ(e.what(), c.message);
    } catch (const EMathError& e) {
      EXPECT_FALSE(c.imageError);
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(Text(size), "-7x-7");
    EXPECT_EQ(Text(sourceRect), "(-7, -7, -7, -7)");
    EXPECT_EQ(Text(destRect), "(-7, -7, -7, -7)");
  }
}

TEST(PercentOfSize, RoundsHalvesToEven) {
  struct Case {
    int32_t side;
    int32_t percent;
    int32_t pixels;
  };
  // 5 at 50% is 2.5 and gives 2, while 7 at 50% is 3.5 and gives 4. A side can vanish: 1 at 50% is
  // 0.5 and gives 0.
  const std::vector<Case> cases = {
      {5, 50, 2},
      {3, 50, 2},
      {7, 50, 4},
      {1, 50, 0},
      {3, 150, 4},
      {200, 150, 300},
      {640, 10000, 64000},
      {0, 75, 0},
      {333, 100, 333},
      // The ratio is a double: 2.1 and 0.1 lie just above their values, 16.7 just below, so
      // the products lie just off the half (an extended ratio gives 31, 251 and 0).
      {15, 210, 32},
      {15, 1670, 250},
      {5, 10, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(PercentOfSize(c.side, c.percent), c.pixels) << c.side << " at " << c.percent;
  // 200% of 2000000000 is 4000000000, beyond the 32-bit maximum, and must raise an error rather
  // than wrap.
  EXPECT_THROW(PercentOfSize(2000000000, 200), EMathError);
}

TEST(GetImageFitName, GivesDisplayNamesAndEmptyForOthers) {
  // The index is the number of the fit method, with 0 for none. A new method needs an entry here,
  // and the checks that treat 8 as unknown then have to move up.
  const std::vector<std::string> names = {"",       "Stretch", "Width",          "Height",
                                          "Inside", "Outside", "Inside and Pad", "Outside and Crop"};
  for (int32_t fit = 0; fit < static_cast<int32_t>(names.size()); ++fit) EXPECT_EQ(GetImageFitName(fit), names[fit]);
  EXPECT_EQ(GetImageFitName(8), "");
  EXPECT_EQ(GetImageFitName(-1), "");
}

TEST(GetImageFitName, FollowsAnAppliedTranslation) {
  const TResourceString* text = FindResourceString("uimagetools.sfitinsidepad");
  ASSERT_NE(text, nullptr);
  // This changes a string that the whole process shares. The check after it is non-fatal, so
  // ResetText is reached even when the name is wrong, and later tests see the original text.
  text->SetText("Einpassen und auffüllen");
  // The name has to be looked up on each call, since a copy kept from an earlier one would still
  // read "Inside and Pad".
  EXPECT_EQ(GetImageFitName(ifInsidePad), "Einpassen und auffüllen");
  text->ResetText();
  EXPECT_EQ(GetImageFitName(ifInsidePad), "Inside and Pad");
}

}  // namespace
}  // namespace vantrel
