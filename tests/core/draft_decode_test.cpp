// A large JPEG decoded at 1/2, 1/4 or 1/8 of its size before the resize: the scale chosen
// from the fit, the plan's size and memory, and an output of exactly the size, and nearly
// the pixels, of the whole decode.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/ImageFileHeader.h"
#include "core/ImageTool.h"
#include "core/core_test_support.h"
#include "support/IndependentDecoder.h"
#include "support/ScratchFolder.h"

using namespace vantrel;
using namespace vantrel::testing;

namespace {

// A photo-like JPEG by Pillow: smooth areas, edges and grain; orientation as EXIF asks.
std::string MakeJpeg(const TScratchFolder& dir, const std::string& name, int width, int height,
                     int orientation = 1) {
  // The path is pasted into the script between single quotes, so it must not hold a quote or a
  // backslash. EXIF tag 0x0112 is the orientation: 1 is upright, and 6 is shown after a quarter
  // turn, which swaps the sides.
  const std::string path = dir.File(name);
  const std::string script = "import random\n"
                             "from PIL import Image, ImageFilter\n"
                             "random.seed(11)\n"
                             "w, h = " + std::to_string(width) + ", " + std::to_string(height) + "\n"
                             "f = Image.effect_mandelbrot((w, h), (-2, -1.2, 0.8, 1.2), 60).convert('L')\n"
                             "r = Image.radial_gradient('L').resize((w, h))\n"
                             "g = Image.linear_gradient('L').resize((w, h)).rotate(90)\n"
                             "im = Image.merge('RGB', (f, r, g)).filter(ImageFilter.GaussianBlur(1))\n"
                             "exif = Image.Exif()\n"
                             "exif[0x0112] = " + std::to_string(orientation) + "\n"
                             "im.save('" + path + "', quality=92, exif=exif)\n";
  WriteText(dir.File(name + ".py"), script);
  // A function that returns a value cannot use ASSERT, so a failed script is recorded here and the
  // test goes on with a path that may have no file.
  EXPECT_EQ(std::system(("/usr/bin/python3 " + ShellQuote(dir.File(name + ".py"))).c_str()), 0);
  return path;
}

struct TResult {
  int Width = 0, Height = 0;
  std::vector<uint8_t> Pixels;
};

// Runs one whole resize and copies the pixels out, because the image belongs to the tool, which
// ends with this call. The plan checked is that of the whole picture even when the options ask for
// a draft, so CheckPlannedSize has to accept a draft decode against it.
TResult Resize(const std::string& path, TImageOptions options, bool streaming) {
  TImageTool tool(options);
  // Set before the open, as it decides how the file is loaded.
  tool.StreamRows = streaming;
  const TImageFileHeader header = ReadImageFileHeader(path);
  tool.OpenFromFile(path);
  tool.CheckPlannedSize(header.Plan);
  tool.ResizeImage();
  const TRasterImage& image = tool.Image->Image();
  return {image.Width(), image.Height(), std::vector<uint8_t>(image.Data(), image.Data() + image.ByteSize())};
}

// The mean difference of the bytes, and the share of them more than 8 levels apart.
double MeanDifference(const TResult& a, const TResult& b, double& far) {
  // Both results must have equally many bytes, since the loop counts over a and reads b at the
  // same index; the caller asserts equal sides first. The bytes widen to int before the
  // subtraction, so 3 against 10 gives 7 and does not wrap. A difference of exactly 8 is not
  // counted as far.
  double sum = 0;
  size_t apart = 0;
  for (size_t i = 0; i < a.Pixels.size(); ++i) {
    const int d = std::abs(a.Pixels[i] - b.Pixels[i]);
    sum += d;
    apart += d > 8;
  }
  far = a.Pixels.empty() ? 0 : static_cast<double>(apart) / static_cast<double>(a.Pixels.size());
  return a.Pixels.empty() ? 0 : sum / static_cast<double>(a.Pixels.size());
}

}  // namespace

