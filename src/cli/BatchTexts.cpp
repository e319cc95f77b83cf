#include "cli/BatchTexts.h"

namespace vantrel::batch {

const TResourceString sNoImagesToProcess{"fmain.snoimagestoprocess", "No images to process."};
const TResourceString sTargetFileExists{"fmain.stargetfileexists",
                                        "Destination file name already exists, overwrite it?"};
const TResourceString sFinishedProcessing{"fmain.sfinishedprocessing", "Finished processing images."};
const TResourceString sFilesProcessed{"fmain.sfilesprocessed", "%s file(s) processed."};
const TResourceString sFilesSkipped{"fmain.sfilesskipped", "%s file(s) skipped."};
const TResourceString sFilesFailed{"fmain.sfilesfailed", "%s file(s) failed!"};

const TResourceString sDryRunNothingWritten{"vantrelbatch.sdryrunnothingwritten", "Dry run: nothing was written."};
const TResourceString sFilesWouldBeWritten{"vantrelbatch.sfileswouldbewritten", "%s file(s) would be written."};
const TResourceString sInterrupted{"vantrelbatch.sinterrupted", "interrupted: stopped after the files in progress"};

}  // namespace vantrel::batch
