#pragma once

#include <memory>

#include "resampling/RasterImage.h"
#include "resampling/TapTable.h"

namespace vantrel {

class TFPImageCanvas;
class TRowResampler;
class TRowSource;

// Draws a source image into a rectangle of a canvas. Prepare binds the source and
// the canvas (neither is owned); Execute draws. An object keeps nothing from one
// Execute to the next, so one object can serve any number of stretches.
class TFPCustomInterpolation {
 public:
  TFPCustomInterpolation() = default;
  TFPCustomInterpolation(const TFPCustomInterpolation&) = delete;
  TFPCustomInterpolation& operator=(const TFPCustomInterpolation&) = delete;
  virtual ~TFPCustomInterpolation();

  virtual void Prepare(const TRasterImage& source, TFPImageCanvas& canvas);
  virtual void Execute(int x, int y, int width, int height) = 0;
  // The same drawing from rows pulled from a source (every one is taken, then the source
  // is finished). This one reads the whole picture first; the separable engine pulls the
  // rows as its window needs them.
  virtual void ExecuteRows(TRowSource& source, TFPImageCanvas& canvas, int x, int y, int width, int height);

 protected:
  // Throw Exception when Prepare has not been called.
  const TRasterImage& Source() const;
  TFPImageCanvas& Canvas() const;

 private:
  const TRasterImage* FSource = nullptr;
  TFPImageCanvas* FCanvas = nullptr;
};

// How the separable engine treats the samples it filters (every field off: channels
// filtered independently on the stored values).
struct TResampleMode {
  // Colours weighted by their alpha while filtering (premultiplied), so that the colour
  // of a transparent pixel does not bleed into its neighbours. Rows without
  // transparency are filtered as they are, so opaque pictures give the same bytes.
  bool AlphaWeighted = false;
  // Colours filtered in linear light: the sRGB curve undone before, applied after.
  bool LinearLight = false;

  bool operator==(const TResampleMode&) const = default;
};

// The separable engine: per axis a table of taps and weights, a horizontal pass
// into a window of 16-bit rows and a vertical pass over that window. By default a
// shrinking axis is an area average and only an enlarging axis consults the kernel;
// with Convolve the kernel is a real filter in both directions (BuildFilterTable).
class TFPBaseInterpolation : public TFPCustomInterpolation {
 public:
  bool Convolve = false;
  TResampleMode Mode;

  // The table of one axis: BuildFilterTable with Convolve, otherwise BuildTapTable.
  virtual TTapTable BuildTable(int oldSize, int newSize) const;

  void Execute(int x, int y, int width, int height) override;
  void ExecuteRows(TRowSource& source, TFPImageCanvas& canvas, int x, int y, int width, int height) override;
  // The resample ExecuteRows makes, fed by the caller: the rows of a source of this size and
  // layout pushed to it one at a time (TRowResampler), drawn into (x, y, x + width, y + height).
  std::unique_ptr<TRowResampler> StartRows(int sourceWidth, int sourceHeight, TPixelLayout layout,
                                           TFPImageCanvas& canvas, int x, int y, int width, int height) const;
  // The kernel at distance x. The base kernel returns x itself, which the engine
  // reads as plain linear interpolation (see BuildTapTable).
  virtual double KernelValue(double x) const;
  virtual double SupportRadius() const;
};

// Mitchell-Netravali cubic with B = C = 1/3; the canvas's kernel when it has none assigned.
class TMitchellNetravaliInterpolation : public TFPBaseInterpolation {
 public:
  double KernelValue(double x) const override;
  double SupportRadius() const override;
};

// The source pixel under each target pixel's centre, through the separable engine
// (BuildNearestTable on both axes): pixel art enlarged by a whole factor gives even blocks.
class TPixelCentreInterpolation : public TFPBaseInterpolation {
 public:
  TTapTable BuildTable(int oldSize, int newSize) const override;
};

}  // namespace vantrel
