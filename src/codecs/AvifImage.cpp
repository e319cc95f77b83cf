/*
 * Recognises AVIF data by its container brand and supplies the image's class reference.
 */
#include "codecs/AvifImage.h"

namespace vantrel {

TGraphicClass TAvifImage::ClassRef() {
  return GraphicClassOf<TAvifImage>("TAvifImage");
}

bool TAvifImage::IsStreamFormat(TStream& stream) {
  return StartsWithBrand(stream, {"avif", "avis"});
}

}  // namespace vantrel
