#pragma once

#include "core/ImageProcessorThread.h"
#include "core/ImageTool.h"
#include "settings/Settings.h"

namespace vantrel {

// The one way from a set of options to a run: copies every option that shapes the
// processing (size, fit, format, quality, background, pattern, dates) into the tool and
// the worker that will use it. Main thread, before the worker starts.
void ApplyProcessingOptions(const TSettings& options, TImageTool& tool, TImageProcessorThread& processor);

}  // namespace vantrel
