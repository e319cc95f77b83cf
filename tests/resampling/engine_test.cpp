/*
 * Compares stretches of small images with bytes worked out by hand, or with the same picture
 * reached by a second route. Most tests go through the Stretch helpers, which draw a source over a
 * whole new target, and read the result back with GreyValues or Bytes. The pushed-row test hands
 * the same kernels one source row at a time and expects the bytes of the whole-image stretch. A
 * canvas draws into the image it was given and leaves the kernel to the caller, so both have to
 * outlive the drawing. Random images come from fixed seeds, so a failure can be repeated.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "ResamplingTestImages.h"
#include "platform/Exception.h"
#include "resampling/ImageCanvas.h"
#include "resampling/ImageResamplers.h"
#include "resampling/RowSource.h"
#include "resampling/SeparableResampler.h"

using namespace vantrel;
using namespace vantrel::testing;

namespace {

// Draws the source over the full area of a new target, whose layout may differ from the source's.
// The target is cleared first, so a pixel the stretch missed shows as zeros. The kernel stays the
// caller's and can be used again afterwards.
TRasterImage Stretch(const TRasterImage& source, int width, int height, TFPCustomInterpolation* interpolation,
                     TPixelLayout layout) {
  TRasterImage target(width, height, layout);
  target.Fill({});
  TFPImageCanvas canvas(target);
  canvas.SetInterpolation(interpolation);
  canvas.StretchImage(0, 0, width, height, source);
  // Drawing must leave the assigned kernel in place.
  EXPECT_EQ(canvas.Interpolation(), interpolation);
  return target;
}

// Keeps the source's layout and makes a kernel for this one call. The tests below treat id 5 as
// Lanczos and id 4 as Mitchell-Netravali.
TRasterImage Stretch(const TRasterImage& source, int width, int height, int id = 5) {
  const auto interpolation = CreateImageResampler(id);
  return Stretch(source, width, height, interpolation.get(), source.Layout());
}

// Reduces each pixel to one byte after checking that its three channels agree. The step of 3 fits
// Rgb8 only; four-channel data would be read out of step.
std::vector<uint8_t> GreyValues(const TRasterImage& image) {
  std::vector<uint8_t> values;
  for (size_t i = 0; i < image.ByteSize(); i += 3) {
    EXPECT_EQ(image.Data()[i], image.Data()[i + 1]);
    EXPECT_EQ(image.Data()[i], image.Data()[i + 2]);
    values.push_back(image.Data()[i]);
  }
  return values;
}

}  // namespace

TEST(Engine, OneRowCasesWithLanczos) {
  struct Case {
    std::vector<uint8_t> Source;
    int Width;
    std::vector<uint8_t> Expected;
  };
  const Case cases[] = {
      {{0, 255, 0, 255}, 2, {128, 128}},      // each half is 32767.5, rounded to 32768
      {{0, 255, 255}, 2, {85, 255}},          // taps 2/3, 1/3 and 1/3, 2/3
      {{0, 0, 255, 255, 255}, 2, {51, 255}},  // taps 0.4, 0.4, 0.2 and 0.2, 0.4, 0.4
      {{200}, 3, {200, 200, 200}},
      {{0, 100, 200}, 3, {0, 100, 200}},
      {{255, 255, 255, 255, 255, 255, 255}, 3, {255, 255, 255}},  // rounding up cannot pass 255
      {{9, 9, 9, 9}, 9, {9, 9, 9, 9, 9, 9, 9, 9, 9}},
  };
  // The height stays 1, so only the horizontal filter shapes the result. For {0, 0, 255, 255, 255}
  // the first output is 0.2 of 255, which is 51, and the second covers pixels 2 to 4, all 255.
  for (const Case& c : cases) EXPECT_EQ(GreyValues(Stretch(GreyRow(c.Source), c.Width, 1)), c.Expected) << c.Width;
}

TEST(Engine, EnlargingSamplesBetweenTheTwoPixels) {
  // Positions 0.125, 0.375, 0.625 and 0.875 between 0 and 255: the base class is linear,
  // 65535 times 0.125, 0.375, 0.625, 0.875 rounded, then the high byte.
  TFPBaseInterpolation base;
  // The last two values show the order of rounding. 65535 times 0.625 is 40959.375, rounded to
  // 40959 or 0x9FFF, whose high byte is 159 and not 160; likewise 0.875 gives 57343 or 0xDFFF, so
  // 223.
  EXPECT_EQ(GreyValues(Stretch(GreyRow({0, 255}), 4, 1, &base, TPixelLayout::Rgb8)),
            (std::vector<uint8_t>{32, 96, 159, 223}));
  EXPECT_EQ(GreyValues(Stretch(GreyRow({0, 255}), 4, 1, 2)), (std::vector<uint8_t>{32, 96, 159, 223}));
  // Id 1 does not blend here: each output takes the value of the source pixel it lies in.
  EXPECT_EQ(GreyValues(Stretch(GreyRow({0, 255}), 4, 1, 1)), (std::vector<uint8_t>{0, 0, 255, 255}));
  // Lanczos leans towards the nearer pixel, symmetrically.
  const std::vector<uint8_t> lanczos = GreyValues(Stretch(GreyRow({0, 255}), 4, 1, 5));
  // 32 and 223 are the linear results above, so the outer samples must lie closer to 0 and 255
  // than those.
  EXPECT_LT(lanczos[0], 32);
  EXPECT_GT(lanczos[3], 223);
  EXPECT_GT(lanczos[1], lanczos[0]);
  EXPECT_GT(lanczos[2], lanczos[1]);
  // Samples at mirrored positions swap their weights, so each pair adds up to 255. The tolerance
  // of 1 covers cutting each value down to a byte separately.
  EXPECT_NEAR(lanczos[0] + lanczos[3], 255, 1);
  EXPECT_NEAR(lanczos[1] + lanczos[2], 255, 1);
}

TEST(Engine, ChannelsAreFilteredWithoutPremultiplying) {
  const TRasterImage source = MakeImage(2, 1, TPixelLayout::Rgba8, {0, 0, 0, 0, 255, 255, 255, 255});
  // Premultiplying would give the transparent black pixel no weight and leave the colour at 255.
  // Filtered on its own, each channel is the mean of 0 and 65535, rounded to 32768, whose high
  // byte is 128.
  EXPECT_EQ(Bytes(Stretch(source, 1, 1)), (std::vector<uint8_t>{128, 128, 128, 128}));
  const TRasterImage column = MakeImage(1, 2, TPixelLayout::Rgba8, {0, 0, 0, 0, 255, 255, 255, 255});
  // The same two pixels as a column take the vertical filter to the same answer.
  EXPECT_EQ(Bytes(Stretch(column, 1, 1)), (std::vector<uint8_t>{128, 128, 128, 128}));
  // Without alpha the source reads alpha 65535, which a target with alpha receives.
  const TRasterImage rgb = MakeImage(2, 1, TPixelLayout::Rgb8, {10, 20, 30, 50, 60, 70});
  auto lanczos = CreateImageResampler(5);
  EXPECT_EQ(Bytes(Stretch(rgb, 1, 1, lanczos.get(), TPixelLayout::Rgba8)), (std::vector<uint8_t>{30, 40, 50, 255}));
  // Dropping alpha must not weight the colour by it either, so the three channels stay at 128.
  EXPECT_EQ(Bytes(Stretch(source, 1, 1, lanczos.get(), TPixelLayout::Rgb8)), (std::vector<uint8_t>{128, 128, 128}));
}

TEST(Engine, UnchangedAxisIsCopied) {
  std::mt19937 random(7);
  for (TPixelLayout layout : {TPixelLayout::Rgb8, TPixelLayout::Rgba8}) {
    const TRasterImage source = RandomImage(6, 5, layout, random);
    // With both sizes unchanged even a kernel that reaches over neighbouring pixels must give the
    // source back byte for byte.
    EXPECT_EQ(Bytes(Stretch(source, 6, 5)), Bytes(source));
    // Same width: columns do not mix, each is resampled on its own.
    const TRasterImage shrunk = Stretch(source, 6, 2);
    const TRasterImage grown = Stretch(source, 6, 9);
    for (int x = 0; x < 6; ++x) {
      // Each column is cut out and stretched as an image one pixel wide; a difference from the
      // full result would mean that neighbouring columns had leaked in.
      TRasterImage column(1, 5, layout);
      for (int y = 0; y < 5; ++y) column.SetColor(0, y, source.GetColor(x, y));
      for (const TRasterImage* result : {&shrunk, &grown}) {
        const TRasterImage alone = Stretch(column, 1, result->Height());
        for (int y = 0; y < result->Height(); ++y) EXPECT_EQ(result->GetColor(x, y), alone.GetColor(0, y)) << x;
      }
    }
    // Same height: a one-row image keeps its row vertically.
    const TRasterImage row = RandomImage(7, 1, layout, random);
    const TRasterImage wide = Stretch(row, 3, 1);
    const TRasterImage tall = Stretch(row, 3, 4);
    // With a single source row, each of the four output rows can only repeat the horizontal
    // result.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(tall.GetColor(x, y), wide.GetColor(x, 0));
  }
}

TEST(Engine, EmptyTargetOrSourceDrawsNothing) {
  const TRasterImage source = GreyRow({1, 2, 3});
  TRasterImage target(4, 4, TPixelLayout::Rgb8);
  // The high byte of 0x4242 is 0x42, so the 4 x 4 x 3 = 48 bytes stay 0x42 as long as nothing is
  // drawn.
  target.Fill({0x4242, 0x4242, 0x4242, 0});
  TFPImageCanvas canvas(target);
  auto lanczos = CreateImageResampler(5);
  canvas.SetInterpolation(lanczos.get());
  canvas.StretchImage(0, 0, 0, 3, source);
  canvas.StretchImage(0, 0, 3, 0, source);
  // A negative width draws nothing; it does not mirror the picture.
  canvas.StretchImage(0, 0, -2, 3, source);
  canvas.StretchImage(0, 0, 3, 3, TRasterImage(0, 0, TPixelLayout::Rgb8));
  // This source has a width but no rows, so checking the width alone would not be enough.
  canvas.StretchImage(0, 0, 3, 3, TRasterImage(5, 0, TPixelLayout::Rgba8));
  EXPECT_EQ(Bytes(target), std::vector<uint8_t>(48, 0x42));
}

TEST(Engine, CanvasWithoutInterpolationUsesMitchellNetravali) {
  std::mt19937 random(3);
  const TRasterImage source = RandomImage(3, 2, TPixelLayout::Rgba8, random);
  TRasterImage byDefault(8, 7, TPixelLayout::Rgba8);
  TFPImageCanvas canvas(byDefault);
  // No kernel has been set, so the canvas has to supply its own for this call. Both axes change
  // size, which brings both filter directions into the comparison.
  canvas.StretchImage(0, 0, 8, 7, source);
  EXPECT_EQ(canvas.Interpolation(), nullptr);  // nothing assigned or kept behind
  const TRasterImage mitchell = Stretch(source, 8, 7, 4);
  ASSERT_NE(Bytes(mitchell), Bytes(Stretch(source, 8, 7, 5)));  // the kernels can be told apart here
  EXPECT_EQ(Bytes(byDefault), Bytes(mitchell));
}

TEST(Engine, OneKernelServesManyStretches) {
  std::mt19937 random(5);
  const TRasterImage a = RandomImage(9, 4, TPixelLayout::Rgb8, random);
  const TRasterImage b = RandomImage(2, 6, TPixelLayout::Rgb8, random);
  auto kernel = CreateImageResampler(5);
  const std::vector<uint8_t> first = Bytes(Stretch(a, 4, 7, kernel.get(), TPixelLayout::Rgb8));
  // This stretch differs in source and target size on both axes, so anything the kernel carried
  // over from it would alter the repeat below.
  Stretch(b, 5, 3, kernel.get(), TPixelLayout::Rgb8);
  EXPECT_EQ(Bytes(Stretch(a, 4, 7, kernel.get(), TPixelLayout::Rgb8)), first);
}

// One source's rows pushed, each once, into several resamples at once (as one decoder feeds
// several outputs): each gives the bytes of its own stretch of the whole picture, those
// through an origin and a clip, into another layout or copied included. A resample that is done
// drops the rows after it; a source shorter than the tables read fails.
TEST(Engine, PushedRowsFeedSeveralResamplesAtOnce) {
  std::mt19937 random(11);
  for (TPixelLayout layout : {TPixelLayout::Rgb8, TPixelLayout::Rgba8}) {
    const TRasterImage source = RandomImage(37, 29, layout, random);
    struct TCase {
      int Id, Width, Height;
      TPixelLayout Target;
      bool Clipped;
    };
    // Between them the cases shrink both axes, keep only the width, keep only the height, shrink
    // one axis while enlarging the other, copy unchanged, and reduce to a single pixel.
    const TCase cases[] = {{5, 11, 7, layout, false},           {4, 37, 6, TPixelLayout::Rgba8, false},
                           {3, 20, 29, TPixelLayout::Rgb8, true}, {2, 5, 40, layout, false},
                           {1, 37, 29, layout, false},            {1, 1, 1, layout, true}};
    std::vector<TRasterImage> pushed, whole;
    std::vector<std::unique_ptr<TFPCustomInterpolation>> kernels;
    std::vector<std::unique_ptr<TFPImageCanvas>> canvases;
    std::vector<std::unique_ptr<TRowResampler>> resamplers;
    // The canvases made in the loop go on drawing into these images after later ones are added.
    // Growing the vector would move the images and leave those canvases pointing at freed memory.
    // The whole images need no such care, as their canvas is used only within its own turn of the
    // loop.
    pushed.reserve(std::size(cases));
    for (const TCase& c : cases) {
      kernels.push_back(CreateImageResampler(c.Id));
      for (std::vector<TRasterImage>* images : {&pushed, &whole}) {
        // Two spare columns and rows leave a margin round the picture, and the fill has a
        // different value in each channel, so stray pixels and swapped channels both show in the
        // comparison.
        images->emplace_back(c.Width + 2, c.Height + 2, c.Target);
        images->back().Fill({0x1111, 0x2222, 0x3333, 0x4444});
      }
      const auto drawOn = [&](TRasterImage& image) {
        auto canvas = std::make_unique<TFPImageCanvas>(image);
        canvas->OriginX = c.Clipped ? 1 : 0;
        canvas->Clipping = c.Clipped;
        // For the 20 x 29 case the picture covers columns 2 to 21 and rows 1 to 29, and the clip
        // cuts off row 1 and columns 20 and 21. The clipped 1 x 1 case lands on column 2, beyond
        // its right edge of 1, so nothing of it is drawn.
        canvas->ClipRect = TRect{0, 2, c.Width, c.Height + 1};
        return canvas;
      };
      std::unique_ptr<TFPImageCanvas> wholeCanvas = drawOn(whole.back());
      wholeCanvas->SetInterpolation(kernels.back().get());
      wholeCanvas->StretchImage(1, 1, c.Width, c.Height, source);
      canvases.push_back(drawOn(pushed.back()));
      // The position and size have to match the StretchImage call above, or the two pictures could
      // not be equal. The cast to a reference throws if a kernel is not a TFPBaseInterpolation.
      resamplers.push_back(dynamic_cast<TFPBaseInterpolation&>(*kernels.back())
                               .StartRows(source.Width(), source.Height(), layout, *canvases.back(), 1, 1, c.Width,
                                          c.Height));
    }
    for (int y = 0; y < source.Height(); ++y)
      for (const auto& resampler : resamplers) {
        // Pushed counts the source rows received, not the rows drawn: it reaches 29 in each case,
        // though the targets are from 1 to 40 rows high.
        resampler->Push(source.Row(y));
        EXPECT_EQ(resampler->Pushed(), y + 1);
      }
    for (size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE("case " + std::to_string(i) + ", " + std::to_string(ChannelCount(layout)) + " channels");
      // Completion is expected even where the clip leaves nothing to draw.
      EXPECT_TRUE(resamplers[i]->Done());
      EXPECT_EQ(Bytes(pushed[i]), Bytes(whole[i]));
    }
    // Done before the last row: rows 0..2 are all a shrink to one row of the top third reads.
    TRasterImage top(4, 1, layout);
    TFPImageCanvas topCanvas(top);
    auto area = CreateImageResampler(1);
    TRasterImage third(source.Width(), 3, layout);
    // Both images have the same width and layout, so this many bytes from the start are exactly
    // rows 0 to 2.
    std::copy(source.Data(), source.Data() + third.ByteSize(), third.Data());
    const auto shrink = dynamic_cast<TFPBaseInterpolation&>(*area).StartRows(source.Width(), 3, layout, topCanvas, 0,
                                                                             0, 4, 1);
    for (int y = 0; y < 3; ++y) shrink->Push(source.Row(y));
    EXPECT_TRUE(shrink->Done());
    shrink->Push(source.Row(3));  // dropped
    TRasterImage expected(4, 1, layout);
    TFPImageCanvas expectedCanvas(expected);
    expectedCanvas.SetInterpolation(area.get());
    expectedCanvas.StretchImage(0, 0, 4, 1, third);
    EXPECT_EQ(Bytes(top), Bytes(expected));
    // Tables for more rows than the source gives.
    TImageRowSource shortRows(third);
    const auto tall = dynamic_cast<TFPBaseInterpolation&>(*area).StartRows(source.Width(), source.Height(), layout,
                                                                           topCanvas, 0, 0, 4, 1);
    // The tables expect 29 rows and the source runs out after 3, so PushAll must throw instead of
    // returning as if the picture were complete.
    EXPECT_THROW(tall->PushAll(shortRows), Exception);
  }
}

TEST(Canvas, DrawPixelAppliesOriginAndClippingAndDropsOutside) {
  TRasterImage target(4, 3, TPixelLayout::Rgba8);
  target.Fill({});
  TFPImageCanvas canvas(target);
  // All eight bytes differ, so a swapped channel, or a low byte stored in place of the high one,
  // would show.
  const TFPColor c{0x1234, 0x5678, 0x9ABC, 0xDEF0};
  canvas.DrawPixel(0, 0, c);
  canvas.DrawPixel(4, 0, c);
  canvas.DrawPixel(-1, 2, c);
  canvas.DrawPixel(3, 3, c);
  canvas.OriginX = 2;
  canvas.OriginY = 1;
  canvas.DrawPixel(1, 1, c);    // lands on (3, 2)
  canvas.DrawPixel(2, 0, c);    // (4, 1) is outside
  canvas.DrawPixel(-2, -1, c);  // back on (0, 0)
  canvas.Clipping = true;
  canvas.ClipRect = {1, 0, 3, 2};
  canvas.DrawPixel(-1, -1, {});  // (1, 0) inside the clip rectangle
  canvas.DrawPixel(1, 0, {});    // (3, 1) clipped: Right is exclusive
  canvas.DrawPixel(-2, 0, {});   // (0, 1) clipped
  std::vector<uint8_t> expected(48, 0);
  const uint8_t bytes[4] = {0x12, 0x56, 0x9A, 0xDE};
  // Only (0, 0) and (3, 2) keep the colour. The second starts at (2 * 4 + 3) * 4 = 44, the last
  // four of the 48 bytes.
  for (int offset : {0, (2 * 4 + 3) * 4}) std::copy(bytes, bytes + 4, expected.begin() + offset);
  EXPECT_EQ(Bytes(target), expected);
}
