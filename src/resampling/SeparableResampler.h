#pragma once

#include <cstdint>
#include <memory>

#include "resampling/Interpolation.h"
#include "resampling/RasterImage.h"
#include "resampling/TapTable.h"

namespace vantrel {

class TFPImageCanvas;
class TRasterImage;
class TRowSource;

// Resamples source into (x, y) .. (x + horizontal.Count(), y + vertical.Count()) of
// the canvas. Arithmetic of the per-pixel definition, done on whole rows: every
// addition adds round-half-even(channel * weight) with the product exact in double,
// the sum saturates at 65535, the horizontal result is kept as 16 bits, and the
// final value is written as its high byte. By default channels are filtered
// independently (no premultiplication); a source without alpha reads alpha as 65535.
// The mode can weight colours by alpha and filter in linear light (TResampleMode).
// Large resamples written straight into the target run in horizontal bands on up
// to this many threads, with the same bytes as one thread. 0 (the default) means
// the number of cores, at most 8; a program that already runs several resamples at
// once lowers it. Set before resampling starts.
void SetResampleThreadLimit(int threads);
int ResampleThreadLimit();

void ResampleSeparable(const TRasterImage& source, TFPImageCanvas& canvas, int x, int y, const TTapTable& horizontal,
                       const TTapTable& vertical, const TResampleMode& mode = {});
// The same bytes from rows pulled top to bottom, on the calling thread, holding only the
// window; every row of the source is taken (those the tables skip are dropped), then
// the source is finished.
void ResampleSeparable(TRowSource& source, TFPImageCanvas& canvas, int x, int y, const TTapTable& horizontal,
                       const TTapTable& vertical, const TResampleMode& mode = {});

// The same resample fed from outside: the source rows are pushed to it top to bottom, one at a
// time, and each destination row is written as soon as the rows it reads have come; the bytes
// are those of ResampleSeparable. It holds its tables and the window, never the picture, so one
// row decoder can feed several resamples at once. The canvas must outlive it.
class TRowResampler {
 public:
  TRowResampler(int sourceWidth, TPixelLayout sourceLayout, TFPImageCanvas& canvas, int x, int y,
                TTapTable horizontal, TTapTable vertical, const TResampleMode& mode = {});
  TRowResampler(const TRowResampler&) = delete;
  TRowResampler& operator=(const TRowResampler&) = delete;
  ~TRowResampler();

  // The next source row (row Pushed() of the source), sourceWidth pixels in the source layout,
  // read during the call only. Rows the tables do not read, and every row once Done, are dropped.
  void Push(const uint8_t* row);
  int Pushed() const { return FPushed; }
  // Every destination row is written: the rows still to come are not needed.
  bool Done() const;
  // Every row of the source pushed until Done, then the source finished (the rows left taken).
  // Throws when the source ends before the resample is done.
  void PushAll(TRowSource& source);

  struct TState;

 private:
  std::unique_ptr<TState> FState;
  int FPushed = 0;
};

}  // namespace vantrel
