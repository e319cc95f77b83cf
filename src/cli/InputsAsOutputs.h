#pragma once

#include <string>
#include <vector>

#include "cli/BatchOptions.h"

namespace vantrel {

// Refuses a --report or --save-settings file that is one of the run's inputs: a source image
// (the expanded list), the --settings file or the --files-from list (`--report *.jpg` would
// otherwise turn the first photo into JSON lines). Paths name the same file when they are the
// same file on the disk or, for files that do not exist yet, the same absolute path. "-" is
// standard output; --report and --save-settings cannot both write there. Throws EUsageError.
void RefuseInputsAsOutputs(const TBatchOptions& options, const std::vector<std::string>& sources);

}  // namespace vantrel