// No file is decoded here: the plan is filled by hand, and DraftDenominator works from its size
// and the options alone.
TEST(DraftDecode, TheStrongestScaleThatKeepsTwiceTheDrawnSize) {
  TDecodePlan plan;
  plan.Width = 4000;
  plan.Height = 3000;
  plan.DraftScales = true;
  struct Case {
    const char* Label;
    int32_t Fit, Width, Height;
    bool Percent;
    int Denominator;
  };
  // Each case turns on which scaled size still has twice the drawn size in both directions. For
  // 800 x 600 that needs 1600 x 1200: 1/2 gives 2000 x 1500, but 1/4 only 1000 x 750. Ten percent
  // draws 400 x 300, so 1/4 is enough and 1/8, at 500 x 375, is not. The narrow crop needs 2800
  // rows for its height of 1400, and the stretch 2000 rows, while 1/2 has 1500; so both stay whole
  // although their widths are small.
  const Case cases[] = {
      {"to 800 x 600: 2000 x 1500 is the last at least twice", ifInside, 800, 600, false, 2},
      {"to 500 x 375: exactly twice at 1/4", ifInside, 500, 375, false, 4},
      {"to 250 x 100: 1/8 within the box", ifInside, 250, 100, false, 8},
      {"to 2001 wide: less than twice", ifWidth, 2001, 100, false, 1},
      {"10 percent: of the whole size", ifInside, 10, 10, true, 4},
      {"a narrow crop: the used part counts", ifOutsideCrop, 100, 1400, false, 1},
      {"stretched: both directions", ifStretch, 100, 1000, false, 1},
  };
  for (const Case& c : cases) {
    TImageTool tool;
    tool.Options.DraftDecode = true;
    tool.Options.ResizeFit = static_cast<TImageFit>(c.Fit);
    tool.Options.TargetWidth = c.Width;
    tool.Options.TargetHeight = c.Height;
    tool.Options.PercentageSize = c.Percent;
    EXPECT_EQ(tool.DraftDenominator(plan), c.Denominator) << c.Label;
    tool.Options.DraftDecode = false;
    EXPECT_EQ(tool.DraftDenominator(plan), 1) << c.Label << ", off";
  }
  // A class that cannot decode a draft is decoded whole.
  TImageTool tool;
  // A target this small would allow 1/8 of the picture, so the answer 1 can only come from
  // DraftScales being off.
  tool.Options.DraftDecode = true;
  tool.Options.TargetWidth = tool.Options.TargetHeight = 50;
  plan.DraftScales = false;
  EXPECT_EQ(tool.DraftDenominator(plan), 1);

  // The plan of a draft decode: sides rounded up as libjpeg rounds them.
  plan.DraftScales = true;
  // 4001 / 4 is 1000.25 and gives 1001, which tells rounding up from rounding to the nearest; 2999
  // / 4 is 749.75 and gives 750, which rules out rounding down.
  plan.Width = 4001;
  plan.Height = 2999;
  const TDecodePlan quarter = DraftDecodePlan(plan, 4);
  EXPECT_EQ(quarter.Width, 1001);
  EXPECT_EQ(quarter.Height, 750);
}

