// Output file naming of TImageTool: tag values, pattern expansion and the target path.
#include <algorithm>
#include <string>

#include "core/FilePaths.h"
#include "core/ImageError.h"
#include "core/ImageFormats.h"
#include "core/ImageNameTags.h"
#include "core/ImageTool.h"
#include "platform/Format.h"

namespace vantrel {

namespace {
void ReplaceAll(std::string& text, const std::string& what, const std::string& with) {
  for (size_t position = text.find(what); position != std::string::npos;
       position = text.find(what, position + with.size()))
    text.replace(position, what.size(), with);
}
}  // namespace

std::string TImageTool::GetTagValue(int tag) const {
  switch (tag) {
    case ntFileName:
      return ExtractFileNameWithoutExt(SourceFileName);
    case ntExtension:
      return ExtractFileExt(SourceFileName);
    case ntParent:
      return ExtractFileName(ExtractFileDir(SourceFileName));
    case ntWidth:
      return std::to_string(ImageSize().X);
    case ntHeight:
      return std::to_string(ImageSize().Y);
    case ntTargetWidth:
      return std::to_string(TargetWidth);
    case ntTargetHeight:
      return std::to_string(TargetHeight);
    case ntCounter:
      return std::to_string(Counter);
    default:
      throw EImageError(Format("Unknown image name tag (%d)", tag));
  }
}

std::string TImageTool::ExpandPattern(const std::string& pattern) const {
  std::string text = pattern;
  // Each tag works on the text as the earlier ones left it; absent tags are not computed.
  for (int tag = 0; tag < ImageNameTagCount; ++tag) {
    const std::string placeholder = ImageNameTagPlaceholders[tag];
    if (text.find(placeholder) != std::string::npos) ReplaceAll(text, placeholder, GetTagValue(tag));
  }
  return text;
}

std::string TImageTool::GetTargetFileName() const {
  std::string name;
  if (TargetPattern.empty()) {
    name = SourceFileName;
  } else {
    // Patterns may be typed with "\" between folders; in file names it is an ordinary
    // character, so only the pattern's own text is converted, not the values put in.
    std::string pattern = TargetPattern;
    std::replace(pattern.begin(), pattern.end(), '\\', PathDelimiter);
    name = ExpandPattern(pattern);
  }

  if (!name.empty() && name.front() != PathDelimiter) {
    // A relative source without a folder leaves the name relative to the same place.
    const std::string folder = ExtractFilePath(SourceFileName);
    name = folder + name;
  }
  name = TidyPath(name);

  if (!ExtractFileExt(name).empty()) return name;
  const int32_t outputFormat = GetOutputFormat();
  const std::string sourceExtension = ExtractFileExt(SourceFileName);
  if (outputFormat == SourceFormat && !sourceExtension.empty()) return name + sourceExtension;
  return name + KnownImageFormats().GetDefaultExtension(outputFormat);
}

}  // namespace vantrel
