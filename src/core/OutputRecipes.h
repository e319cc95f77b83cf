#pragma once

#include <string>
#include <vector>

#include "core/ImageOptions.h"
#include "platform/ResourceString.h"

namespace vantrel {

// A run may write several outputs of each file, each by a record of options of its own (its
// size, fit, format, quality, pattern, background...): the file is decoded once and every
// output is made from that picture, byte for byte what a run of its options alone writes.

extern const TResourceString sOutputsNotApart;   // "The outputs %s and %s would give their files the same names..."
extern const TResourceString sOutputNamedTwice;  // "Another output of this file is named "%s" already..."

// Whether two outputs can be made from one decoded picture: they agree on every option the
// decode reads (the orientation applied as the file is loaded), and neither decodes a draft.
bool SameDecode(const TImageOptions& a, const TImageOptions& b);

// A short name of an output for messages: its size ("1200x800", "50%x50%") and format.
std::string OutputLabel(const TImageOptions& output);

// Throws EImageError (sOutputsNotApart) when two of the outputs would name the output of one
// file alike whatever the file: the same pattern, and nothing in it that differs between them
// (%TWIDTH%, %THEIGHT%, %WIDTH% or %HEIGHT% of different sizes, or the extension of different
// formats). Outputs that still meet on one file (sizes that --no-upscale makes equal) fail
// there with sOutputNamedTwice.
void CheckOutputsTellApart(const std::vector<TImageOptions>& outputs);

}  // namespace vantrel
