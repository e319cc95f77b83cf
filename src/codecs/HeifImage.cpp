/*
 * Supplies the class info for HEIF pictures and recognises their files by the container's brands.
 */
#include "codecs/HeifImage.h"

namespace vantrel {

TGraphicClass THeifImage::ClassRef() {
  return GraphicClassOf<THeifImage>("THeifImage");
}

bool THeifImage::IsStreamFormat(TStream& stream) {
  return StartsWithBrand(stream, {"heic", "heix", "hevc", "hevx", "heim", "heis", "hevm", "hevs", "mif1", "msf1"});
}

}  // namespace vantrel
