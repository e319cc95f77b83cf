#include <gtest/gtest.h>

#include "core/ImageFit.h"
#include "core/ImageFormats.h"
#include "core/ImageProcessorThread.h"
#include "core/ImageTool.h"
#include "settings/ProcessingOptions.h"
#include "settings/Settings.h"

namespace vantrel {
namespace {

TEST(ProcessingOptions, EveryOptionOfARunReachesTheToolAndTheWorker) {
  // Each value differs from the defaults of both sides, so a missed copy shows.
  TSettings options;
  options.TargetWidth = 321;
  options.TargetHeight = 123;
  options.PercentageSize = true;
  options.ResizeFit = ifOutsideCrop;
  options.NoUpscale = true;
  options.OutputFormat = ImageFormatPng;
  options.JpegQuality = 3;
  options.BackgroundColor = 0x123456;
  options.TargetPattern = "small/%FILE%-%COUNTER%";
  options.KeepCreatedDate = true;
  options.KeepModifiedDate = true;

  TImageTool tool;
  TImageProcessorThread worker(&tool, false);  // never started
  ApplyProcessingOptions(options, tool, worker);
  EXPECT_EQ(tool.TargetWidth, 321);
  EXPECT_EQ(tool.TargetHeight, 123);
  EXPECT_TRUE(tool.PercentageSize);
  EXPECT_EQ(tool.ResizeFit, ifOutsideCrop);
  EXPECT_TRUE(tool.NoUpscale);
  EXPECT_EQ(tool.OutputFormat, ImageFormatPng);
  EXPECT_EQ(tool.JpegQuality, 3);
  EXPECT_EQ(tool.BackgroundColor, 0x123456);
  EXPECT_EQ(tool.TargetPattern, "small/%FILE%-%COUNTER%");
  EXPECT_TRUE(worker.KeepCreatedDate);
  EXPECT_TRUE(worker.KeepModifiedDate);
  // What belongs to the front end is left alone.
  EXPECT_FALSE(worker.DryRun);
  EXPECT_EQ(tool.Counter, 0);
}

}  // namespace
}  // namespace vantrel
