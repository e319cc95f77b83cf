/*
 * Pairs each key with its English wording; the two texts with %s are handed to CountLine together
 * with a number when a dry run's summary is put together.
 */
#include "cli/BatchTexts.h"

namespace vantrel::batch {

const TResourceString sDryRunNothingWritten{"vantrelbatch.sdryrunnothingwritten", "Dry run: nothing was written."};
const TResourceString sFilesWouldBeWritten{"vantrelbatch.sfileswouldbewritten", "%s file(s) would be written."};
const TResourceString sFilesWouldBeSkipped{"vantrelbatch.sfileswouldbeskipped",
                                          "%s file(s) would be skipped: their outputs exist."};
const TResourceString sInterrupted{"vantrelbatch.sinterrupted", "interrupted: stopped after the files in progress"};

}  // namespace vantrel::batch
