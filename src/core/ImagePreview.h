#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ImageOptions.h"
#include "platform/Geometry.h"
#include "resampling/RasterImage.h"

namespace vantrel {

// One file before and after, as a run with these options would make it: the same tool, the
// same steps as the run's worker (open, resize, name, encode), with the output encoded into
// memory instead of a file. Its name, pixel size and bytes are the ones a run writes.
struct TImagePreview {
  // Empty when it was made; otherwise the message the run would report for the file.
  std::string ErrorMessage;
  bool Failed() const { return !ErrorMessage.empty(); }

  int32_t SourceFormat = 0;
  TPoint SourceSize{0, 0};  // as the run sees it (upright with Apply EXIF orientation)
  int64_t SourceBytes = -1;
  TRasterImage Source;      // the decoded source, as the resize got it

  int32_t OutputFormat = 0;
  TPoint TargetSize{0, 0};
  std::string TargetFileName;       // from the pattern, with the counter the file gets in the run
  std::vector<uint8_t> OutputBytes;  // exactly what the run writes to TargetFileName
  TRasterImage Output;               // OutputBytes decoded again: what the output shows
  std::vector<std::string> MetadataNotes;
};

// Previews the file with the options. index is the file's place in the run's list (from 0):
// a pattern's counter gives it index + 1 there. Failures of the file are kept in the result
// (ErrorMessage), with the message a run reports for them.
TImagePreview MakeImagePreview(const std::string& fileName, const TImageOptions& options, int index = 0);

// The output size a run gives a source of this size (upright) with the options, told without
// opening a file; {0, 0} where the fit fails (a size beyond the limits).
TPoint PlannedOutputSize(TPoint source, const TImageOptions& options);

}  // namespace vantrel
