// The row engine against a per-pixel reference written straight from the rules:
// TFPColor per pixel, every addition rounded half to even and saturated at once,
// every window row filtered again for each destination row, every result drawn
// through the canvas. The two must agree byte for byte.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "ResamplingTestImages.h"
#include "resampling/ImageCanvas.h"
#include "resampling/ImageResamplers.h"
#include "resampling/RowFilterAvx2.h"
#include "resampling/RowFilterAvx512.h"

using namespace vantrel;
using namespace vantrel::testing;

namespace {

struct ReferenceTable {
  int TapCount = 1;
  std::vector<int> First;
  std::vector<std::vector<float>> Weights;
};

ReferenceTable ReferenceTaps(int oldSize, int newSize, const TFPBaseInterpolation& kernel) {
  ReferenceTable t;
  t.First.resize(newSize);
  t.Weights.resize(newSize);
  if (newSize == oldSize) {
    for (int i = 0; i < newSize; ++i) t.First[i] = i, t.Weights[i] = {1.0f};
  } else if (newSize < oldSize) {
    t.TapCount = std::max(2, (oldSize + newSize - 1) / newSize);
    const double f = double(oldSize) / newSize;
    for (int i = 0; i < newSize; ++i) {
      const double p = i * f;
      t.First[i] = int(std::floor(p));
      const double v = 1 - (p - t.First[i]);
      t.Weights[i].push_back(float(v / f));
      for (int j = 0; j < t.TapCount - 2; ++j) t.Weights[i].push_back(float(1 / f));
      t.Weights[i].push_back(float((f - v - (t.TapCount - 2)) / f));
    }
  } else if (oldSize == 1) {
    for (int i = 0; i < newSize; ++i) t.First[i] = 0, t.Weights[i] = {1.0f};
  } else {
    // Kernels that fall from the centre weigh the two taps by their distances from
    // the sample point; anything else (the base class) blends linearly.
    t.TapCount = 2;
    const bool byDistance = kernel.KernelValue(0) > kernel.KernelValue(kernel.SupportRadius());
    const double f = double(oldSize - 1) / newSize;
    for (int i = 0; i < newSize; ++i) {
      const double p = i * f + f / 2;
      t.First[i] = int(std::floor(p));
      const double v = 1 - (p - t.First[i]);
      double w0 = v;
      if (byDistance) {
        const double a = std::max(0.0, kernel.KernelValue(1 - v)), b = std::max(0.0, kernel.KernelValue(v));
        if (a + b > 0) w0 = a / (a + b);
      }
      t.Weights[i] = {float(w0), float(1 - w0)};
    }
  }
  return t;
}

void AddWeighted(TFPColor& sum, const TFPColor& c, float weight) {
  const auto add = [&](uint16_t& channel, uint16_t value) {
    const double product = double(value) * double(weight);
    channel = uint16_t(std::min<double>(65535, channel + std::nearbyint(product)));
  };
  add(sum.Red, c.Red);
  add(sum.Green, c.Green);
  add(sum.Blue, c.Blue);
  add(sum.Alpha, c.Alpha);
}

void ReferenceStretch(TFPImageCanvas& canvas, int x, int y, int width, int height, const TRasterImage& source,
                      const TFPBaseInterpolation& kernel) {
  if (width <= 0 || height <= 0 || source.Empty()) return;
  const ReferenceTable h = ReferenceTaps(source.Width(), width, kernel);
  const ReferenceTable v = ReferenceTaps(source.Height(), height, kernel);
  std::vector<std::vector<TFPColor>> window(v.TapCount, std::vector<TFPColor>(width));
  for (int dy = 0; dy < height; ++dy) {
    for (int r = 0; r < v.TapCount; ++r)
      for (int dx = 0; dx < width; ++dx) {
        TFPColor sum{};
        for (int j = 0; j < h.TapCount; ++j)
          AddWeighted(sum, source.GetColor(h.First[dx] + j, v.First[dy] + r), h.Weights[dx][j]);
        window[r][dx] = sum;
      }
    for (int dx = 0; dx < width; ++dx) {
      TFPColor sum{};
      for (int r = 0; r < v.TapCount; ++r) AddWeighted(sum, window[r][dx], v.Weights[dy][r]);
      canvas.DrawPixel(x + dx, y + dy, sum);
    }
  }
}

// Where the stretch lands: straight into an image of its size, inside a larger one,
// partly outside the image, and through an origin with a clip rectangle.
enum class Placement { Exact, Inside, PartlyOutside, OriginAndClip };

void ExpectSameAsReference(const TRasterImage& source, int width, int height, TPixelLayout targetLayout,
                           TFPBaseInterpolation& kernel, Placement placement, const std::string& label) {
  int imageWidth = width, imageHeight = height, x = 0, y = 0;
  if (placement == Placement::Inside) imageWidth += 3, imageHeight += 2, x = 2, y = 1;
  if (placement == Placement::PartlyOutside) x = -2, y = 1;
  TRasterImage fast(imageWidth, imageHeight, targetLayout), reference(imageWidth, imageHeight, targetLayout);
  fast.Fill({0x3C3C, 0x5A5A, 0x7878, 0x9696});
  reference.Fill({0x3C3C, 0x5A5A, 0x7878, 0x9696});
  TFPImageCanvas fastCanvas(fast), referenceCanvas(reference);
  for (TFPImageCanvas* canvas : {&fastCanvas, &referenceCanvas})
    if (placement == Placement::OriginAndClip) {
      canvas->OriginX = 1;
      canvas->OriginY = -1;
      canvas->Clipping = true;
      canvas->ClipRect = {1, 0, std::max(2, imageWidth - 1), imageHeight};
    }
  fastCanvas.SetInterpolation(&kernel);
  fastCanvas.StretchImage(x, y, width, height, source);
  ReferenceStretch(referenceCanvas, x, y, width, height, source, kernel);
  ASSERT_EQ(Bytes(fast), Bytes(reference)) << label;
}

}  // namespace

