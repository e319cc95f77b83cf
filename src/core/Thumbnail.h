#pragma once

#include <cstdint>
#include <string>

#include "platform/Geometry.h"
#include "resampling/RasterImage.h"

namespace vantrel {

// What the image list shows of a file besides its name: its format, its pixel size and bytes.
struct TThumbnailHeader {
  // Empty when the file could be read; otherwise why not (the header's or the decoder's error).
  std::string ErrorMessage;
  int32_t FormatTag = 0;
  TPoint StoredSize{0, 0};  // as stored; with Turned, shown upright with the sides swapped
  bool Turned = false;      // its orientation (5..8) swaps the sides when applied
  int Orientation = 1;      // 1..8 as in EXIF
  int64_t FileBytes = -1;

  TPoint UprightSize() const { return Turned ? TPoint{StoredSize.Y, StoredSize.X} : StoredSize; }
};

// The header and a small picture of the file.
struct TThumbnail : TThumbnailHeader {
  // The picture upright, fitted inside side x side and never enlarged; empty when it failed.
  TRasterImage Pixels;
};

// The default side of the list's thumbnails, in pixels.
inline constexpr int ThumbnailSide = 64;

// The header alone: format, size, orientation, bytes. Any thread.
TThumbnailHeader ReadThumbnailHeader(const std::string& fileName);

// The header and the picture, made by the image tool as a run makes an output (opened, turned
// upright, fitted inside side x side without enlarging, resampled as its rows are decoded);
// with draft, the camera's EXIF thumbnail is taken where it shows the whole picture and is
// large enough, and a large JPEG is otherwise decoded at 1/2, 1/4 or 1/8 of its size first
// (bench/README.md has what each saves). Any thread; several at once.
TThumbnail MakeThumbnail(const std::string& fileName, int side = ThumbnailSide, bool draft = true);

}  // namespace vantrel
