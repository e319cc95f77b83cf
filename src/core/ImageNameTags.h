#pragma once

#include <array>
#include <string>
#include <vector>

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

// The words between two "%" in the pattern that are no placeholder, such as "%file%" or
// "%DATE%", each once, in the order they stand: they stay in the name as they are.
std::vector<std::string> UnknownNameTags(const std::string& pattern);

// Display names, translatable (uimagetools.stagfilename ...).
extern const std::array<const TResourceString*, ImageNameTagCount> ImageNameTagNames;

}  // namespace vantrel
