#include "settings/ProcessingOptions.h"

namespace vantrel {

void ApplyProcessingOptions(const TSettings& options, TImageTool& tool, TImageProcessorThread& processor) {
  tool.TargetWidth = options.TargetWidth;
  tool.TargetHeight = options.TargetHeight;
  tool.PercentageSize = options.PercentageSize;
  tool.ResizeFit = options.ResizeFit;
  tool.NoUpscale = options.NoUpscale;
  tool.OutputFormat = options.OutputFormat;
  tool.JpegQuality = options.JpegQuality;
  tool.BackgroundColor = options.BackgroundColor;
  tool.TargetPattern = options.TargetPattern;
  processor.KeepCreatedDate = options.KeepCreatedDate;
  processor.KeepModifiedDate = options.KeepModifiedDate;
}

}  // namespace vantrel
