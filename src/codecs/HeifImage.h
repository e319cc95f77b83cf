#pragma once

#include "codecs/HeifContainerImage.h"

namespace vantrel {

// HEIF/HEIC: HEVC pictures in a HEIF container (libheif with libde265 and x265). Any
// file of the container's still-image brands is read, whatever its coding, so an AVIF
// picture named .heif loads too.
class THeifImage : public THeifContainerImage {
 public:
  THeifImage() : THeifContainerImage(THeifCoding::Hevc, "HEIF") {}
  static TGraphicClass ClassRef();
  // An "ftyp" box with an HEVC brand (heic, heix, hevc, hevx, heim, heis, hevm, hevs)
  // or the general still-image and sequence brands mif1 and msf1.
  static bool IsStreamFormat(TStream& stream);
  static TDecodePlan ReadHeader(TStream& stream) { return ReadContainerHeader(stream, "HEIF"); }
  TGraphicClass ClassType() const override { return ClassRef(); }
};

}  // namespace vantrel
