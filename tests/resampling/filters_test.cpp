// The kernels as real filters (support widened by the scale when shrinking), the nearest
// pixel by centre, colours weighted by alpha and linear light.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "ResamplingTestImages.h"
#include "resampling/ImageCanvas.h"
#include "resampling/ImageResamplers.h"
#include "resampling/RowFilterAvx2.h"
#include "resampling/RowFilterAvx512.h"
#include "resampling/RowSource.h"
#include "resampling/SeparableResampler.h"
#include "resampling/TapTable.h"

using namespace vantrel;
using namespace vantrel::testing;

namespace {

// Kernel ids of the factory that the filters use, and -1 for the nearest pixel by centre.
constexpr int NearestCentre = -1;

std::unique_ptr<TFPBaseInterpolation> Filter(int id, TResampleMode mode = {}) {
  std::unique_ptr<TFPBaseInterpolation> kernel;
  if (id == NearestCentre) {
    kernel = std::make_unique<TPixelCentreInterpolation>();
  } else {
    kernel.reset(dynamic_cast<TFPBaseInterpolation*>(CreateImageResampler(id).release()));
    kernel->Convolve = true;
  }
  kernel->Mode = mode;
  return kernel;
}

TRasterImage Stretch(const TRasterImage& source, int width, int height, TFPBaseInterpolation& kernel) {
  TRasterImage target(width, height, source.Layout());
  TFPImageCanvas canvas(target);
  canvas.SetInterpolation(&kernel);
  canvas.StretchImage(0, 0, width, height, source);
  return target;
}

TRasterImage StretchRows(const TRasterImage& source, int width, int height, TFPBaseInterpolation& kernel) {
  TRasterImage target(width, height, source.Layout());
  TFPImageCanvas canvas(target);
  canvas.SetInterpolation(&kernel);
  TImageRowSource rows(source);
  canvas.StretchRows(0, 0, width, height, rows);
  return target;
}

std::vector<uint8_t> Pixel(const TRasterImage& image, int x, int y) {
  const uint8_t* p = image.Row(y) + static_cast<size_t>(x) * image.Channels();
  return std::vector<uint8_t>(p, p + image.Channels());
}

struct RestoreSimd {
  ~RestoreSimd() {
    SetRowFilterAvx2(true);
    SetRowFilterAvx512(true);
  }
};

}  // namespace

TEST(FilterTable, SupportWidensWhenShrinkingAndStaysInsideTheSource) {
  struct Case {
    int Id;
    double Radius;
    int Old, New;
  };
  const Case cases[] = {{5, 3, 600, 120}, {5, 3, 100, 300}, {4, 2, 4000, 800}, {3, 2, 333, 100},
                        {2, 1, 10, 3},    {2, 1, 7, 20},    {5, 3, 2, 9},      {5, 3, 9, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.Id) + ": " + std::to_string(c.Old) + " -> " + std::to_string(c.New));
    const auto kernel = Filter(c.Id);
    const TTapTable table = kernel->BuildTable(c.Old, c.New);
    ASSERT_EQ(table.Count(), c.New);
    const double scale = std::max(1.0, static_cast<double>(c.Old) / c.New);
    EXPECT_LE(table.TapCount, std::min<double>(c.Old, 2 * c.Radius * scale + 1));
    for (int i = 0; i < table.Count(); ++i) {
      ASSERT_GE(table.FirstIndex[i], 0);
      ASSERT_LE(table.FirstIndex[i] + table.TapCount, c.Old);
      double sum = 0;
      for (int j = 0; j < table.TapCount; ++j) sum += table.Weights(i)[j];
      EXPECT_NEAR(sum, 1, 1e-5) << "entry " << i;
      // The fixed-point weights add up to exactly one, so a flat row keeps its value.
      ASSERT_GE(table.FractionBits, 12);
      int fixedSum = 0;
      for (int j = 0; j < table.TapCount; ++j) fixedSum += table.FixedWeights(i)[j];
      EXPECT_EQ(fixedSum, 1 << table.FractionBits) << "entry " << i;
    }
    // An entry away from the edges reaches as far as the widened support.
    const int middle = c.New / 2;
    const double centre = (middle + 0.5) * c.Old / c.New;
    if (centre - c.Radius * scale > 0 && centre + c.Radius * scale < c.Old) {
      int used = 0;
      for (int j = 0; j < table.TapCount; ++j) used += table.Weights(middle)[j] != 0;
      EXPECT_GE(used, static_cast<int>(2 * c.Radius * scale) - 2);
    }
  }
  // An unchanged size is a copy, whatever the kernel.
  EXPECT_EQ(Filter(5)->BuildTable(40, 40).Kind, TTapTableKind::Copy);
  EXPECT_EQ(Filter(NearestCentre)->BuildTable(40, 40).Kind, TTapTableKind::Copy);
}

