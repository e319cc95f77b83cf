#pragma once

#include "codecs/Graphic.h"

namespace vantrel {

// GIF, read (first frame on the logical screen) and written (one frame,
// median-cut palette) by our own code.
class TGIFImageEx : public TGraphic {
 public:
  static TGraphicClass ClassRef();
  static bool IsStreamFormat(TStream& stream);  // "GIF87a" / "GIF89a"
  // The logical screen, and the first frame when it lies in the first 64 KiB of the file.
  static TDecodePlan ReadHeader(TStream& stream);
  TGraphicClass ClassType() const override { return ClassRef(); }

 protected:
  void Decode(std::span<const uint8_t> data) override;
  std::unique_ptr<TRowSource> OpenRows(std::span<const uint8_t> data) override;
  void Encode(TStream& stream, const TEncodeOptions& options) override;
  // The blocks walked and copied: comments and the XMP application block go (GIF holds no
  // other metadata), the frames' data stays as it is.
  std::optional<std::vector<uint8_t>> WithMetadataBlocks(std::span<const uint8_t> data, TImageMetadata& metadata,
                                                         bool keepOtherBlocks) override;
};

}  // namespace vantrel
