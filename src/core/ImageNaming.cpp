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
#include "platform/AtomicFileWriter.h"
#include "platform/Format.h"

namespace vantrel {

const TResourceString sTagValueAsFolder{"uimagetools.stagvalueasfolder",
                                        "A tag's value \"%s\" cannot stand as a folder in the output path \"%s\""};

namespace {

// A name as the pattern expands, with what each character came from: the pattern's own
// text, or the value of a tag. Only the pattern's own "." and ".." segments are steps
// through folders; a value is always text of a name.
struct TExpandedName {
  std::string Text;
  std::vector<bool> FromValue;
  // Of the value of %EXT%: an extension the pattern asks for, where the dots of other values
  // ("my.photo" of my.photo.png) are no extension.
  std::vector<bool> FromExtension;
  // Where a value that is empty stood: it leaves no character, but the segment it stood in is
  // still one a value made ("%FILE%." of a file ".png" is no step to the same folder).
  std::vector<size_t> EmptyValues;

  // Replaces count characters at position by text, of a value or of the pattern.
  void Replace(size_t position, size_t count, const std::string& text, bool fromValue, bool extension = false) {
    Text.replace(position, count, text);
    const auto at = FromValue.begin() + static_cast<std::ptrdiff_t>(position);
    FromValue.insert(FromValue.erase(at, at + static_cast<std::ptrdiff_t>(count)), text.size(), fromValue);
    const auto extensionAt = FromExtension.begin() + static_cast<std::ptrdiff_t>(position);
    FromExtension.insert(FromExtension.erase(extensionAt, extensionAt + static_cast<std::ptrdiff_t>(count)),
                         text.size(), extension);
    for (size_t& empty : EmptyValues)
      if (empty > position || (count == 0 && empty == position))  // text put in front of a value moves it
        empty = empty >= position + count ? empty - count + text.size() : position;
    if (fromValue && text.empty()) EmptyValues.push_back(position);
  }
};

void ReplaceAll(TExpandedName& name, const std::string& what, const std::string& with, bool extension) {
  for (size_t position = name.Text.find(what); position != std::string::npos;
       position = name.Text.find(what, position + with.size()))
    name.Replace(position, what.size(), with, true, extension);
}

// The tags before lastTag replaced (all by default).
TExpandedName Expand(const TImageTool& tool, const std::string& pattern, int lastTag = ImageNameTagCount) {
  TExpandedName name{pattern, std::vector<bool>(pattern.size(), false), std::vector<bool>(pattern.size(), false), {}};
  // Each tag works on the text as the earlier ones left it; absent tags are not computed.
  for (int tag = 0; tag < lastTag; ++tag) {
    const std::string placeholder = ImageNameTagPlaceholders[tag];
    if (name.Text.find(placeholder) != std::string::npos)
      ReplaceAll(name, placeholder, tool.GetTagValue(tag), tag == ntExtension);
  }
  return name;
}

// No file name holds a NUL character, so a NUL starts a mark that no name can hold: a dot that
// must not be read as a step through the folders, or one that is no extension, stands as a
// mark of two bytes while the path is tidied and its extension looked at. (A byte of its own
// would be one that a name may hold as well, and be turned into a dot with the marks.)
constexpr std::string_view HiddenDot("\0h", 2);
// A dot of a name value ("my.photo" of my.photo.png) that is no extension: the output's
// extension is then added, as to any name without one. Only the pattern's own text and %EXT%
// write an extension.
constexpr std::string_view ValueDot("\0v", 2);

// The text with the dots of every "." or ".." segment that a value made (wholly or in part)
// hidden, so that the tidy step keeps it as an ordinary name, and every other dot of a value
// but %EXT%'s marked, so that it is not taken for the extension.
std::string HideValueDots(const TExpandedName& name) {
  std::string text;
  text.reserve(name.Text.size() + 8);
  for (size_t start = 0; start <= name.Text.size();) {
    size_t end = name.Text.find(PathDelimiter, start);
    if (end == std::string::npos) end = name.Text.size();
    const std::string_view segment(name.Text.data() + start, end - start);
    const auto first = name.FromValue.begin() + static_cast<std::ptrdiff_t>(start);
    const auto last = name.FromValue.begin() + static_cast<std::ptrdiff_t>(end);
    const bool madeByValue =
        std::find(first, last, true) != last ||
        std::any_of(name.EmptyValues.begin(), name.EmptyValues.end(),
                    [&](size_t empty) { return empty >= start && empty <= end; });
    for (size_t i = start; i < end; ++i) {
      const bool dot = name.Text[i] == '.';
      if (dot && (segment == "." || segment == "..") && madeByValue)
        text += HiddenDot;
      else if (dot && name.FromValue[i] && !name.FromExtension[i])
        text += ValueDot;
      else
        text += name.Text[i];
    }
    if (end < name.Text.size()) text += PathDelimiter;
    start = end + 1;
  }
  return text;
}

// Removes the blanks TidyPath would remove from the ends, keeping the origins aligned.
void TrimBlankEnds(TExpandedName& name) {
  const auto blank = [](char c) { return c != '\0' && static_cast<unsigned char>(c) <= ' '; };
  size_t last = name.Text.size();
  while (last > 0 && blank(name.Text[last - 1])) --last;
  size_t first = 0;
  while (first < last && blank(name.Text[first])) ++first;
  name.Replace(last, name.Text.size() - last, {}, false);
  name.Replace(0, first, {}, false);
}

// The marked dots shown as the dots they are.
std::string ShowHiddenDots(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\0' && i + 1 < text.size()) {
      shown += '.';
      ++i;
    } else {
      shown += text[i];
    }
  }
  return shown;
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
    const bool isWord = end > start + 1 && isLetter(pattern[start + 1]) &&
                        std::all_of(pattern.begin() + static_cast<std::ptrdiff_t>(start + 1),
                                    pattern.begin() + static_cast<std::ptrdiff_t>(end), isWordCharacter);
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
    case ntSubfolder:
      return SubfolderBelow(SourceRoot, SourceFileName);
    default:
      throw EImageError(Format("Unknown image name tag (%d)", tag));
  }
}

