/*
 * Holds the built-in English of a run's messages and assembles the closing report from them; the
 * texts are read when the report is built, so a translation applied before then shows in it.
 */
#include "core/RunSummary.h"

#include "platform/Format.h"

namespace vantrel {

const TResourceString sNoImagesToProcess{"fmain.snoimagestoprocess", "No images to process."};
const TResourceString sTargetFileExists{"fmain.stargetfileexists",
                                        "Destination file name already exists, overwrite it?"};
const TResourceString sProcessingError{
    "fmain.sprocessingerror",
    "An error occurred while processing an image:\r\n%s\r\n\r\nError: %s\r\n\r\nContinue processing remaining images?"};
const TResourceString sFinishedProcessing{"fmain.sfinishedprocessing", "Finished processing images."};
const TResourceString sFilesProcessed{"fmain.sfilesprocessed", "%s file(s) processed."};
const TResourceString sFilesSkipped{"fmain.sfilesskipped", "%s file(s) skipped."};
const TResourceString sFilesFailed{"fmain.sfilesfailed", "%s file(s) failed!"};

std::string CountLine(const TResourceString& text, int32_t count) {
  // The count goes in as a string because the messages hold %s; a translation has to keep that
  // placeholder.
  return Format(text.c_str(), std::to_string(count).c_str());
}

std::string RunSummaryText(const TRunCounts& counts, const std::string& lineBreak) {
  // Processed 5, Skipped 0 and Failed 2 give the heading, an empty line, the processed line and
  // the failed line.
  std::string text = sFinishedProcessing.Text() + lineBreak + lineBreak + CountLine(sFilesProcessed, counts.Processed);
  if (counts.Skipped > 0) text += lineBreak + CountLine(sFilesSkipped, counts.Skipped);
  if (counts.Failed > 0) text += lineBreak + CountLine(sFilesFailed, counts.Failed);
  return text;
}

}  // namespace vantrel
