#pragma once

#include "platform/Geometry.h"
#include "resampling/FPColor.h"
#include "resampling/RasterImage.h"

namespace vantrel {

class TFPCustomInterpolation;
class TRowSource;

// Draws on a TRasterImage that it does not own.
class TFPImageCanvas {
 public:
  explicit TFPImageCanvas(TRasterImage& target) : FImage(target) {}

  // The interpolation StretchImage uses; the canvas never releases it.
  void SetInterpolation(TFPCustomInterpolation* interpolation) { FInterpolation = interpolation; }
  TFPCustomInterpolation* Interpolation() const { return FInterpolation; }

  // Added to every position drawn.
  int OriginX = 0;
  int OriginY = 0;
  // When on, writes outside ClipRect (image coordinates, after the origin) are dropped.
  bool Clipping = false;
  TRect ClipRect;

  // Replaces the pixel at (x, y) + origin; dropped when clipped or outside the image.
  void DrawPixel(int x, int y, const TFPColor& color);
  // Resamples the whole source into (x, y, x + width, y + height) with the assigned
  // interpolation, or with a Mitchell-Netravali kernel made for this one call.
  void StretchImage(int x, int y, int width, int height, const TRasterImage& source);
  // The same from rows pulled from a source, which ends up read to its end and finished.
  void StretchRows(int x, int y, int width, int height, TRowSource& source);

  // True when drawing (x, y, x + width, y + height) may write straight into the
  // image: no origin, no clipping and the rectangle lies inside the image.
  bool WritesDirectly(int x, int y, int width, int height) const;

  TRasterImage& Image() { return FImage; }
  const TRasterImage& Image() const { return FImage; }

 private:
  TRasterImage& FImage;
  TFPCustomInterpolation* FInterpolation = nullptr;
};

}  // namespace vantrel