bool TImageTool::NameHoldsCounter(const std::string& pattern) const {
  // The tags before the counter's turn: a value may complete its placeholder ("%FILE%OUNTER%"
  // of a file "p1%C").
  return Expand(*this, pattern, ntCounter).Text.find(ImageNameTagPlaceholders[ntCounter]) != std::string::npos;
}

std::string TImageTool::ExpandPattern(const std::string& pattern) const {
  return Expand(*this, pattern).Text;
}

std::string TImageTool::GetTargetFileName() const {
  std::string name;
  if (Options.TargetPattern.empty()) {
    name = TidyPath(SourceFileName);
  } else {
    // Patterns may be typed with "\" between folders; in file names it is an ordinary
    // character, so only the pattern's own text is converted, not the values put in.
    std::string pattern = Options.TargetPattern;
    std::replace(pattern.begin(), pattern.end(), '\\', PathDelimiter);
    TExpandedName expanded = Expand(*this, pattern);
    // Only the pattern's own text makes the name absolute: a value that expands to nothing
    // in front of the pattern's "/" ("%FILE%/x" of a file ".png") leaves it in the folder.
    // A name that expands to nothing stays as it is.
    if (pattern.front() != PathDelimiter && !expanded.Text.empty()) {
      // A relative source without a folder leaves the name relative to the same place.
      std::string folder = ExtractFilePath(SourceFileName);
      if (folder.empty()) folder = "./";
      expanded.Replace(0, 0, folder, false);
    }
    // The path is tidied of blanks at its ends before its segments are looked at, so that a
    // value such as ".. " is seen as the ".." it becomes; a file named "...png" gives
    // "%FILE%" = "..": the name of a file in the output folder, never its parent.
    TrimBlankEnds(expanded);
    name = TidyPath(HideValueDots(expanded));
  }
  // A folder cannot be called "." or "..": such a value can only end the path, as a file name.
  const size_t hidden = name.find(HiddenDot);
  if (hidden != std::string::npos && name.find(PathDelimiter, hidden) != std::string::npos) {
    const size_t end = name.find(PathDelimiter, hidden);
    const size_t start = name.rfind(PathDelimiter, hidden);
    const std::string segment =
        name.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
    throw EImageError(Format(sTagValueAsFolder.c_str(), ShowHiddenDots(segment).c_str(), ShowHiddenDots(name).c_str()));
  }

  // A stream or a device (/dev/stdout, /dev/null) is written as it is named.
  if (name.find(HiddenDot) == std::string::npos && WrittenInPlace(ShowHiddenDots(name))) return ShowHiddenDots(name);
  // A hidden dot counts as none: "..", a file's own name, gets the extension like any other,
  // and so does "my.photo" of my.photo.png.
  if (!ExtractFileExt(name).empty()) return ShowHiddenDots(name);
  const int32_t outputFormat = GetOutputFormat();
  const std::string sourceExtension = ExtractFileExt(SourceFileName);
  if (outputFormat == SourceFormat && !sourceExtension.empty()) return ShowHiddenDots(name + sourceExtension);
  return ShowHiddenDots(name + KnownImageFormats().GetDefaultExtension(outputFormat));
}

}  // namespace vantrel
