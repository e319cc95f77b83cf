#pragma once

#include <cstddef>
#include <cstdint>

#include "resampling/RasterImage.h"

namespace vantrel {

// The rows of a picture, handed out top to bottom one at a time by whatever makes them
// (a decoder, a crop of another source): a resample that pulls them as its window needs
// them never holds the whole picture.
class TRowSource {
 public:
  TRowSource() = default;
  TRowSource(const TRowSource&) = delete;
  TRowSource& operator=(const TRowSource&) = delete;
  virtual ~TRowSource();

  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual TPixelLayout Layout() const = 0;
  size_t RowBytes() const { return static_cast<size_t>(Width()) * ChannelCount(Layout()); }

  // The next row, Width() pixels in Layout(); valid until the next call. Decoders throw
  // here what their whole-picture decode throws for the same damage.
  virtual const uint8_t* NextRow() = 0;
  // Once every row has been taken: reads what follows the rows, so that damage behind
  // them fails the picture as the whole-picture decode does.
  virtual void Finish() {}
  // Bytes the source holds while it hands out rows (decoder state, buffered rows).
  virtual int64_t HeldBytes() const { return static_cast<int64_t>(RowBytes()); }

  // Takes the rows the caller has not taken yet, then Finish.
  void FinishAfter(int rowsTaken);
};

// The rows of an image in memory.
class TImageRowSource : public TRowSource {
 public:
  explicit TImageRowSource(const TRasterImage& image) : FImage(image) {}
  int Width() const override { return FImage.Width(); }
  int Height() const override { return FImage.Height(); }
  TPixelLayout Layout() const override { return FImage.Layout(); }
  const uint8_t* NextRow() override;
  int64_t HeldBytes() const override { return 0; }

 private:
  const TRasterImage& FImage;
  int FNext = 0;
};

// Every row of a source into one image: the whole picture, for the code that needs it.
TRasterImage ReadAllRows(TRowSource& source);

}  // namespace vantrel
