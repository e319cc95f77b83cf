#pragma once

#include <cstdint>
#include <string>

#include "platform/ResourceString.h"

namespace vantrel {

// The numbers of the current or last run.
struct TRunCounts {
  int32_t Total = 0;  // files in the list when the run started
  int32_t Processed = 0;
  int32_t Failed = 0;
  // Total - (Processed + Failed) once the run has ended: the files skipped and those a stopped
  // run never reached; below 0 when files were added during the run.
  int32_t Skipped = 0;
};

// The texts of a run that both programs show (they share one translation).
extern const TResourceString sNoImagesToProcess;   // "No images to process."
extern const TResourceString sTargetFileExists;    // "Destination file name already exists, overwrite it?"
extern const TResourceString sProcessingError;     // "An error occurred while processing an image: ..." (%s, %s)
extern const TResourceString sFinishedProcessing;  // "Finished processing images."
extern const TResourceString sFilesProcessed;      // "%s file(s) processed."
extern const TResourceString sFilesSkipped;        // "%s file(s) skipped."
extern const TResourceString sFilesFailed;         // "%s file(s) failed!"

// "Finished processing images.", an empty line, the processed line, then the skipped and the
// failed lines when their counts are above 0; the lines joined by lineBreak, none after the last.
std::string RunSummaryText(const TRunCounts& counts, const std::string& lineBreak);
// One count line ("%s file(s) ...") with the number in decimal.
std::string CountLine(const TResourceString& text, int32_t count);

}  // namespace vantrel
