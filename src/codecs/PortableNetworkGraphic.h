#pragma once

#include "codecs/Graphic.h"

namespace vantrel {

// PNG through libpng.
class TPortableNetworkGraphic : public TGraphic {
public:
  static TGraphicClass ClassRef();
  static bool IsStreamFormat(TStream& stream);  // the 8-byte PNG signature
  TGraphicClass ClassType() const override { return ClassRef(); }

protected:
  void Decode(std::span<const uint8_t> data) override;
  void Encode(TStream& stream) override;
};

}  // namespace vantrel
