#pragma once

#include "codecs/Graphic.h"

namespace vantrel {

// GIF, read (first frame on the logical screen, or every frame: OpenFrames) and written
// (one frame, or an animation: StartAnimation; median-cut palettes) by our own code.
class TGIFImageEx : public TGraphic {
 public:
  static TGraphicClass ClassRef();
  static bool IsStreamFormat(TStream& stream);  // "GIF87a" / "GIF89a"
  // The logical screen, and the first frame when it lies in the first 64 KiB of the file.
  static TDecodePlan ReadHeader(TStream& stream);
  TGraphicClass ClassType() const override { return ClassRef(); }
  bool HoldsAnimations() const override { return true; }
  std::unique_ptr<TFrameReader> OpenFrames(std::span<const uint8_t> data) const override;
  std::unique_ptr<TFrameWriter> StartAnimation(TStream& stream, int width, int height, int loopCount,
                                               const TEncodeOptions& options) override;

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