TEST(DraftDecode, TheOutputHasTheSizeAndNearlyThePixelsOfTheWholeDecode) {
  TScratchFolder dir;
  // The odd sides make the scaled sizes round: at 1/8 they are 201 x 151, just enough for twice
  // the 100 x 75 of the first case. The second file is stored as 1203 x 1601 and turns upright to
  // 1601 x 1203, so its sides swap between decoding and output.
  const std::string upright = MakeJpeg(dir, "upright.jpg", 1601, 1203);
  const std::string turned = MakeJpeg(dir, "turned.jpg", 1203, 1601, 6);
  struct Case {
    const char* Label;
    std::string Path;
    int32_t Fit, Width, Height;
    int32_t Filter;
  };
  const Case cases[] = {
      {"inside, 1/8", upright, ifInside, 100, 100, rfAreaAverage},
      {"inside, 1/2, Lanczos", upright, ifInside, 400, 300, rfLanczos},
      {"outside and crop, 1/4", upright, ifOutsideCrop, 150, 150, rfAreaAverage},
      {"inside and pad, turned upright", turned, ifInsidePad, 300, 100, rfMitchell},
  };
  for (const Case& c : cases)
    for (const bool streaming : {true, false}) {
      SCOPED_TRACE(std::string(c.Label) + (streaming ? ", streamed" : ", whole"));
      // The options are made anew in each round because DraftDecode is switched on below; kept
      // from the round before, they would make the exact result a draft as well.
      TImageOptions options;
      options.ResizeFit = static_cast<TImageFit>(c.Fit);
      options.TargetWidth = c.Width;
      options.TargetHeight = c.Height;
      options.ResampleFilter = c.Filter;
      const TResult exact = Resize(c.Path, options, streaming);
      options.DraftDecode = true;
      const TResult draft = Resize(c.Path, options, streaming);
      // These stop the test on a mismatch, because MeanDifference may only compare results of
      // equal size.
      ASSERT_EQ(draft.Width, exact.Width);
      ASSERT_EQ(draft.Height, exact.Height);
      // The decoder's scaled transform is not the filter, so fine detail differs a little.
      double far = 0;
      // This call also fills far, so it must come before the check of far.
      EXPECT_LE(MeanDifference(draft, exact, far), 2.5);
      EXPECT_LE(far, 0.03);
      // Without this line an ignored DraftDecode would pass, as two whole decodes differ by
      // nothing.
      EXPECT_NE(draft.Pixels, exact.Pixels);  // it was a draft
    }
}

TEST(DraftDecode, PlanAndNamesSeeTheWholePictureAndMemoryTheDraft) {
  TScratchFolder dir;
  const std::string path = MakeJpeg(dir, "photo.jpg", 1600, 1200);
  const TImageFileHeader header = ReadImageFileHeader(path);
  ASSERT_TRUE(header.Plan.DraftScales);
  TImageTool tool;
  tool.Options.TargetWidth = tool.Options.TargetHeight = 20;
  tool.Options.PercentageSize = true;  // 20 % of 1600 x 1200: 320 x 240, drawn from 1/2
  tool.Options.TargetPattern = "%FILE%-%WIDTH%x%HEIGHT%";
  // Both decoded whole (not streamed): the draft holds a quarter of the picture.
  tool.StreamRows = false;
  const int64_t whole = tool.EstimateMemory(header.Plan, 0);
  tool.Options.DraftDecode = true;
  EXPECT_EQ(tool.DraftDenominator(header.Plan), 2);
  // The whole picture takes 1600 x 1200 x 3 = 5,760,000 bytes and the draft 1,440,000, a saving of
  // 4,320,000. The test asks for more than 2,880,000, which leaves room for other memory in the
  // estimate.
  EXPECT_LT(tool.EstimateMemory(header.Plan, 0), whole - 1600 * 1200 * 3 / 2);
  tool.StreamRows = true;
  tool.OpenFromFile(path);
  // Image holds the decoded draft, while ImageSize goes on giving the size of the whole picture.
  // Percentages depend on that: 20 % of the draft would be 160 x 120 instead of the 320 x 240
  // expected below.
  EXPECT_EQ(tool.Image->Width(), 800);  // decoded at half the size
  EXPECT_EQ(tool.ImageSize(), (TPoint{1600, 1200}));
  EXPECT_NO_THROW(tool.CheckPlannedSize(header.Plan));
  tool.ResizeImage();
  EXPECT_EQ(tool.ImageSize(), (TPoint{320, 240}));
  EXPECT_EQ(std::filesystem::path(tool.GetTargetFileName()).filename(), "photo-320x240.jpg");
}
