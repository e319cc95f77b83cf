/*
 * Defines the console program's own messages, each pairing a key with its English text; the %s
 * takes a file count.
 */
#include "cli/BatchTexts.h"

namespace vantrel::batch {

const TResourceString sDryRunNothingWritten{"vantrelbatch.sdryrunnothingwritten", "Dry run: nothing was written."};
const TResourceString sFilesWouldBeWritten{"vantrelbatch.sfileswouldbewritten", "%s file(s) would be written."};
const TResourceString sInterrupted{"vantrelbatch.sinterrupted", "interrupted: stopped after the files in progress"};

}  // namespace vantrel::batch