TEST(FilterTable, NearestTakesThePixelUnderEachCentre) {
  const TTapTable shrink = BuildNearestTable(10, 3);
  EXPECT_EQ(shrink.Kind, TTapTableKind::Pick);
  EXPECT_EQ(shrink.FirstIndex, (std::vector<int32_t>{1, 5, 8}));
  EXPECT_EQ(BuildNearestTable(3, 12).FirstIndex, (std::vector<int32_t>{0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2}));
  EXPECT_EQ(BuildNearestTable(7, 1).FirstIndex, (std::vector<int32_t>{3}));

  // Pixel art enlarged 4 times: even 4 x 4 blocks of the source's own pixels.
  std::mt19937 random(3);
  const TRasterImage art = RandomImage(5, 4, TPixelLayout::Rgba8, random);
  const auto nearest = Filter(NearestCentre);
  const TRasterImage big = Stretch(art, 20, 16, *nearest);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 20; ++x) ASSERT_EQ(Pixel(big, x, y), Pixel(art, x / 4, y / 4)) << x << ", " << y;
}

TEST(Filters, NegativeLobesAreClampedNotWrapped) {
  // A black-to-white step: Lanczos rings on both sides of the edge, and the sums that go
  // below 0 or above 65535 must end at 0 and 255; a wrapped sum would put bright pixels in
  // the black half or dark ones in the white half.
  std::vector<uint8_t> step(40, 0);
  for (size_t i = 20; i < step.size(); ++i) step[i] = 255;
  const auto lanczos = Filter(5);
  for (const int width : {120, 13, 27}) {
    const std::vector<uint8_t> out = Bytes(Stretch(GreyRow(step), width, 1, *lanczos));
    const size_t half = out.size() / 2;
    for (size_t i = 0; i + 3 < half; ++i) EXPECT_LT(out[i], 16) << width << " px, value " << i / 3;
    for (size_t i = half + 3; i < out.size(); ++i) EXPECT_GT(out[i], 239) << width << " px, value " << i / 3;
  }
}

// Every filter and mode gives the same bytes from the scalar, AVX2 and AVX-512 passes, from an
// image in memory and from pulled rows.
TEST(Filters, EveryPathGivesTheSameBytes) {
  RestoreSimd restore;
  struct Path {
    const char* Name;
    bool Avx2, Avx512;
  };
  std::vector<Path> paths;
  if (RowFilterAvx2Enabled()) paths.push_back({"AVX2", true, false});
  if (RowFilterAvx512Enabled()) paths.push_back({"AVX-512", true, true});
  std::mt19937 random(29);
  const std::pair<int, int> sizes[] = {{31, 5}, {3, 40}, {157, 11}, {500, 3}, {1, 1}, {160, 24}};
  const TResampleMode modes[] = {{}, {true, false}, {false, true}, {true, true}};
  for (TPixelLayout layout : {TPixelLayout::Rgb8, TPixelLayout::Rgba8}) {
    const TRasterImage source = RandomImage(160, 24, layout, random);
    for (const int id : {5, 4, 3, 2, NearestCentre})
      for (const TResampleMode& mode : modes) {
        const auto kernel = Filter(id, mode);
        for (const auto& [width, height] : sizes) {
          const std::string label = "filter " + std::to_string(id) + ", alpha " + std::to_string(mode.AlphaWeighted) +
                                    ", linear " + std::to_string(mode.LinearLight) + ", " +
                                    std::to_string(ChannelCount(layout)) + " channels to " + std::to_string(width) +
                                    "x" + std::to_string(height);
          SetRowFilterAvx2(false);
          const std::vector<uint8_t> scalar = Bytes(Stretch(source, width, height, *kernel));
          EXPECT_EQ(Bytes(StretchRows(source, width, height, *kernel)), scalar) << label << ", pulled rows";
          for (const Path& path : paths) {
            SetRowFilterAvx2(path.Avx2);
            SetRowFilterAvx512(path.Avx512);
            EXPECT_EQ(Bytes(Stretch(source, width, height, *kernel)), scalar) << label << ", " << path.Name;
          }
          SetRowFilterAvx2(true);
          SetRowFilterAvx512(true);
        }
      }
  }
}

