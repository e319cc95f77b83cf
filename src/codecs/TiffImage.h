#pragma once

#include "codecs/Graphic.h"

namespace vantrel {

// TIFF through libtiff. What the first image says about the picture (Artist, Make,
// Model, Software, DateTime and the other text tags, its EXIF and GPS directories, IPTC,
// XMP, resolution) is read into EmbeddedMetadata like any other format's, and written
// from it: descriptive tags and directories as an EXIF block, resolution as Resolution.
class TTiffImage : public TGraphic {
 public:
  static TGraphicClass ClassRef();
  static bool IsStreamFormat(TStream& stream);  // "II" or "MM", then version 42 (TIFF) or 43 (BigTIFF)
  // The directories through libtiff, read from the stream: the largest image's size,
  // upright, as the decoder chooses and turns it.
  static TDecodePlan ReadHeader(TStream& stream);
  TGraphicClass ClassType() const override { return ClassRef(); }

 protected:
  void Decode(std::span<const uint8_t> data) override;
  // Strips and tiles stored top row first; other orientations decode whole.
  std::unique_ptr<TRowSource> OpenRows(std::span<const uint8_t> data) override;
  void Encode(TStream& stream, const TEncodeOptions& options) override;
};

}  // namespace vantrel
