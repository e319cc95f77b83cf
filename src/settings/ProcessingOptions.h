#pragma once

#include "core/ImageTool.h"
#include "settings/Settings.h"

namespace vantrel {

// The one way from a set of settings to a run: hands their options record (size, fit,
// format, quality, background, pattern, dates) to the tool, whose worker reads the dates
// from it. Main thread, before the worker starts.
void ApplyProcessingOptions(const TSettings& settings, TImageTool& tool);

}  // namespace vantrel
