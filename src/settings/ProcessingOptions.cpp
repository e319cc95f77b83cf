#include "settings/ProcessingOptions.h"

namespace vantrel {

void ApplyProcessingOptions(const TSettings& settings, TImageTool& tool) {
  tool.Options = settings;  // the record alone; the window's own choices stay behind
}

}  // namespace vantrel