TEST(AlphaWeighted, TransparentColoursDoNotBleed) {
  struct Case {
    const char* Label;
    std::vector<uint8_t> Pixels;  // two Rgba8 pixels, halved to one
    std::vector<uint8_t> On, Off;
  };
  const Case cases[] = {
      {"transparent black beside opaque white", {0, 0, 0, 0, 255, 255, 255, 255}, {255, 255, 255, 128},
       {128, 128, 128, 128}},
      {"opaque red beside transparent green", {255, 0, 0, 255, 0, 255, 0, 0}, {255, 0, 0, 128}, {128, 128, 0, 128}},
      {"half-transparent blue beside opaque red", {0, 0, 255, 128, 255, 0, 0, 255}, {170, 0, 85, 192},
       {128, 0, 128, 192}},
  };
  for (const Case& c : cases) {
    const TRasterImage source = MakeImage(2, 1, TPixelLayout::Rgba8, c.Pixels);
    for (const int id : {1 /* the area average */, 5}) {
      const auto on = CreateImageResampler(id);
      auto& kernel = dynamic_cast<TFPBaseInterpolation&>(*on);
      kernel.Convolve = id != 1;
      kernel.Mode.AlphaWeighted = true;
      EXPECT_EQ(Bytes(Stretch(source, 1, 1, kernel)), c.On) << c.Label << ", kernel " << id;
      kernel.Mode.AlphaWeighted = false;
      EXPECT_EQ(Bytes(Stretch(source, 1, 1, kernel)), c.Off) << c.Label << ", kernel " << id;
    }
  }

  // A white square on transparent black shrunk 400 -> 37: the edge is white, only its alpha falls.
  TRasterImage square(400, 400, TPixelLayout::Rgba8);
  square.Fill({});
  for (int y = 100; y < 300; ++y)
    for (int x = 100; x < 300; ++x) square.SetColor(x, y, {65535, 65535, 65535, 65535});
  TFPBaseInterpolation area;
  area.Mode.AlphaWeighted = true;
  const TRasterImage small = Stretch(square, 37, 37, area);
  int edges = 0;
  for (int x = 0; x < 37; ++x) {
    const std::vector<uint8_t> p = Pixel(small, x, 18);
    if (p[3] == 0) continue;
    EXPECT_EQ(p, (std::vector<uint8_t>{255, 255, 255, p[3]})) << "column " << x;
    edges += p[3] < 255;
  }
  EXPECT_EQ(edges, 2);
}

TEST(AlphaWeighted, OpaquePicturesKeepTheirBytes) {
  std::mt19937 random(41);
  TRasterImage opaque = RandomImage(97, 61, TPixelLayout::Rgba8, random);
  for (size_t i = 3; i < opaque.ByteSize(); i += 4) opaque.Data()[i] = 255;
  const std::pair<int, int> sizes[] = {{20, 13}, {300, 200}, {97, 30}, {45, 61}};
  for (const int id : {1, 5, 4, 3, 2, NearestCentre})
    for (const auto& [width, height] : sizes) {
      const auto plain = Filter(id);
      const auto weighted = Filter(id, {true, false});
      plain->Convolve = weighted->Convolve = id != 1 && id != NearestCentre;
      EXPECT_EQ(Bytes(Stretch(opaque, width, height, *weighted)), Bytes(Stretch(opaque, width, height, *plain)))
          << "kernel " << id << " to " << width << "x" << height;
    }
}

TEST(LinearLight, HalvedColumnsGiveHalfTheLight) {
  std::vector<uint8_t> columns;
  for (int i = 0; i < 64; ++i) columns.push_back(i % 2 ? 255 : 0);
  for (const int id : {1, 5, 2}) {
    const auto kernel = Filter(id, {false, true});
    kernel->Convolve = id != 1;
    const std::vector<uint8_t> linear = Bytes(Stretch(GreyRow(columns), 32, 1, *kernel));
    for (size_t i = 3 * 2; i + 6 < linear.size(); ++i) EXPECT_NEAR(linear[i], 188, 1) << "kernel " << id;
    kernel->Mode.LinearLight = false;
    const std::vector<uint8_t> plain = Bytes(Stretch(GreyRow(columns), 32, 1, *kernel));
    for (size_t i = 3 * 2; i + 6 < plain.size(); ++i) EXPECT_NEAR(plain[i], 128, 1) << "kernel " << id;
  }
}

TEST(LinearLight, PixelsTakenWholeComeBackUnchanged) {
  // The nearest pixel goes through the curve there and back (and through alpha weighting):
  // every byte must survive both, at every alpha but 0.
  TRasterImage source(256, 255, TPixelLayout::Rgba8);
  for (int y = 0; y < 255; ++y)
    for (int x = 0; x < 256; ++x) {
      uint8_t* p = source.Row(y) + 4 * x;
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(255 - x);
      p[2] = static_cast<uint8_t>(x * 7);
      p[3] = static_cast<uint8_t>(y + 1);
    }
  for (const TResampleMode& mode : {TResampleMode{false, true}, TResampleMode{true, false}}) {
    const auto nearest = Filter(NearestCentre, mode);
    // Doubled and halved again: each source pixel is taken whole both times.
    const TRasterImage doubled = Stretch(source, 512, 255, *nearest);
    EXPECT_EQ(Bytes(Stretch(doubled, 256, 255, *nearest)), Bytes(source))
        << "alpha " << mode.AlphaWeighted << ", linear " << mode.LinearLight;
  }
  // Both at once: linear light multiplied by a small alpha keeps fewer steps than the bytes
  // have, so only colours of the more opaque pixels come back exactly.
  const auto both = Filter(NearestCentre, {true, true});
  const TRasterImage back = Stretch(Stretch(source, 512, 255, *both), 256, 255, *both);
  int worst[256] = {};
  for (int y = 0; y < 255; ++y)
    for (int x = 0; x < 256; ++x)
      for (int k = 0; k < 4; ++k) {
        const int d = std::abs(back.Row(y)[4 * x + k] - source.Row(y)[4 * x + k]);
        worst[y + 1] = std::max(worst[y + 1], d);
      }
  for (int a = 1; a < 256; ++a) EXPECT_LE(worst[a], a < 16 ? 6 : 0) << "alpha " << a;

}
