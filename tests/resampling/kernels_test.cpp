/*
 * Checks the kernels as plain functions and the nearest-sample interpolation through a canvas,
 * both against written-out values. The objects come from CreateImageResampler by number. The
 * kernel tests reach KernelValue and SupportRadius by casting to TFPBaseInterpolation, a class
 * that id 0 does not derive from. The nearest-sample tests go through SetInterpolation and
 * StretchImage instead and compare the target's whole buffer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ResamplingTestImages.h"
#include "platform/Exception.h"
#include "resampling/ImageCanvas.h"
#include "resampling/ImageResamplers.h"
#include "resampling/TapTable.h"

using namespace vantrel;
using namespace vantrel::testing;

namespace {

// The result refers into the caller's object and must not outlive it. A wrong type, such as id 0,
// makes the reference cast throw std::bad_cast instead of giving null.
const TFPBaseInterpolation& Kernel(const std::unique_ptr<TFPCustomInterpolation>& object) {
  return dynamic_cast<const TFPBaseInterpolation&>(*object);
}

}  // namespace

TEST(Kernels, ValuesAtChosenPoints) {
  struct Case {
    int Id;
    double X;
    double Expected;
    // Zero asks for exact equality; other values allow for rounding in results built from thirds
    // or pi.
    double Tolerance;
  };
  const double pi = std::numbers::pi;
  // Lanczos is Sinc(x) * Sinc(x / 3): at 0.5 that is (2 / pi) * (3 / pi) = 6 / pi^2. For kernels 3
  // and 4 the values at -1, 0 and 1 add up to 1, as in 1/18 + 8/9 + 1/18.
  const Case cases[] = {
      {1, 0.5, 1, 0},
      {1, -0.5, 1, 0},
      {1, 0.5000001, 0, 0},
      {1, -0.75, 0, 0},
      {1, 0, 1, 0},
      {2, 0, 1, 0},
      {2, 0.25, 0.75, 0},
      {2, -0.25, 0.75, 0},
      {2, -1, 0, 0},
      {2, 1, 0, 0},
      {2, 1.5, 0, 0},
      {3, 0, 2.0 / 3.0, 1e-15},
      {3, 1, 1.0 / 6.0, 1e-15},
      {3, -1, 1.0 / 6.0, 1e-15},
      {3, 0.5, 0.4791666666666667, 1e-15},
      {3, 2, 0, 0},
      {3, -2.5, 0, 0},
      {3, 1.5, 1.0 / 48.0, 1e-15},
      {4, 0, 8.0 / 9.0, 1e-15},
      {4, 1, 1.0 / 18.0, 1e-15},
      {4, -1, 1.0 / 18.0, 1e-15},
      {4, 2, 0, 0},
      {4, -2, 0, 0},
      {4, 7, 0, 0},
      {5, 0, 1, 0},
      {5, 0.5, 6 / (pi * pi), 1e-15},
      {5, -0.5, 6 / (pi * pi), 1e-15},
      {5, 1.0 / 3.0, 0.810300925812177, 1e-15},
      {5, 1.5, -4 / (3 * pi * pi), 1e-15},
      {5, -1.5, -4 / (3 * pi * pi), 1e-15},
      {5, 1, 0, 1e-15},
      {5, 2, 0, 1e-15},
      {5, 3, 0, 0},
      {5, -3, 0, 0},
      {5, 4.25, 0, 0},
  };
  for (const Case& c : cases) {
    const auto object = CreateImageResampler(c.Id);
    const double value = Kernel(object).KernelValue(c.X);
    if (c.Tolerance == 0)
      EXPECT_EQ(value, c.Expected) << "id " << c.Id << " at " << c.X;
    else
      EXPECT_NEAR(value, c.Expected, c.Tolerance) << "id " << c.Id << " at " << c.X;
  }
  // Lanczos is 0 at 3 exactly, not just near it, and symmetric everywhere.
  const auto lanczos = CreateImageResampler(5);
  // The step is a power of two, so x stays exact and hits 1, 2 and 3 themselves before running
  // past the support.
  for (double x = 0; x < 3.5; x += 0.0625) EXPECT_EQ(Kernel(lanczos).KernelValue(x), Kernel(lanczos).KernelValue(-x));
}

TEST(Kernels, FactoryMakesEachIdAndSupportRadius) {
  EXPECT_NE(dynamic_cast<TNearestSampleInterpolation*>(CreateImageResampler(0).get()), nullptr);
  EXPECT_EQ(dynamic_cast<TFPBaseInterpolation*>(CreateImageResampler(0).get()), nullptr);
  EXPECT_NE(dynamic_cast<TImageResamplerBox*>(CreateImageResampler(1).get()), nullptr);
  EXPECT_NE(dynamic_cast<TImageResamplerLinear*>(CreateImageResampler(2).get()), nullptr);
  EXPECT_NE(dynamic_cast<TImageResamplerSpline*>(CreateImageResampler(3).get()), nullptr);
  EXPECT_NE(dynamic_cast<TMitchellNetravaliInterpolation*>(CreateImageResampler(4).get()), nullptr);
  EXPECT_NE(dynamic_cast<TImageResamplerLanczos*>(CreateImageResampler(5).get()), nullptr);
  // Indexed by id; entry 0 is a filler, since the loop starts at 1.
  const double radius[] = {0, 1, 1, 2, 2, 3};
  for (int id = 1; id <= 5; ++id) EXPECT_EQ(Kernel(CreateImageResampler(id)).SupportRadius(), radius[id]) << id;
  // The base class returns its argument, so unlike the real kernels it rises from the centre and
  // is not symmetric.
  TFPBaseInterpolation base;
  EXPECT_EQ(base.KernelValue(0.3), 0.3);
  EXPECT_EQ(base.KernelValue(-2), -2);
  EXPECT_EQ(base.SupportRadius(), 1);
}

TEST(Kernels, UnknownIdsFailWithTheirNumber) {
  // The first element names the pair type, which lets the braced ones after it convert.
  for (const auto& [id, message] : {std::pair{6, "Unknown image resampler (6)"},
                                    {-1, "Unknown image resampler (-1)"},
                                    {1000, "Unknown image resampler (1000)"}}) {
    try {
      CreateImageResampler(id);
      // Reached only when nothing was thrown; it records the failure and lets the remaining ids
      // run.
      ADD_FAILURE() << id;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
}

TEST(Kernels, LanczosObjectsAreIndependentWithRadiusThree) {
  auto first = CreateImageResampler(5);
  auto second = CreateImageResampler(5);
  ASSERT_NE(first.get(), second.get());
  for (auto* object : {first.get(), second.get()}) {
    const auto& lanczos = dynamic_cast<const TImageResamplerLanczos&>(*object);
    EXPECT_EQ(lanczos.Radius(), 3.0);
    EXPECT_EQ(lanczos.InverseRadius(), 1 / 3.0);
    EXPECT_EQ(lanczos.SupportRadius(), 3.0);
  }
  // Taken while both objects exist, so that state shared with the first would show once that one
  // is destroyed.
  const double before = Kernel(second).KernelValue(0.7);
  first.reset();
  EXPECT_EQ(Kernel(second).KernelValue(0.7), before);
  // The window is the sinc stretched to the radius: 1.5 / 3 = 0.5.
  EXPECT_EQ(dynamic_cast<const TImageResamplerLanczos&>(*second).WindowValue(1.5), TWindowedSincKernel::Sinc(0.5));
}

// Each case is one row (or, transposed, one column) of grey values.
TEST(NearestSample, PicksNearestSourcePixelWithHalvesToEven) {
  struct Case {
    std::vector<uint8_t> Source;
    int Width;
    std::vector<uint8_t> Expected;
  };
  // The expected values fit the position i * (n - 1) / (width - 1), ends on ends: 5 pixels to 3
  // sample 0, 2 and 4. A width of 1 has no such step and takes (n - 1) / 2.
  const Case cases[] = {
      {{10, 20, 30}, 5, {10, 10, 20, 30, 30}},  // 0.5 -> 0, 1.5 -> 2
      {{10, 20}, 5, {10, 10, 10, 20, 20}},      // 0.25, 0.5 -> 0, 0.75
      {{10, 20, 30, 40, 50}, 3, {10, 30, 50}},
      {{10, 20, 30}, 1, {20}},      // one pixel: the middle
      {{10, 20, 30, 40}, 1, {30}},  // middle 1.5 goes to 2
      {{10, 20}, 1, {10}},          // middle 0.5 goes to 0
      {{77}, 4, {77, 77, 77, 77}},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.Source.size());
    // The same values run along each axis in turn, so both must round alike.
    for (bool vertical : {false, true}) {
      const TRasterImage source = MakeImage(vertical ? 1 : n, vertical ? n : 1, TPixelLayout::Rgb8, [&] {
        std::vector<uint8_t> bytes;
        // The three channels differ, so swapped or mixed channels would show.
        for (uint8_t v : c.Source) bytes.insert(bytes.end(), {v, uint8_t(v + 1), uint8_t(v + 2)});
        return bytes;
      }());
      TRasterImage target(vertical ? 1 : c.Width, vertical ? c.Width : 1, TPixelLayout::Rgb8);
      TFPImageCanvas canvas(target);
      auto nearest = CreateImageResampler(0);
      canvas.SetInterpolation(nearest.get());
      canvas.StretchImage(0, 0, target.Width(), target.Height(), source);
      std::vector<uint8_t> expected;
      for (uint8_t v : c.Expected) expected.insert(expected.end(), {v, uint8_t(v + 1), uint8_t(v + 2)});
      EXPECT_EQ(Bytes(target), expected) << "width " << c.Width << (vertical ? " vertical" : "");
    }
  }
}

TEST(NearestSample, CopiesColourUnchangedAndDrawsNothingForEmptyAreas) {
  // The first pixel has alpha 0 but a colour; blending would lose it, a plain copy keeps it.
  const TRasterImage source = MakeImage(2, 1, TPixelLayout::Rgba8, {1, 2, 3, 0, 250, 251, 252, 128});
  TRasterImage target(3, 2, TPixelLayout::Rgba8);
  // 16-bit channels: 0x1111 is stored as the byte 0x11, which is 17 in the lists below.
  target.Fill({0x1111, 0x1111, 0x1111, 0x1111});
  TFPImageCanvas canvas(target);
  // This object lives on the stack, so the canvas must not take ownership of the pointer it is
  // given.
  TNearestSampleInterpolation nearest;
  canvas.SetInterpolation(&nearest);
  // Zero width, negative height and an empty source must each leave all 3 * 2 * 4 = 24 bytes as
  // filled.
  canvas.StretchImage(0, 0, 0, 2, source);
  canvas.StretchImage(0, 0, 3, -1, source);
  canvas.StretchImage(0, 0, 3, 2, TRasterImage(0, 4, TPixelLayout::Rgba8));
  EXPECT_EQ(Bytes(target), std::vector<uint8_t>(24, 0x11));
  // Starting at x = 1, the single source row is repeated in both target rows and column 0 keeps
  // its fill.
  canvas.StretchImage(1, 0, 2, 2, source);
  EXPECT_EQ(Bytes(target), (std::vector<uint8_t>{17, 17, 17, 17, 1, 2, 3, 0, 250, 251, 252, 128,  //
                                                 17, 17, 17, 17, 1, 2, 3, 0, 250, 251, 252, 128}));
}
