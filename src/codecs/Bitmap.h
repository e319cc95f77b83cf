#pragma once

#include "codecs/Graphic.h"

namespace vantrel {

// Windows bitmap (BMP), read and written by our own code.
class TBitmap : public TGraphic {
 public:
  static TGraphicClass ClassRef();
  static bool IsStreamFormat(TStream& stream);  // "BM"
  static TDecodePlan ReadHeader(TStream& stream);
  TGraphicClass ClassType() const override { return ClassRef(); }

  // Bits per pixel written by Encode: 1, 4, 8, 15, 16, 24 or 32; 0 means from the
  // layout (24 for Rgb8, 32 for Rgba8). Other values fail with "Invalid color depth".
  int BitDepth = 0;

 protected:
  void Decode(std::span<const uint8_t> data) override;
  std::unique_ptr<TRowSource> OpenRows(std::span<const uint8_t> data) override;
  void Encode(TStream& stream, const TEncodeOptions& options) override;
};

}  // namespace vantrel
