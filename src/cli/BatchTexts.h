#pragma once

#include "platform/ResourceString.h"

namespace vantrel::batch {

// The console program's own texts, translated at start-up like the window's; the texts it
// shares with the window are the run's (core/RunSummary.h).
extern const TResourceString sDryRunNothingWritten;  // vantrelbatch.sdryrunnothingwritten
extern const TResourceString sFilesWouldBeWritten;   // vantrelbatch.sfileswouldbewritten, "%s file(s) ..."
extern const TResourceString sFilesWouldBeSkipped;  // vantrelbatch.sfileswouldbeskipped, "%s file(s) ..."
extern const TResourceString sInterrupted;           // vantrelbatch.sinterrupted

}  // namespace vantrel::batch
