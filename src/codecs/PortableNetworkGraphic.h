#pragma once

#include <optional>

#include "codecs/Graphic.h"

namespace vantrel {

// The colour types the PNG writer can produce (all with 8-bit samples).
enum class TPngColorType {
  Grey,       // luma of red, green and blue
  GreyAlpha,  // luma and alpha
  Rgb,
  Rgba,
  Indexed,  // a palette of the image's distinct colours (at most 256; alpha is not kept)
};

// PNG through libpng.
class TPortableNetworkGraphic : public TGraphic {
 public:
  static TGraphicClass ClassRef();
  static bool IsStreamFormat(TStream& stream);  // the 8-byte PNG signature
  // IHDR and the chunks up to the image data (tRNS tells of alpha), through libpng.
  static TDecodePlan ReadHeader(TStream& stream);
  TGraphicClass ClassType() const override { return ClassRef(); }

  // Colour type written by Encode; unset, it follows the layout (Rgb8 -> Rgb,
  // Rgba8 -> Rgba). Indexed fails with "Too many colors to use indexed PNG color
  // type" for an image of more than 256 colours.
  std::optional<TPngColorType> ColorType;

 protected:
  void Decode(std::span<const uint8_t> data) override;
  std::unique_ptr<TRowSource> OpenRows(std::span<const uint8_t> data) override;
  // The chunks walked and copied; the image data chunks untouched.
  std::optional<std::vector<uint8_t>> WithMetadataBlocks(std::span<const uint8_t> data, TImageMetadata& metadata,
                                                         bool keepOtherBlocks) override;
  void Encode(TStream& stream, const TEncodeOptions& options) override;
  void AssignSettings(const TGraphic& source) override;
};

}  // namespace vantrel
