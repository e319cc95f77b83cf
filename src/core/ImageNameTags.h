#pragma once

#include <array>

#include "platform/ResourceString.h"

namespace vantrel {

// The placeholders of the output file-name pattern.
enum TImageNameTag : int {
  ntFileName = 0,
  ntExtension,
  ntParent,
  ntWidth,
  ntHeight,
  ntTargetWidth,
  ntTargetHeight,
  ntCounter,
};
inline constexpr int ImageNameTagCount = 8;

inline constexpr std::array<const char*, ImageNameTagCount> ImageNameTagPlaceholders = {
    "%FILE%", "%EXT%", "%PARENT%", "%WIDTH%", "%HEIGHT%", "%TWIDTH%", "%THEIGHT%", "%COUNTER%"};

// Display names, translatable (uimagetools.stagfilename ...).
extern const std::array<const TResourceString*, ImageNameTagCount> ImageNameTagNames;

}  // namespace vantrel
