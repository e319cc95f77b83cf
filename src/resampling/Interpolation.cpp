/*
 * Draws a source image into a canvas rectangle by two routes that share the same tap tables.
 * Execute filters a whole image bound by Prepare, while ExecuteRows pulls rows and feeds them to
 * the resampler that StartRows makes. Both ask the virtual BuildTable for one table per axis, so a
 * derived class changes the result by overriding that or the kernel. The fallback ExecuteRows of
 * the root class reads all rows into an image first.
 */
#include "resampling/Interpolation.h"

#include <cmath>

#include "platform/Exception.h"
#include "resampling/ImageCanvas.h"
#include "resampling/RowSource.h"
#include "resampling/SeparableResampler.h"
#include "resampling/TapTable.h"

namespace vantrel {

TFPCustomInterpolation::~TFPCustomInterpolation() = default;

void TFPCustomInterpolation::Prepare(const TRasterImage& source, TFPImageCanvas& canvas) {
  FSource = &source;
  FCanvas = &canvas;
}

void TFPCustomInterpolation::ExecuteRows(TRowSource& source, TFPImageCanvas& canvas, int x, int y, int width,
                                         int height) {
  const TRasterImage image = ReadAllRows(source);
  Prepare(image, canvas);
  Execute(x, y, width, height);
  // Cleared so that a later Execute without Prepare throws in Source() instead of reading a
  // destroyed image.
  FSource = nullptr;  // the image ends here
}

const TRasterImage& TFPCustomInterpolation::Source() const {
  if (!FSource) throw Exception("Interpolation executed before Prepare");
  return *FSource;
}

TFPImageCanvas& TFPCustomInterpolation::Canvas() const {
  if (!FCanvas) throw Exception("Interpolation executed before Prepare");
  return *FCanvas;
}

void TFPBaseInterpolation::Execute(int x, int y, int width, int height) {
  const TRasterImage& source = Source();
  TFPImageCanvas& canvas = Canvas();
  // Checked before the tables are built, so BuildTable gets only positive sizes from here.
  if (width <= 0 || height <= 0 || source.Width() == 0 || source.Height() == 0) return;
  const TTapTable horizontal = BuildTable(source.Width(), width);
  const TTapTable vertical = BuildTable(source.Height(), height);
  ResampleSeparable(source, canvas, x, y, horizontal, vertical, Mode);
}

void TFPBaseInterpolation::ExecuteRows(TRowSource& source, TFPImageCanvas& canvas, int x, int y, int width,
                                       int height) {
  // The resampler is a temporary that lives until PushAll returns.
  StartRows(source.Width(), source.Height(), source.Layout(), canvas, x, y, width, height)->PushAll(source);
}

std::unique_ptr<TRowResampler> TFPBaseInterpolation::StartRows(int sourceWidth, int sourceHeight, TPixelLayout layout,
                                                               TFPImageCanvas& canvas, int x, int y, int width,
                                                               int height) const {
  // Nothing to draw: empty tables, a resample that is done at once.
  if (width <= 0 || height <= 0 || sourceWidth <= 0 || sourceHeight <= 0)
    return std::make_unique<TRowResampler>(0, layout, canvas, x, y, TTapTable{}, TTapTable{}, Mode);
  return std::make_unique<TRowResampler>(sourceWidth, layout, canvas, x, y, BuildTable(sourceWidth, width),
                                         BuildTable(sourceHeight, height), Mode);
}

TTapTable TFPBaseInterpolation::BuildTable(int oldSize, int newSize) const {
  return Convolve ? BuildFilterTable(oldSize, newSize, *this) : BuildTapTable(oldSize, newSize, *this);
}

// Neither Convolve nor the kernel has a say here.
TTapTable TPixelCentreInterpolation::BuildTable(int oldSize, int newSize) const {
  return BuildNearestTable(oldSize, newSize);
}

double TFPBaseInterpolation::KernelValue(double x) const {
  return x;
}

double TFPBaseInterpolation::SupportRadius() const {
  return 1;
}

// Even in x. The two pieces meet: both give 1/18 at a = 1, and the outer one reaches 0 at a = 2.
// At whole distances the weights sum to 8/9 + 2 * 1/18 = 1.
double TMitchellNetravaliInterpolation::KernelValue(double x) const {
  const double a = std::fabs(x);
  if (a < 1) return (7.0 / 6.0) * a * a * a - 2 * a * a + 8.0 / 9.0;
  if (a < 2) return -(7.0 / 18.0) * a * a * a + 2 * a * a - (10.0 / 3.0) * a + 16.0 / 9.0;
  return 0;
}

double TMitchellNetravaliInterpolation::SupportRadius() const {
  return 2;
}

}  // namespace vantrel
