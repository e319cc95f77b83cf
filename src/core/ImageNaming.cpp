// Output file naming of TImageTool: tag values, pattern expansion and the target path.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/FilePaths.h"
#include "core/ImageError.h"
#include "core/ImageFormats.h"
#include "core/ImageNameTags.h"
#include "core/ImageTool.h"
#include "platform/Format.h"

namespace vantrel {

const TResourceString sTagValueAsFolder{"uimagetools.stagvalueasfolder",
                                        "A tag's value \"%s\" cannot stand as a folder in the output path \"%s\""};

namespace {

// Where a character of an expanded name came from.
enum class TNameOrigin : char {
  Pattern,    // the pattern's own text
  Value,      // the value of a tag (a file or folder name, a number)
  Extension,  // the value of %EXT%: an extension the pattern asks for
};

// A name as the pattern expands, with what each character came from. Only the pattern's own
// "." and ".." segments are steps through folders; a value is always text of a name.
struct TExpandedName {
  std::string Text;
  std::vector<TNameOrigin> Origin;
};

void ReplaceAll(TExpandedName& name, const std::string& what, const std::string& with, TNameOrigin origin) {
  for (size_t position = name.Text.find(what); position != std::string::npos;
       position = name.Text.find(what, position + with.size())) {
    name.Text.replace(position, what.size(), with);
    const auto at = name.Origin.begin() + static_cast<std::ptrdiff_t>(position);
    name.Origin.insert(name.Origin.erase(at, at + static_cast<std::ptrdiff_t>(what.size())), with.size(), origin);
  }
}

TExpandedName Expand(const TImageTool& tool, const std::string& pattern) {
  TExpandedName name{pattern, std::vector<TNameOrigin>(pattern.size(), TNameOrigin::Pattern)};
  // Each tag works on the text as the earlier ones left it; absent tags are not computed.
  for (int tag = 0; tag < ImageNameTagCount; ++tag) {
    const std::string placeholder = ImageNameTagPlaceholders[tag];
    if (name.Text.find(placeholder) != std::string::npos)
      ReplaceAll(name, placeholder, tool.GetTagValue(tag),
                 tag == ntExtension ? TNameOrigin::Extension : TNameOrigin::Value);
  }
  return name;
}

// No file name holds a NUL character: a dot that must not be read as a step through the
// folders stands as one while the path is tidied and its extension looked at.
constexpr char HiddenDot = '\0';

// A dot of a name value ("my.photo" of my.photo.png) that is no extension: the output's
// extension is then added, as to any name without one. Only the pattern's own text and %EXT%
// write an extension.
constexpr char ValueDot = '\x01';

// Hides the dots of every "." or ".." segment that a value made (wholly or in part), so
// that the tidy step keeps it as an ordinary name, and every other dot of a value, so that
// it is not taken for the extension. (Values hold no "/": they are parts of Linux file names.)
void HideValueDots(TExpandedName& name) {
  for (size_t start = 0; start <= name.Text.size();) {
    size_t end = name.Text.find(PathDelimiter, start);
    if (end == std::string::npos) end = name.Text.size();
    const std::string_view segment(name.Text.data() + start, end - start);
    const auto first = name.Origin.begin() + static_cast<std::ptrdiff_t>(start);
    const auto last = name.Origin.begin() + static_cast<std::ptrdiff_t>(end);
    const bool fromValue = std::any_of(first, last, [](TNameOrigin o) { return o != TNameOrigin::Pattern; });
    if ((segment == "." || segment == "..") && fromValue) {
      std::fill_n(name.Text.begin() + static_cast<std::ptrdiff_t>(start), end - start, HiddenDot);
    } else {
      for (size_t i = start; i < end; ++i)
        if (name.Text[i] == '.' && name.Origin[i] == TNameOrigin::Value) name.Text[i] = ValueDot;
    }
    start = end + 1;
  }
}

std::string ShowHiddenDots(std::string text) {
  std::replace(text.begin(), text.end(), HiddenDot, '.');
  std::replace(text.begin(), text.end(), ValueDot, '.');
  return text;
}

}  // namespace

std::vector<std::string> UnknownNameTags(const std::string& pattern) {
  std::vector<std::string> unknown;
  const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  const auto isWordCharacter = [&](char c) { return isLetter(c) || (c >= '0' && c <= '9') || c == '_'; };
  for (size_t start = pattern.find('%'); start != std::string::npos;) {
    const size_t end = pattern.find('%', start + 1);
    if (end == std::string::npos) break;
    const std::string word = pattern.substr(start, end - start + 1);
    const bool known = std::find(ImageNameTagPlaceholders.begin(), ImageNameTagPlaceholders.end(), word) !=
                       ImageNameTagPlaceholders.end();
    const bool isWord = end > start + 1 && isLetter(pattern[start + 1]) && std::all_of(pattern.begin() + static_cast<std::ptrdiff_t>(start + 1),
                                                       pattern.begin() + static_cast<std::ptrdiff_t>(end),
                                                       isWordCharacter);
    if (known) {
      start = pattern.find('%', end + 1);
      continue;
    }
    // "50%_%FILE%": the "%" that closes no word may open the next one.
    if (isWord && std::find(unknown.begin(), unknown.end(), word) == unknown.end()) unknown.push_back(word);
    start = isWord ? pattern.find('%', end + 1) : end;
  }
  return unknown;
}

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
      return std::to_string(Options.TargetWidth);
    case ntTargetHeight:
      return std::to_string(Options.TargetHeight);
    case ntCounter:
      return std::to_string(Counter);
    default:
      throw EImageError(Format("Unknown image name tag (%d)", tag));
  }
}

