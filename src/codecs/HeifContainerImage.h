#pragma once

#include <initializer_list>

#include "codecs/Graphic.h"

namespace vantrel {

// The picture coding inside a HEIF container.
enum class THeifCoding {
  Hevc,  // HEIC
  Av1,   // AVIF
};

// The still-image formats in a HEIF container (ISO base media file), through libheif.
// Read: the primary image only (thumbnails, depth maps and the other pictures of a burst
// are passed over), with its rotation, mirroring and crop applied, reduced to 8 bits per
// channel, Rgba8 when it has an alpha plane and Rgb8 otherwise. The size is checked from
// the image's header before any pixel is decoded. Written lossy at CompressionQuality with
// the encoder's default effort, with an alpha plane when the image has one.
//
// Metadata: the Exif and XMP items of the primary image and its colour profile (a colr
// box of ICC data) are read into EmbeddedMetadata and written from it, the profile beside
// the nclx colour description. The rotation and mirroring being applied, Orientation is
// read as 1: the EXIF orientation a phone also records describes the same turn.
class THeifContainerImage : public TGraphic {
 public:
  int CompressionQuality = 75;  // 1..100, used when encoding without a quality in the options

 protected:
  THeifContainerImage(THeifCoding coding, const char* formatName) : FCoding(coding), FFormatName(formatName) {}

  // Whether the stream starts with an "ftyp" box that names one of the brands, as
  // its major brand or among its compatible ones.
  static bool StartsWithBrand(TStream& stream, std::initializer_list<const char*> brands);
  // The primary image's header (its size after rotation and crop), read through libheif
  // from the stream's boxes without the coded data.
  static TDecodePlan ReadContainerHeader(TStream& stream, const char* formatName);

  void Decode(std::span<const uint8_t> data) override;
  void Encode(TStream& stream, const TEncodeOptions& options) override;

 private:
  THeifCoding FCoding;
  const char* FFormatName;  // for messages: "HEIF", "AVIF"
};

}  // namespace vantrel
