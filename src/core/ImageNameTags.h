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
  // The source's folder below the folder that was added or scanned ("2024/trip"); empty for
  // a file added by itself. Never "..": a value cannot climb out of the output root.
  ntSubfolder,
};
inline constexpr int ImageNameTagCount = 9;

inline constexpr std::array<const char*, ImageNameTagCount> ImageNameTagPlaceholders = {
    "%FILE%", "%EXT%", "%PARENT%", "%WIDTH%", "%HEIGHT%", "%TWIDTH%", "%THEIGHT%", "%COUNTER%",
    "%SUBDIR%"};

// Display names, translatable (uimagetools.stagfilename ...).
extern const std::array<const TResourceString*, ImageNameTagCount> ImageNameTagNames;

}  // namespace vantrel
