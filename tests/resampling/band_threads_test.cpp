#include <gtest/gtest.h>

#include <random>

#include "ResamplingTestImages.h"
#include "resampling/ImageCanvas.h"
#include "resampling/ImageResamplers.h"
#include "resampling/SeparableResampler.h"

namespace vantrel {
namespace {

std::vector<uint8_t> Resample(const TRasterImage& source, int width, int height, int threads) {
  SetResampleThreadLimit(threads);
  TRasterImage target(width, height, source.Layout());
  TFPImageCanvas canvas(target);
  const auto kernel = CreateImageResampler(5);
  canvas.SetInterpolation(kernel.get());
  canvas.StretchImage(0, 0, width, height, source);
  SetResampleThreadLimit(0);
  return testing::Bytes(target);
}

// Large images are split into bands of rows on several threads; every band starts
// its row window afresh, which must not change a single byte.
TEST(ResampleBands, SeveralThreadsGiveTheBytesOfOne) {
  std::mt19937 random(11);
  const TRasterImage rgb = testing::RandomImage(2400, 1700, TPixelLayout::Rgb8, random);
  const TRasterImage rgba = testing::RandomImage(1900, 1300, TPixelLayout::Rgba8, random);
  struct Case {
    const TRasterImage* Source;
    int Width, Height;
  };
  const Case cases[] = {{&rgb, 800, 533}, {&rgb, 2400, 611}, {&rgb, 3001, 2500}, {&rgba, 640, 1300},
                        {&rgba, 1000, 2000}, {&rgba, 97, 13}};
  for (const Case& c : cases) {
    const std::vector<uint8_t> single = Resample(*c.Source, c.Width, c.Height, 1);
    for (int threads : {2, 3, 8})
      EXPECT_EQ(Resample(*c.Source, c.Width, c.Height, threads), single)
          << c.Source->Width() << "x" << c.Source->Height() << " -> " << c.Width << "x" << c.Height << " on "
          << threads;
  }
}

}  // namespace
}  // namespace vantrel
