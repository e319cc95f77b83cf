/*
 * Compares the outputs planned for one source file by their options alone, without opening a file.
 * CheckOutputsTellApart goes through the pairs and throws at the first one whose shared pattern
 * cannot separate the names, using OutputLabel to name both in the message. SameDecode answers the
 * separate question of whether two outputs can share a decoded picture. No state is kept between
 * calls.
 */
#include "core/OutputRecipes.h"

#include <algorithm>

#include "core/FilePaths.h"
#include "core/ImageError.h"
#include "core/ImageFormats.h"
#include "core/ImageNameTags.h"
#include "platform/Format.h"

namespace vantrel {

// The slots are filled in this order: both labels, the pattern, then the list of tags.
const TResourceString sOutputsNotApart{
    "uimagetools.soutputsnotapart",
    "The outputs %s and %s would give their files the same names: the pattern \"%s\" needs %s to tell them apart"};
const TResourceString sOutputNamedTwice{
    "uimagetools.soutputnamedtwice",
    "Another output of this file is named \"%s\" already: the pattern must tell the outputs apart"};

namespace {

bool Has(const std::string& pattern, TImageNameTag tag) {
  return pattern.find(ImageNameTagPlaceholders[tag]) != std::string::npos;
}

// Whether the names of two outputs of the same pattern differ for every file.
bool TellApart(const TImageOptions& a, const TImageOptions& b) {
  // Read from a alone, so the caller must already know that both patterns are equal.
  const std::string& pattern = a.TargetPattern;
  // A differing percentage flag counts as well: 50 pixels and 50% hold the same number but mean
  // different sizes.
  const bool widths = a.TargetWidth != b.TargetWidth || a.PercentageSize != b.PercentageSize;
  const bool heights = a.TargetHeight != b.TargetHeight || a.PercentageSize != b.PercentageSize;
  if (widths && (Has(pattern, ntTargetWidth) || Has(pattern, ntWidth))) return true;
  if (heights && (Has(pattern, ntTargetHeight) || Has(pattern, ntHeight))) return true;
  // A pattern without an extension of its own takes the format's; "original" takes the
  // source's, which may be that of the other format.
  const bool ownExtension = !pattern.empty() && !ExtractFileExt(pattern).empty();
  if (!ownExtension && a.OutputFormat != ImageFormatNone && b.OutputFormat != ImageFormatNone) {
    const TKnownImageFormats& formats = KnownImageFormats();
    // Extensions are compared, not formats, because only the extension reaches the file name.
    if (formats.GetDefaultExtension(a.OutputFormat) != formats.GetDefaultExtension(b.OutputFormat)) return true;
  }
  return false;
}

}  // namespace

bool SameDecode(const TImageOptions& a, const TImageOptions& b) {
  // A draft decode's scale follows each output's own size: such an output decodes by itself.
  return a.AutoOrient == b.AutoOrient && !a.DraftDecode && !b.DraftDecode;
}

std::string OutputLabel(const TImageOptions& output) {
  const char* unit = output.PercentageSize ? "%" : "";
  // The percent sign goes in as an argument, so it is not read as part of the format string.
  std::string label = Format("%d%sx%d%s", output.TargetWidth, unit, output.TargetHeight, unit);
  if (output.OutputFormat != ImageFormatNone) {
    label += ' ';
    label += KnownImageFormats().GetDefaultExtension(output.OutputFormat);
  }
  return label;
}

void CheckOutputsTellApart(const std::vector<TImageOptions>& outputs) {
  // Each pair is met once, and a list of one output or none passes.
  for (size_t i = 0; i < outputs.size(); ++i)
    for (size_t j = i + 1; j < outputs.size(); ++j) {
      if (outputs[i].TargetPattern != outputs[j].TargetPattern || TellApart(outputs[i], outputs[j])) continue;
      const std::string tags = std::string(ImageNameTagPlaceholders[ntTargetWidth]) + ", " +
                               ImageNameTagPlaceholders[ntTargetHeight] + ", " + ImageNameTagPlaceholders[ntWidth] +
                               " or " + ImageNameTagPlaceholders[ntHeight];
      throw EImageError(Format(sOutputsNotApart.c_str(), OutputLabel(outputs[i]).c_str(),
                               OutputLabel(outputs[j]).c_str(), outputs[i].TargetPattern.c_str(), tags.c_str()));
    }
}

}  // namespace vantrel
