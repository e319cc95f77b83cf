#pragma once

#include <cstdint>

#include "resampling/RasterImage.h"

namespace vantrel {

// What a file's header tells about its picture, read without decoding any pixel: enough to
// plan a resize (the fit and the output name need only the size) and to estimate what the
// decode will cost before it starts.
struct TImageHeader {
  // The size of the image the decoder gives, as stored: a TIFF's largest image; a GIF's
  // logical screen.
  int32_t Width = 0;
  int32_t Height = 0;
  // How the picture is to be shown, 1..8 as in EXIF and TIFF (the TIFF tag; the EXIF
  // block of a JPEG, or of a PNG when it comes before the image data): with 5..8 the
  // picture turned upright has Width and Height swapped.
  int Orientation = 1;
  // The layout the decoder gives; Rgba8 wherever the file may carry alpha (a 32-bit BMP
  // is Rgb8 when all its alpha bytes are zero, which only the pixels show).
  TPixelLayout Layout = TPixelLayout::Rgb8;
  // As stored in the file: bits of one sample (1..16; a palette index is one sample) and
  // samples per pixel, alpha included.
  int BitsPerSample = 8;
  int SamplesPerPixel = 3;
  // The part of the picture that is coded: a GIF's first frame as the decoder clips it to
  // the screen; for the other formats the whole image (Width x Height).
  int32_t FrameWidth = 0;
  int32_t FrameHeight = 0;
  // The rows are not final one by one from the top: an interlaced PNG (Adam7) or GIF frame,
  // a progressive JPEG (its decoder holds every coefficient of the picture until the last scan).
  bool Interlaced = false;

  // Bytes of the decoded image in its layout.
  uint64_t DecodedBytes() const {
    return static_cast<uint64_t>(Width) * static_cast<uint64_t>(Height) * static_cast<uint64_t>(ChannelCount(Layout));
  }
};

}  // namespace vantrel
