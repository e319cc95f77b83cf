#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codecs/Graphic.h"

namespace vantrel {

// JPEG XL through libjxl. Read: the primary frame (of an animation, the first frame as
// shown) as 8-bit RGB or RGBA, its colour profile (none when the pixels are sRGB), its
// EXIF and XMP boxes, and its orientation, which is left to the image tool as a TIFF's is;
// the declared size is checked before any pixel is decoded and the library's memory is
// capped. Written lossy at CompressionQuality (or the options' quality, mapped to a
// distance as cjxl maps it), or lossless; with the colour profile, EXIF and XMP boxes.
// A JPEG given with SetJpegSource is instead transcoded without loss, with the data to
// rebuild the JPEG byte for byte (djxl): the caller gives it only with the JPEG's own
// pixels, unchanged, and drops it before it gives others.
class TJxlImage : public TGraphic {
 public:
  static TGraphicClass ClassRef();
  // A bare codestream (FF 0A) or the container's signature box.
  static bool IsStreamFormat(TStream& stream);
  // The basic info and the colour encoding through libjxl, read from the stream in pieces.
  static TDecodePlan ReadHeader(TStream& stream);
  TGraphicClass ClassType() const override { return ClassRef(); }

  int CompressionQuality = 75;  // 1..100, used when encoding without a quality in the options

  // The JPEG file whose picture the graphic holds unchanged: each encode transcodes it (the
  // pixels and the quality are not used) until it is dropped.
  void SetJpegSource(std::vector<uint8_t> jpeg) { FJpegSource = std::move(jpeg); }
  bool HasJpegSource() const { return !FJpegSource.empty(); }
  void DropJpegSource() { FJpegSource.clear(); }

  // cjxl's mapping of a quality 1..100 to a Butteraugli distance (100: 0.1, 90: 1.0).
  static float QualityToDistance(int quality);

 protected:
  void Decode(std::span<const uint8_t> data) override;
  void Encode(TStream& stream, const TEncodeOptions& options) override;

 private:
  std::vector<uint8_t> FJpegSource;
};

}  // namespace vantrel