TEST(ReferenceEngine, RowEngineMatchesPerPixelReferenceByteForByte) {
  struct Size {
    int SourceWidth, SourceHeight, Width, Height;
  };
  const Size sizes[] = {
      {17, 13, 5, 4}, {64, 9, 3, 2},  {45, 30, 6, 4}, {10, 10, 9, 9}, {7, 5, 3, 3},  // shrink
      {16, 12, 4, 3}, {32, 8, 4, 1},                  // whole factors: products end in .5, where halves go to even
      {3, 4, 11, 9},  {2, 2, 7, 5},   {5, 3, 23, 8},  // enlarge
      {20, 3, 7, 10}, {4, 19, 13, 6},                 // mixed
      {1, 5, 4, 1},   {9, 1, 1, 1},   {1, 1, 3, 3},   {1, 1, 1, 1},   {6, 1, 6, 4},
      {1, 7, 1, 2},   {8, 6, 1, 6},                  // 1-pixel
      {8, 6, 8, 3},   {5, 7, 12, 7},  {6, 4, 6, 4},  // an axis copied
  };
  const std::pair<TPixelLayout, TPixelLayout> layouts[] = {{TPixelLayout::Rgb8, TPixelLayout::Rgb8},
                                                           {TPixelLayout::Rgba8, TPixelLayout::Rgba8},
                                                           {TPixelLayout::Rgb8, TPixelLayout::Rgba8},
                                                           {TPixelLayout::Rgba8, TPixelLayout::Rgb8}};
  std::mt19937 random(20240611);
  for (int id = -1; id <= 5; ++id) {
    if (id == 0) continue;  // the nearest sample does not use the engine
    std::unique_ptr<TFPCustomInterpolation> owned =
        id < 0 ? std::make_unique<TFPBaseInterpolation>() : CreateImageResampler(id);
    auto& kernel = dynamic_cast<TFPBaseInterpolation&>(*owned);
    for (const Size& s : sizes)
      for (const auto& [sourceLayout, targetLayout] : layouts) {
        const TRasterImage source = RandomImage(s.SourceWidth, s.SourceHeight, sourceLayout, random);
        for (Placement placement :
             {Placement::Exact, Placement::Inside, Placement::PartlyOutside, Placement::OriginAndClip}) {
          const std::string label = "kernel " + std::to_string(id) + ", " + std::to_string(s.SourceWidth) + "x" +
                                    std::to_string(s.SourceHeight) + " -> " + std::to_string(s.Width) + "x" +
                                    std::to_string(s.Height) + ", layouts " + std::to_string(int(sourceLayout)) +
                                    std::to_string(int(targetLayout)) + ", placement " + std::to_string(int(placement));
          ExpectSameAsReference(source, s.Width, s.Height, targetLayout, kernel, placement, label);
        }
      }
  }
}

