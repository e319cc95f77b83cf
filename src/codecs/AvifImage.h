#pragma once

#include "codecs/HeifContainerImage.h"

namespace vantrel {

// AVIF: AV1 pictures in a HEIF container (libheif with its AV1 decoder and encoder).
class TAvifImage : public THeifContainerImage {
 public:
  TAvifImage() : THeifContainerImage(THeifCoding::Av1, "AVIF") {}
  static TGraphicClass ClassRef();
  static bool IsStreamFormat(TStream& stream);  // an "ftyp" box with the brand "avif" or "avis"
  static TDecodePlan ReadHeader(TStream& stream) { return ReadContainerHeader(stream, "AVIF"); }
  TGraphicClass ClassType() const override { return ClassRef(); }
};

}  // namespace vantrel