std::string TImageTool::ExpandPattern(const std::string& pattern) const {
  return Expand(*this, pattern).Text;
}

std::string TImageTool::GetTargetFileName() const {
  std::string name;
  if (Options.TargetPattern.empty()) {
    name = SourceFileName;
  } else {
    // Patterns may be typed with "\" between folders; in file names it is an ordinary
    // character, so only the pattern's own text is converted, not the values put in.
    std::string pattern = Options.TargetPattern;
    std::replace(pattern.begin(), pattern.end(), '\\', PathDelimiter);
    TExpandedName expanded = Expand(*this, pattern);
    // A file named "...png" gives "%FILE%" = "..": the name of a file in the output folder,
    // never its parent.
    HideValueDots(expanded);
    name = std::move(expanded.Text);
  }

  if (!name.empty() && name.front() != PathDelimiter) {
    // A relative source without a folder leaves the name relative to the same place.
    const std::string folder = ExtractFilePath(SourceFileName);
    name = folder + name;
  }
  name = TidyPath(name);
  // A folder cannot be called "." or "..": such a value can only end the path, as a file name.
  const size_t hidden = name.find(HiddenDot);
  if (hidden != std::string::npos && name.find(PathDelimiter, hidden) != std::string::npos) {
    const size_t end = name.find(PathDelimiter, hidden);
    const size_t start = name.rfind(PathDelimiter, hidden);
    const std::string segment =
        name.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
    throw EImageError(Format(sTagValueAsFolder.c_str(), ShowHiddenDots(segment).c_str(), ShowHiddenDots(name).c_str()));
  }

  // A hidden dot counts as none: "..", a file's own name, gets the extension like any other,
  // and so does "my.photo" of my.photo.png.
  if (!ExtractFileExt(name).empty()) return ShowHiddenDots(name);
  const int32_t outputFormat = GetOutputFormat();
  const std::string sourceExtension = ExtractFileExt(SourceFileName);
  if (outputFormat == SourceFormat && !sourceExtension.empty()) return ShowHiddenDots(name + sourceExtension);
  return ShowHiddenDots(name + KnownImageFormats().GetDefaultExtension(outputFormat));
}

}  // namespace vantrel