TEST(ReferenceEngine, PhotoLikeFactorsMatchReference) {
  std::mt19937 random(99);
  const TRasterImage rgb = RandomImage(300, 200, TPixelLayout::Rgb8, random);
  const TRasterImage rgba = RandomImage(160, 90, TPixelLayout::Rgba8, random);
  for (int id : {4, 5}) {
    auto owned = CreateImageResampler(id);
    auto& kernel = dynamic_cast<TFPBaseInterpolation&>(*owned);
    ExpectSameAsReference(rgb, 40, 27, TPixelLayout::Rgb8, kernel, Placement::Exact, "300x200 -> 40x27");
    // A whole factor: many products end in .5, and enough of them reach the high byte.
    ExpectSameAsReference(rgb, 75, 50, TPixelLayout::Rgb8, kernel, Placement::Exact, "300x200 -> 75x50");
    ExpectSameAsReference(rgb, 97, 211, TPixelLayout::Rgb8, kernel, Placement::Exact, "300x200 -> 97x211");
    ExpectSameAsReference(rgba, 25, 14, TPixelLayout::Rgba8, kernel, Placement::Exact, "160x90 -> 25x14");
    ExpectSameAsReference(rgba, 320, 180, TPixelLayout::Rgba8, kernel, Placement::Exact, "160x90 -> 320x180");
  }
}

// Where the CPU has them, each SIMD row pass must give the scalar pass's bytes.
TEST(ReferenceEngine, SimdRowPassMatchesScalar) {
  if (!RowFilterAvx2Enabled()) GTEST_SKIP() << "no AVX2 on this CPU";
  struct Restore {
    ~Restore() {
      SetRowFilterAvx2(true);
      SetRowFilterAvx512(true);
    }
  } restore;
  // Each path as the switches select it: AVX-512 (where the CPU has it), AVX2, scalar.
  struct Path {
    const char* Name;
    bool Avx2, Avx512;
  };
  std::vector<Path> paths = {{"AVX2", true, false}};
  if (RowFilterAvx512Enabled()) paths.push_back({"AVX-512", true, true});
  std::mt19937 random(17);
  // From 160 pixels: 2 to 20 taps, enlarging, copying, and rows of 1 to 3 entries.
  const std::pair<int, int> sizes[] = {{97, 5}, {3, 4},  {2, 3},  {640, 31}, {41, 1000}, {160, 160}, {9, 9},
                                       {8, 3},  {11, 2}, {13, 7}, {17, 2},   {27, 3},    {54, 2},    {1, 4}};
  for (int id = 1; id <= 5; ++id) {
    auto kernel = CreateImageResampler(id);
    for (TPixelLayout layout : {TPixelLayout::Rgb8, TPixelLayout::Rgba8}) {
      const TRasterImage source = RandomImage(160, 12, layout, random);
      for (const auto& [width, height] : sizes) {
        auto resample = [&](bool avx2, bool avx512) {
          SetRowFilterAvx2(avx2);
          SetRowFilterAvx512(avx512);
          TRasterImage target(width, height, layout);
          TFPImageCanvas canvas(target);
          canvas.SetInterpolation(kernel.get());
          canvas.StretchImage(0, 0, width, height, source);
          return Bytes(target);
        };
        const std::vector<uint8_t> scalar = resample(false, false);
        for (const Path& path : paths)
          EXPECT_EQ(resample(path.Avx2, path.Avx512), scalar)
              << path.Name << ", kernel " << id << " to " << width << "x" << height;
      }
    }
  }
  // The scalar pass alone still matches the reference; the AVX2 switch turns every SIMD pass off.
  SetRowFilterAvx2(false);
  EXPECT_FALSE(RowFilterAvx512Enabled());
  auto lanczos = CreateImageResampler(5);
  ExpectSameAsReference(RandomImage(300, 20, TPixelLayout::Rgb8, random), 75, 7, TPixelLayout::Rgb8,
                        dynamic_cast<TFPBaseInterpolation&>(*lanczos), Placement::Exact, "scalar 300x20 -> 75x7");
}
