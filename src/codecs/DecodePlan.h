#pragma once

#include <cstdint>

#include "resampling/RasterImage.h"

namespace vantrel {

// What decoding a file will give and cost, told by the file's graphic class from the header
// (and from what the class must read beyond it, such as a PNG's metadata chunks after its
// pixels) without decoding any pixel. The one description of a file that the dry run, the
// output names, the memory budget and the resize all read: where they used to work it out
// each for itself, they disagreed.
//
// The class that fills it is the class that decodes: a change to a decoder (a draft scale,
// the frames it keeps, a buffer of its library) changes its plan in the same commit, and a
// decode that meets a size other than the plan's fails before it allocates for it.
struct TDecodePlan {
  // The size of the image the decoder gives, as stored (before Orientation turns it): a
  // TIFF's largest image; a GIF's logical screen; a WebP animation's canvas; a HEIF image
  // after its own rotation and crop, which libheif applies.
  int32_t Width = 0;
  int32_t Height = 0;
  // How the picture is to be shown, 1..8 as in EXIF and TIFF, as the full decode reads it
  // (the TIFF tag; the first EXIF block of a JPEG, PNG or WebP wherever it stands in the
  // file): with 5..8 the picture turned upright has Width and Height swapped.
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
  // The pictures the file holds (frames of an animation, pages of a TIFF, top-level images
  // of a HEIF file); the decoder gives one of them. At least 1.
  int32_t Frames = 1;

  // The class's row decoder takes this file (TGraphic::OpenRows gives rows, top to bottom,
  // as stored): a resize may then stream them instead of holding the whole picture.
  bool StreamsRows = false;
  // Bytes held at the peak of a whole decode (TGraphic::Decode), the decoded picture
  // included, the file's own bytes not: the library's buffers (libtiff's strip, libheif's
  // planes, a progressive JPEG's coefficients, an animation's canvases) and every copy the
  // class makes on the way.
  int64_t DecodeBytes = 0;
  // Bytes the row decoder holds while it hands out rows, when StreamsRows: its buffers and
  // the library's, no picture.
  int64_t StreamBytes = 0;

  // The decoder can give the picture at 1/2, 1/4 or 1/8 of its size (a JPEG's scaled
  // inverse DCT), much faster than whole: TGraphic::DecodeDenominator.
  bool DraftScales = false;

  // Bytes of the decoded image in its layout.
  uint64_t DecodedBytes() const {
    return static_cast<uint64_t>(Width) * static_cast<uint64_t>(Height) * static_cast<uint64_t>(ChannelCount(Layout));
  }
  // The size upright when the orientation is applied.
  bool Turned() const { return Orientation >= 5 && Orientation <= 8; }
};

// The plan of the same file decoded at 1/denominator of its size (1, 2, 4 or 8, where the
// plan has DraftScales): each side rounded up, as libjpeg scales it, and the decode's peak
// smaller by what the smaller picture saves (the library's own buffers kept as they were).
inline TDecodePlan DraftDecodePlan(const TDecodePlan& plan, int denominator) {
  if (denominator <= 1 || !plan.DraftScales) return plan;
  TDecodePlan draft = plan;
  const auto scaled = [denominator](int32_t side) { return static_cast<int32_t>((int64_t{side} + denominator - 1) / denominator); };
  draft.Width = draft.FrameWidth = scaled(plan.Width);
  draft.Height = draft.FrameHeight = scaled(plan.Height);
  draft.DecodeBytes = plan.DecodeBytes - static_cast<int64_t>(plan.DecodedBytes()) + static_cast<int64_t>(draft.DecodedBytes());
  return draft;
}

}  // namespace vantrel
