#pragma once

#include "codecs/Graphic.h"

namespace vantrel {

// WebP through libwebp. Read: lossy and lossless stills, with alpha (Rgba8) or
// without (Rgb8); of an animation, the first frame composed on its canvas. The
// declared size is checked before any pixel is decoded. Written lossy at
// CompressionQuality with libwebp's default effort, keeping alpha, or lossless (the
// exact pixels, alpha and the colour under it included) when asked. The ICCP, EXIF and
// XMP chunks are read into EmbeddedMetadata and written from it.
class TWebPImage : public TGraphic {
 public:
  static TGraphicClass ClassRef();
  static bool IsStreamFormat(TStream& stream);  // "RIFF", a size, "WEBP"
  // The chunks up to the first image header (or the VP8X canvas of an animation).
  static TDecodePlan ReadHeader(TStream& stream);
  TGraphicClass ClassType() const override { return ClassRef(); }
  bool HoldsAnimations() const override { return true; }
  // Every frame of an animation (see WebPAnimation.h).
  std::unique_ptr<TFrameReader> OpenFrames(std::span<const uint8_t> data) const override;
  // An animation, lossy at the options' quality or lossless like a still, with the metadata chunks.
  std::unique_ptr<TFrameWriter> StartAnimation(TStream& stream, int width, int height, int loopCount,
                                               const TEncodeOptions& options) override;

  int CompressionQuality = 75;  // 1..100, used when encoding without a quality in the options

 protected:
  void Decode(std::span<const uint8_t> data) override;
  void Encode(TStream& stream, const TEncodeOptions& options) override;
  // Through libwebp's muxer: the EXIF and XMP chunks replaced, the coded frames copied.
  std::optional<std::vector<uint8_t>> WithMetadataBlocks(std::span<const uint8_t> data, TImageMetadata& metadata,
                                                         bool keepOtherBlocks) override;
};

}  // namespace vantrel
