/*
 * Places pixels on an image after applying an origin, an optional clip rectangle and the image
 * bounds, and hands stretching to the assigned interpolation or to a temporary one.
 */
#include "resampling/ImageCanvas.h"

#include "resampling/Interpolation.h"

namespace vantrel {

void TFPImageCanvas::DrawPixel(int x, int y, const TFPColor& color) {
  // Summed in 64 bits, so that a large position plus the origin cannot overflow before the bounds
  // are tested.
  const int64_t px = int64_t{x} + OriginX;
  const int64_t py = int64_t{y} + OriginY;
  if (Clipping && (px < ClipRect.Left || px >= ClipRect.Right || py < ClipRect.Top || py >= ClipRect.Bottom)) return;
  if (px < 0 || py < 0 || px >= FImage.Width() || py >= FImage.Height()) return;
  FImage.SetColor(static_cast<int>(px), static_cast<int>(py), color);
}

void TFPImageCanvas::StretchImage(int x, int y, int width, int height, const TRasterImage& source) {
  TMitchellNetravaliInterpolation fallback;  // lives for this call only, also when it throws
  TFPCustomInterpolation& interpolation = FInterpolation ? *FInterpolation : fallback;
  // Execute takes only the target rectangle, so the source and canvas must be handed over first.
  interpolation.Prepare(source, *this);
  interpolation.Execute(x, y, width, height);
}

void TFPImageCanvas::StretchRows(int x, int y, int width, int height, TRowSource& source) {
  TMitchellNetravaliInterpolation fallback;
  TFPCustomInterpolation& interpolation = FInterpolation ? *FInterpolation : fallback;
  interpolation.ExecuteRows(source, *this, x, y, width, height);
}

// An empty rectangle passes too, even with its corner on the image's far edge.
bool TFPImageCanvas::WritesDirectly(int x, int y, int width, int height) const {
  return OriginX == 0 && OriginY == 0 && !Clipping && x >= 0 && y >= 0 && width >= 0 && height >= 0 &&
         int64_t{x} + width <= FImage.Width() && int64_t{y} + height <= FImage.Height();
}

}  // namespace vantrel
