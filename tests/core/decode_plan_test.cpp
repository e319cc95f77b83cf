// A file's decode plan against what its decoder then does: the same size, turn and name,
// rows that stream exactly where the plan says, and the frames the file holds.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "codecs/PortableNetworkGraphic.h"
#include "core/ImageFileHeader.h"
#include "core/ImageFit.h"
#include "core/ImageFormats.h"
#include "core/ImageTool.h"
#include "core/core_test_support.h"
#include "support/PlanFixtures.h"

namespace vantrel {
namespace {

using testing::TScratchFolder;

// Both the dry run and the real run get their options here, so a difference between them can only
// come from reading the header instead of decoding. The name pattern holds the width and height,
// which makes the file name comparison cover the planned output size too.
TImageTool ToolFor(int width, int height, bool autoOrient) {
  TImageTool tool;
  tool.Options.ResizeFit = ifInside;
  tool.Options.TargetWidth = width;
  tool.Options.TargetHeight = height;
  tool.Options.AutoOrient = autoOrient;
  tool.Options.OutputFormat = ImageFormatNone;
  tool.Options.TargetPattern = "out/%FILE%-%WIDTH%x%HEIGHT%";
  return tool;
}

TEST(DecodePlan, TheDryRunPlansWhatTheRunDoes) {
  TScratchFolder dir;
  const auto files = testing::WritePlanFixtures(dir);
  // An empty list would skip the loop below and pass without checking anything.
  ASSERT_FALSE(files.empty()) << "the independent tools could not make the fixtures";
  for (const testing::TPlanFixture& fixture : files) {
    const std::string path = dir.File(fixture.Name);
    const TImageFileHeader file = ReadImageFileHeader(path);
    const TDecodePlan& plan = file.Plan;
    for (const bool autoOrient : {true, false}) {
      // Smaller than every picture, so that whatever streams does; and larger, decoded whole.
      for (const int side : {8, 100}) {
        SCOPED_TRACE(fixture.Name + (autoOrient ? " upright" : " as stored") + " to " + std::to_string(side));
        TImageTool dry = ToolFor(side, side, autoOrient);
        dry.LoadHeaderFromFile(path);
        const TPoint planned = dry.ImageSize();
        // The fixture's size is the upright one, so it is compared only with AutoOrient on; a
        // width of 0 in the fixture skips the check.
        if (fixture.Width > 0 && autoOrient) { EXPECT_EQ(planned, (TPoint{fixture.Width, fixture.Height})); }
        const TPoint plannedOutput = dry.PlanResize();

        TImageTool run = ToolFor(side, side, autoOrient);
        run.OpenFromFile(path);
        // ImageSize is compared twice: before ResizeImage it is the size of the source, afterwards
        // that of the output.
        EXPECT_EQ(run.ImageSize(), planned);
        EXPECT_NO_THROW(run.CheckPlannedSize(plan));
        run.ResizeImage();
        EXPECT_EQ(run.ImageSize(), plannedOutput);
        EXPECT_EQ(run.GetTargetFileName(), dry.GetTargetFileName());
      }
    }
    SCOPED_TRACE(fixture.Name);
    // The plan's rows are the decoder's: pending exactly when the plan says they stream.
    std::unique_ptr<TGraphic> graphic = KnownImageFormats().CreateGraphic(file.FormatTag);
    // No pixels are asked for between this load and the check of HasPendingRows. The graphic is
    // used without a tool, so no AutoOrient option plays a part in the sizes compared next.
    graphic->LoadPendingFromBytes(testing::FileBytes(path));
    EXPECT_EQ(graphic->HasPendingRows(), plan.StreamsRows);
    EXPECT_EQ(graphic->Width(), plan.Width);
    EXPECT_EQ(graphic->Height(), plan.Height);
    EXPECT_EQ(plan.Frames, fixture.Frames);
    EXPECT_GE(plan.DecodeBytes, static_cast<int64_t>(plan.DecodedBytes()));
    if (plan.StreamsRows) { EXPECT_GT(plan.StreamBytes, 0); }
  }
}

// Both pictures have 36 pixels in the same layout, so a check of the area or the byte count alone
// would miss the swap of sides.
TEST(DecodePlan, APictureThatOpensAtAnotherSizeThanPlannedFails) {
  TScratchFolder dir;
  const std::string wide = dir.File("wide.png"), tall = dir.File("tall.png");
  // The largest coordinate is 8, giving 160, so the products fit a byte. MakeImage copies as many
  // values as the layout has channels, so the 255 is dropped for Rgb8.
  const auto grey = [](int x, int y) -> std::array<uint8_t, 4> {
    return {static_cast<uint8_t>(x * 20), static_cast<uint8_t>(y * 20), 9, 255};
  };
  testing::WriteImageFile<TPortableNetworkGraphic>(wide, testing::MakeImage(9, 4, TPixelLayout::Rgb8, grey));
  testing::WriteImageFile<TPortableNetworkGraphic>(tall, testing::MakeImage(4, 9, TPixelLayout::Rgb8, grey));
  TImageTool tool = ToolFor(8, 8, true);
  tool.OpenFromFile(tall);
  // The picture's own plan must pass first; this shows that the error below comes from the other
  // plan and not from the opened file.
  EXPECT_NO_THROW(tool.CheckPlannedSize(ReadImageFileHeader(tall).Plan));
  try {
    tool.CheckPlannedSize(ReadImageFileHeader(wide).Plan);
    ADD_FAILURE() << "no error";
  } catch (const std::exception& error) {
    EXPECT_STREQ(error.what(), "The picture opens as 4x9 pixels, not as the 9x4 its header gives");
  }
}

}  // namespace
}  // namespace vantrel
