#pragma once

#include "platform/ResourceString.h"

namespace vantrel::batch {

// The summary and messages of vantrel-batch, translated at start-up like the
// window's. Those the window shows too carry the window's identifiers and
// English texts, so that one translation serves both programs.
extern const TResourceString sNoImagesToProcess;   // fmain.snoimagestoprocess
extern const TResourceString sTargetFileExists;    // fmain.stargetfileexists
extern const TResourceString sFinishedProcessing;  // fmain.sfinishedprocessing
extern const TResourceString sFilesProcessed;      // fmain.sfilesprocessed, "%s file(s) processed."
extern const TResourceString sFilesSkipped;        // fmain.sfilesskipped
extern const TResourceString sFilesFailed;         // fmain.sfilesfailed

// Only the console program's.
extern const TResourceString sDryRunNothingWritten;  // vantrelbatch.sdryrunnothingwritten
extern const TResourceString sFilesWouldBeWritten;   // vantrelbatch.sfileswouldbewritten, "%s file(s) ..."
extern const TResourceString sInterrupted;           // vantrelbatch.sinterrupted

}  // namespace vantrel::batch
