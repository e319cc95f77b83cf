#pragma once

#include "codecs/Graphic.h"

namespace vantrel {

// JPEG through libjpeg(-turbo). Written as baseline or progressive three-component
// JPEG from the red, green and blue bytes (alpha dropped), with Huffman tables optimised
// for the picture, chroma at 4:2:0 or 4:4:4; progressive like the source unless the
// options say always or never. Read at full size into
// Rgb8 pixels: colour directly, grey through 236 dithered grey levels, CMYK and
// YCCK converted. A file whose data ends early, or whose Huffman data is corrupt,
// fails instead of loading with grey or garbled rows.
class TJpegImage : public TGraphic {
 public:
  static TGraphicClass ClassRef();
  static bool IsStreamFormat(TStream& stream);  // SOI marker FF D8 FF
  // The frame header through libjpeg, read up to the first scan.
  static TDecodePlan ReadHeader(TStream& stream);
  TGraphicClass ClassType() const override { return ClassRef(); }

  int CompressionQuality = 75;       // 1..100, used when encoding without a quality in the options
  bool ProgressiveEncoding = false;  // set on load: the file has more than one scan
  bool Grayscale = false;            // set on load: the file's colour space is grey

 protected:
  void Decode(std::span<const uint8_t> data) override;
  std::unique_ptr<TRowSource> OpenRows(std::span<const uint8_t> data) override;
  // The marker segments walked and copied; the scans' bytes untouched.
  std::optional<std::vector<uint8_t>> WithMetadataBlocks(std::span<const uint8_t> data, TImageMetadata& metadata,
                                                         bool keepOtherBlocks) override;
  void Encode(TStream& stream, const TEncodeOptions& options) override;
};

}  // namespace vantrel
