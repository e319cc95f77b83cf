/*
 * Fills a TSettings, hands it to ApplyProcessingOptions and reads the values back from the tool's
 * own Options.
 */
#include <gtest/gtest.h>

#include "core/ImageFit.h"
#include "core/ImageFormats.h"
#include "core/ImageTool.h"
#include "settings/ProcessingOptions.h"
#include "settings/Settings.h"

namespace vantrel {
namespace {

TEST(ProcessingOptions, EveryOptionOfARunReachesTheTool) {
  // Each value differs from the defaults, so a missed copy shows.
  TSettings options;
  // Width and height differ from each other as well, so copying one into the other would be
  // noticed.
  options.TargetWidth = 321;
  options.TargetHeight = 123;
  options.PercentageSize = true;
  options.ResizeFit = ifOutsideCrop;
  options.NoUpscale = true;
  options.OutputFormat = ImageFormatPng;
  options.JpegQuality = 3;
  options.BackgroundColor = 0x123456;
  // The pattern must arrive as plain text, with its placeholders not yet replaced.
  options.TargetPattern = "small/%FILE%-%COUNTER%";
  options.KeepCreatedDate = true;
  options.KeepModifiedDate = true;

  TImageTool tool;
  ApplyProcessingOptions(options, tool);
  EXPECT_EQ(tool.Options.TargetWidth, 321);
  EXPECT_EQ(tool.Options.TargetHeight, 123);
  EXPECT_TRUE(tool.Options.PercentageSize);
  EXPECT_EQ(tool.Options.ResizeFit, ifOutsideCrop);
  EXPECT_TRUE(tool.Options.NoUpscale);
  EXPECT_EQ(tool.Options.OutputFormat, ImageFormatPng);
  EXPECT_EQ(tool.Options.JpegQuality, 3);
  EXPECT_EQ(tool.Options.BackgroundColor, 0x123456);
  EXPECT_EQ(tool.Options.TargetPattern, "small/%FILE%-%COUNTER%");
  EXPECT_TRUE(tool.Options.KeepCreatedDate);
  EXPECT_TRUE(tool.Options.KeepModifiedDate);
  // Applying a pattern that contains %COUNTER% does not advance the counter, which would otherwise
  // be 1 or more here.
  EXPECT_EQ(tool.Counter, 0);  // the tool's own state is left alone
}

}  // namespace
}  // namespace vantrel
