/*
 * Drains row sources in order, into an image or to nowhere, and calls Finish only after the last
 * row.
 */
#include "resampling/RowSource.h"

#include <cstring>

#include "platform/Exception.h"

namespace vantrel {

TRowSource::~TRowSource() = default;

void TRowSource::FinishAfter(int rowsTaken) {
  // With Height() 10 and rowsTaken 7, three rows are dropped; at 10, none.
  for (int y = rowsTaken; y < Height(); ++y) NextRow();
  Finish();
}

const uint8_t* TImageRowSource::NextRow() {
  if (FNext >= FImage.Height()) throw Exception("Row requested past the end of the image");
  return FImage.Row(FNext++);
}

TRasterImage ReadAllRows(TRowSource& source) {
  TRasterImage image(source.Width(), source.Height(), source.Layout());
  // Copied at once, as the next NextRow may invalidate the pointer.
  for (int y = 0; y < image.Height(); ++y) std::memcpy(image.Row(y), source.NextRow(), image.RowBytes());
  source.Finish();
  return image;
}

}  // namespace vantrel
