/*
 * Supplies the filter kernels and the nearest-pixel copy behind the numbered resamplers. A kernel
 * turns a distance into a weight, and its support radius bounds the distances at which that weight
 * can be nonzero. The windowed kernels multiply a sinc by a window that a derived class provides.
 * Nearest sampling uses no kernel: it works out its source columns and rows first, then copies
 * pixels through the canvas.
 */
#include "resampling/ImageResamplers.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "platform/Exception.h"
#include "platform/Format.h"
#include "resampling/ImageCanvas.h"

namespace vantrel {

double TImageResamplerBox::KernelValue(double x) const {
  // Both edges count, so two samples at exactly -0.5 and 0.5 each weigh 1.
  return x >= -0.5 && x <= 0.5 ? 1 : 0;
}
double TImageResamplerBox::SupportRadius() const {
  return 1;
}

double TImageResamplerLinear::KernelValue(double x) const {
  if (x < -1) return 0;
  if (x < 0) return 1 + x;
  if (x < 1) return 1 - x;
  return 0;
}
double TImageResamplerLinear::SupportRadius() const {
  return 1;
}

double TImageResamplerSpline::KernelValue(double x) const {
  const double a = std::fabs(x);
  // The cubic B-spline in two pieces that meet without a step: at a = 1 both give 1/6, and at a =
  // 2 the outer one reaches 0.
  if (a < 1) return 0.5 * a * a * a - a * a + 2.0 / 3.0;
  if (a < 2) {
    const double b = 2 - a;
    return b * b * b / 6;
  }
  return 0;
}
double TImageResamplerSpline::SupportRadius() const {
  return 2;
}

double TWindowedSincKernel::Sinc(double t) {
  // The limit at 0, where the quotient below would be 0/0.
  if (t == 0) return 1;
  const double angle = std::numbers::pi * t;
  return std::sin(angle) / angle;
}

double TWindowedSincKernel::KernelValue(double x) const {
  const double a = std::fabs(x);
  return a < FRadius ? Sinc(a) * WindowValue(a) : 0;
}
double TWindowedSincKernel::SupportRadius() const {
  return FRadius;
}

double TImageResamplerLanczos::WindowValue(double x) const {
  // The window is itself a sinc, taken at the position scaled by InverseRadius().
  return Sinc(x * InverseRadius());
}

void TNearestSampleInterpolation::Execute(int x, int y, int width, int height) {
  const TRasterImage& source = Source();
  TFPImageCanvas& canvas = Canvas();
  // Must come before the index tables: a negative count would ask for a huge vector, and an empty
  // source would give index -1.
  if (width <= 0 || height <= 0 || source.Width() == 0 || source.Height() == 0) return;
  // Index along one axis for each target position, rounded with halves to even.
  const auto positions = [](int count, int sourceSize) {
    std::vector<int> index(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
      // The first and last targets map to the first and last source pixels: 4 pixels onto 3 give
      // 0, 1.5 and 3, so indices 0, 2 and 3. A single target takes the middle, which also avoids
      // dividing by zero.
      const double fraction = count == 1 ? 0.5 : static_cast<double>(i) / (count - 1);
      index[i] = static_cast<int>(std::nearbyint(fraction * (sourceSize - 1)));
    }
    return index;
  };
  const std::vector<int> columns = positions(width, source.Width());
  const std::vector<int> rows = positions(height, source.Height());
  for (int dx = 0; dx < width; ++dx)
    for (int dy = 0; dy < height; ++dy) canvas.DrawPixel(x + dx, y + dy, source.GetColor(columns[dx], rows[dy]));
}

// The caller owns the result, which is never null: an id outside 0 to 5 throws.
std::unique_ptr<TFPCustomInterpolation> CreateImageResampler(int32_t id) {
  switch (id) {
    case 0:
      return std::make_unique<TNearestSampleInterpolation>();
    case 1:
      return std::make_unique<TImageResamplerBox>();
    case 2:
      return std::make_unique<TImageResamplerLinear>();
    case 3:
      return std::make_unique<TImageResamplerSpline>();
    case 4:
      return std::make_unique<TMitchellNetravaliInterpolation>();
    case 5:
      return std::make_unique<TImageResamplerLanczos>();
  }
  throw Exception(Format("Unknown image resampler (%d)", id));
}

}  // namespace vantrel
