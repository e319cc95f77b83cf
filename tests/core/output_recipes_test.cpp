// Several outputs of each file in one run: each made from the file decoded once, byte for
// byte what a run of its options alone writes; questions, counts and reports per output.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "codecs/JpegImage.h"
#include "codecs/PortableNetworkGraphic.h"
#include "core/ImageError.h"
#include "core/ImageFileHeader.h"
#include "core/ImageFit.h"
#include "core/ImageFormats.h"
#include "core/OutputRecipes.h"
#include "core/ProcessingRun.h"
#include "core/core_test_support.h"
#include "platform/CallQueue.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::FileBytes;
using testing::TScratchFolder;

class TFrontEnd : public TRunFrontEnd {
 public:
  std::function<TOverwriteReply(const TFileReport&)> Overwrite = [](const TFileReport&) {
    return TOverwriteReply::Yes;
  };
  std::function<void(const TFileReport&)> AfterReport;
  TOverwriteReply AskOverwrite(const TFileReport& file) override {
    Asked.push_back(file);
    return Overwrite(file);
  }
  TErrorReply AskContinueAfterError(const TFileReport& file) override {
    ErrorsAsked.push_back(file);
    return TErrorReply::Continue;
  }
  void FileReported(const TFileReport& report) override {
    Reports.push_back(report);
    if (AfterReport) AfterReport(report);
  }
  void RunFinished(const TRunEnd& end) override { End = end; }

  std::vector<TFileReport> Asked, ErrorsAsked, Reports;
  TRunEnd End;
};

TImageOptions Output(int width, int height, TImageFit fit, int32_t format, const std::string& pattern) {
  TImageOptions options;
  options.TargetWidth = width;
  options.TargetHeight = height;
  options.ResizeFit = fit;
  options.OutputFormat = format;
  options.TargetPattern = pattern;
  return options;
}

class OutputRecipesTest : public ::testing::Test {
 protected:
  void SetUp() override { SetMainThreadDispatcher(&Queue); }
  void TearDown() override { SetMainThreadDispatcher(nullptr); }

  // The sources: a JPEG photo (its downscale streams in a run of its own), a PNG with
  // alpha, and a small PNG that the larger outputs leave at its size.
  std::vector<std::string> Sources() {
    fs::create_directories(Dir.File("in"));
    const std::vector<std::string> files = {Dir.File("in/photo.jpg"), Dir.File("in/alpha.png"),
                                            Dir.File("in/small.png")};
    testing::WriteImageFile<TJpegImage>(files[0], testing::MakeImage(320, 240, TPixelLayout::Rgb8, [](int x, int y) {
                                          return std::array<uint8_t, 4>{uint8_t(x), uint8_t(y), uint8_t(x ^ y), 255};
                                        }));
    testing::WriteImageFile<TPortableNetworkGraphic>(
        files[1], testing::MakeImage(90, 120, TPixelLayout::Rgba8, [](int x, int y) {
          return std::array<uint8_t, 4>{uint8_t(x * 2), 40, uint8_t(y * 2), uint8_t((x + y) * 3)};
        }));
    testing::WriteImageFile<TPortableNetworkGraphic>(files[2],
                                                     testing::MakeImage(40, 30, TPixelLayout::Rgb8, [](int x, int y) {
                                                       return std::array<uint8_t, 4>{uint8_t(x * 6), uint8_t(y * 8),
                                                                                     99, 255};
                                                     }));
    return files;
  }
  // An animation, whose outputs each keep its frames or not by their own options.
  std::string Animation() {
    const std::string file = Dir.File("in/animated.webp");
    fs::copy_file(VANTREL_FIXTURES_DIR "/webp/animated.webp", file);
    return file;
  }

  TRunEnd Run(TRunOptions options, const std::vector<std::string>& files) {
    TFileList list(files);
    TProcessingRun run(FrontEnd, list, std::move(options));
    EXPECT_TRUE(run.Start());
    run.WaitForWorkers();
    return FrontEnd.End;
  }

  TCallQueue Queue;
  TScratchFolder Dir;
  TFrontEnd FrontEnd;
};

// Every kind of step: a streamed downscale, a crop onto a background, a pad, an enlargement,
// an output left at the source's size (written back as loaded), another format, the counter,
// other filters, linear light, outputs decoded by themselves (without the orientation, as a
// draft) and a percent size.
std::vector<TImageOptions> MixedOutputs() {
  std::vector<TImageOptions> outputs = {
      Output(100, 100, ifInside, ImageFormatNone, "a/%FILE%-%COUNTER%"),
      Output(50, 80, ifOutsideCrop, ImageFormatPng, "b/%FILE%"),
      Output(200, 100, ifInsidePad, ImageFormatJpeg, "c/%FILE%"),
      Output(640, 480, ifInside, ImageFormatNone, "d/%FILE%"),
      Output(1000, 1000, ifInside, ImageFormatNone, "e/%FILE%"),
  };
  outputs[1].BackgroundColor = 0x00336699;
  outputs[2].JpegQuality = 4;
  outputs[4].NoUpscale = true;
  outputs.push_back(Output(60, 60, ifStretch, ImageFormatPng, "f/%FILE%"));
  outputs.back().AutoOrient = false;
  // The resample's own options, and a draft decode (which decodes by itself).
  outputs[1].ResampleFilter = rfLanczos;
  outputs[1].LinearLight = true;
  outputs[2].ResampleFilter = rfMitchell;
  outputs[2].AlphaWeighted = false;
  outputs.push_back(Output(40, 40, ifInside, ImageFormatPng, "g/%FILE%"));
  outputs.back().DraftDecode = true;
  // A percent size of the picture all the outputs share, not of what the output's tool holds.
  outputs.push_back(Output(150, 60, ifStretch, ImageFormatPng, "p/%FILE%"));
  outputs.back().PercentageSize = true;
  return outputs;
}

TEST_F(OutputRecipesTest, EachOutputIsByteForByteWhatARunOfItsOwnWrites) {
  std::vector<std::string> files = Sources();
  files.push_back(Animation());
  std::vector<TImageOptions> outputs = MixedOutputs();
  outputs.push_back(Output(30, 30, ifInside, ImageFormatWebP, "h/%FILE%"));
  outputs.push_back(Output(20, 20, ifInside, ImageFormatWebP, "i/%FILE%"));
  outputs.back().KeepAnimation = false;
  for (const int jobs : {1, 3}) {
    TRunOptions together;
    together.Jobs = jobs;
    together.Options = outputs.front();
    together.MoreOutputs.assign(outputs.begin() + 1, outputs.end());
    for (TImageOptions* output : {&together.Options}) output->TargetPattern = "../together/" + output->TargetPattern;
    for (TImageOptions& output : together.MoreOutputs) output.TargetPattern = "../together/" + output.TargetPattern;
    const TRunEnd end = Run(together, files);
    const int expected = static_cast<int>(files.size() * outputs.size());
    EXPECT_EQ(end.Counts.Total, expected);
    EXPECT_EQ(end.Counts.Processed, expected);
    ASSERT_EQ(FrontEnd.Reports.size(), static_cast<size_t>(expected));
    std::map<int, int> perFile;
    for (const TFileReport& report : FrontEnd.Reports) {
      EXPECT_EQ(report.Outputs, static_cast<int>(outputs.size()));
      EXPECT_EQ(report.Output, perFile[report.Index]++) << "outputs of a file come in their order";
    }
    FrontEnd.Reports.clear();
  }
  // Each output alone, with one job, so that the counter numbers alike.
  for (size_t i = 0; i < outputs.size(); ++i) {
    TRunOptions alone;
    alone.Jobs = 1;
    alone.Options = outputs[i];
    alone.Options.TargetPattern = "../alone/" + alone.Options.TargetPattern;
    Run(alone, files);
  }
  int compared = 0;
  for (const auto& entry : fs::recursive_directory_iterator(Dir.File("alone"))) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = fs::relative(entry.path(), Dir.File("alone")).string();
    const std::vector<uint8_t> alone = FileBytes(entry.path().string());
    EXPECT_FALSE(alone.empty());
    EXPECT_EQ(FileBytes(Dir.File("together/" + relative)), alone) << relative;
    ++compared;
  }
  EXPECT_EQ(compared, static_cast<int>(files.size() * outputs.size()));
  // The output left at the source's size is the source's own bytes.
  EXPECT_EQ(FileBytes(Dir.File("together/e/small.png")), FileBytes(files[2]));
}

// Outputs that all shrink take the decoder's rows as they come, each through its own crop and
// resample (the picture is never held whole): each is still byte for byte its own run, and a
// file whose rows fail fails each output, asked about once.
TEST_F(OutputRecipesTest, OutputsThatAllShrinkShareOneStreamedDecode) {
  std::vector<std::string> files = Sources();
  files.pop_back();  // the small one: its larger outputs are no shrink
  // A larger photo, whose decoded picture outweighs the decoder's fixed buffers.
  files[0] = Dir.File("in/large.jpg");
  testing::WriteImageFile<TJpegImage>(files[0], testing::MakeImage(640, 480, TPixelLayout::Rgb8, [](int x, int y) {
                                        return std::array<uint8_t, 4>{uint8_t(x), uint8_t(y), uint8_t(x ^ y), 255};
                                      }));
  const std::string cut = Dir.File("in/cut.jpg");
  const std::vector<uint8_t> bytes = FileBytes(files[0]);
  testing::WriteText(cut, std::string(bytes.begin(), bytes.begin() + bytes.size() / 2));
  files.push_back(cut);
  std::vector<TImageOptions> outputs = {
      Output(60, 60, ifOutsideCrop, ImageFormatPng, "a/%FILE%"),
      Output(70, 40, ifInsidePad, ImageFormatJpeg, "b/%FILE%"),
      Output(45, 45, ifInside, ImageFormatPng, "c/%FILE%"),
      Output(50, 30, ifStretch, ImageFormatNone, "d/%FILE%-%COUNTER%"),
  };
  outputs[0].BackgroundColor = 0x00336699;
  outputs[0].ResampleFilter = rfLanczos;
  outputs[0].LinearLight = true;
  outputs[1].BackgroundColor = 0x00FFFFFF;
  outputs[1].ResampleFilter = rfMitchell;
  outputs[2].PercentageSize = true;
  outputs[3].AlphaWeighted = false;
  TRunOptions together;
  together.Jobs = 1;
  together.Options = outputs.front();
  together.MoreOutputs.assign(outputs.begin() + 1, outputs.end());
  together.Options.TargetPattern = "../together/" + together.Options.TargetPattern;
  for (TImageOptions& output : together.MoreOutputs) output.TargetPattern = "../together/" + output.TargetPattern;
  const TRunEnd end = Run(together, files);
  EXPECT_EQ(end.Counts.Processed, 8);
  EXPECT_EQ(end.Counts.Failed, 4);
  // The cut file is asked about once, for its first output; the others fail with its error.
  ASSERT_EQ(FrontEnd.ErrorsAsked.size(), 1u);
  EXPECT_EQ(FrontEnd.ErrorsAsked[0].SourceFileName, cut);
  EXPECT_EQ(FrontEnd.ErrorsAsked[0].Output, 0);
  for (const TFileReport& report : FrontEnd.Reports) {
    if (report.SourceFileName == cut) {
      EXPECT_EQ(report.Result, iprFailed);
      EXPECT_EQ(report.ErrorMessage, FrontEnd.ErrorsAsked[0].ErrorMessage);
    } else if (report.SourceFileName == files[0]) {
      // Planned as streamed: below the file and a whole decode of it, which a decode shared
      // whole holds at least.
      EXPECT_GT(report.MemoryEstimateBytes, 0);
      EXPECT_LT(report.MemoryEstimateBytes, ReadImageFileHeader(files[0]).Plan.DecodeBytes +
                                                static_cast<int64_t>(bytes.size()));
    }
  }
  const std::string error = FrontEnd.ErrorsAsked[0].ErrorMessage;
  EXPECT_FALSE(error.empty());
  FrontEnd.ErrorsAsked.clear();
  for (const TImageOptions& output : outputs) {
    TRunOptions alone;
    alone.Jobs = 1;
    alone.Options = output;
    alone.Options.TargetPattern = "../alone/" + alone.Options.TargetPattern;
    Run(alone, files);
    // A run of its own fails the cut file with the same error.
    ASSERT_EQ(FrontEnd.ErrorsAsked.size(), 1u);
    EXPECT_EQ(FrontEnd.ErrorsAsked[0].ErrorMessage, error);
    FrontEnd.ErrorsAsked.clear();
  }
  int compared = 0;
  for (const auto& entry : fs::recursive_directory_iterator(Dir.File("alone"))) {
    if (!entry.is_regular_file()) continue;
    const std::string relative = fs::relative(entry.path(), Dir.File("alone")).string();
    EXPECT_EQ(FileBytes(Dir.File("together/" + relative)), FileBytes(entry.path().string())) << relative;
    ++compared;
  }
  EXPECT_EQ(compared, 8);
}

// A file that opens as an empty picture (a GIF with a screen but no frame) is no streamed
// decode: each of its outputs fails with the error of a run of its own, not with a complaint
// about a missing streamed part.
TEST_F(OutputRecipesTest, AnEmptyPictureFailsEachOutputAsARunOfItsOwn) {
  fs::create_directories(Dir.File("in"));
  const std::string empty = Dir.File("in/empty.gif");
  testing::WriteText(empty, std::string("GIF89a\x04\x00\x04\x00\x00\x00\x00\x3b", 13));
  TRunOptions alone;
  alone.Jobs = 1;
  alone.Options = Output(2, 2, ifInside, ImageFormatPng, "a/%FILE%");
  Run(alone, {empty});
  ASSERT_EQ(FrontEnd.ErrorsAsked.size(), 1u);
  const std::string error = FrontEnd.ErrorsAsked[0].ErrorMessage;
  EXPECT_FALSE(error.empty());
  FrontEnd.ErrorsAsked.clear();
  FrontEnd.Reports.clear();

  TRunOptions together = alone;
  together.MoreOutputs = {Output(3, 3, ifInside, ImageFormatPng, "b/%FILE%")};
  const TRunEnd end = Run(together, {empty});
  EXPECT_EQ(end.Counts.Failed, 2);
  ASSERT_EQ(FrontEnd.Reports.size(), 2u);
  for (const TFileReport& report : FrontEnd.Reports) EXPECT_EQ(report.ErrorMessage, error) << report.Output;
}

// A step of one output's own failing after the streamed decode (its folder cannot be made):
// that output alone fails, and is asked about; the others are written.
TEST_F(OutputRecipesTest, AnOutputsOwnErrorAfterAStreamedDecodeFailsThatOutputAlone) {
  const std::vector<std::string> files = Sources();
  testing::WriteText(Dir.File("in/blocked"), "a file where a folder would go");
  TRunOptions options;
  options.Jobs = 1;
  options.Options = Output(40, 40, ifInside, ImageFormatPng, "a/%FILE%");
  options.MoreOutputs = {Output(30, 30, ifInside, ImageFormatPng, "blocked/b/%FILE%"),
                         Output(20, 20, ifInside, ImageFormatPng, "c/%FILE%")};
  const TRunEnd end = Run(options, {files[0]});
  EXPECT_EQ(end.Counts.Processed, 2);
  EXPECT_EQ(end.Counts.Failed, 1);
  ASSERT_EQ(FrontEnd.ErrorsAsked.size(), 1u);
  EXPECT_EQ(FrontEnd.ErrorsAsked[0].Output, 1);
  EXPECT_FALSE(FrontEnd.ErrorsAsked[0].SourceFailedBefore);
  EXPECT_NE(FrontEnd.ErrorsAsked[0].ErrorMessage.find(Dir.File("in/blocked/b")), std::string::npos)
      << FrontEnd.ErrorsAsked[0].ErrorMessage;
  EXPECT_TRUE(fs::exists(Dir.File("in/a/photo.png")));
  EXPECT_TRUE(fs::exists(Dir.File("in/c/photo.png")));
}

// An Abort between the outputs of a streamed decode: the outputs after it are not written, the
// parts made for them are let go, and the run ends.
TEST_F(OutputRecipesTest, AnAbortBetweenStreamedOutputsWritesNoneAfterIt) {
  const std::vector<std::string> files = Sources();
  TRunOptions options;
  options.Jobs = 1;
  options.Options = Output(40, 40, ifInside, ImageFormatPng, "a/%FILE%");
  options.MoreOutputs = {Output(30, 30, ifInside, ImageFormatPng, "b/%FILE%"),
                         Output(20, 20, ifOutsideCrop, ImageFormatPng, "c/%FILE%")};
  fs::create_directories(Dir.File("in/b"));
  testing::WriteText(Dir.File("in/b/photo.png"), "kept");
  FrontEnd.Overwrite = [](const TFileReport&) { return TOverwriteReply::Abort; };
  const TRunEnd end = Run(options, {files[0], files[1]});
  ASSERT_EQ(FrontEnd.Asked.size(), 1u);
  EXPECT_EQ(FrontEnd.Asked[0].Output, 1);
  EXPECT_TRUE(fs::exists(Dir.File("in/a/photo.png")));
  EXPECT_EQ(FileBytes(Dir.File("in/b/photo.png")).size(), 4u);
  EXPECT_FALSE(fs::exists(Dir.File("in/c/photo.png")));
  EXPECT_FALSE(fs::exists(Dir.File("in/a/alpha.png")));
  EXPECT_EQ(end.Counts.Processed, 1);
}

// Outputs that decode the file by themselves (without the orientation, as a draft) and the
// shared decode: a file that fails to load is asked about once, whichever load fails first.
TEST_F(OutputRecipesTest, AFileThatFailsToLoadIsAskedAboutOnceWhateverDecodesIt) {
  const std::vector<std::string> files = Sources();
  const std::string broken = Dir.File("in/broken.png"), cut = Dir.File("in/cut.jpg");
  testing::WriteText(broken, "not a picture");
  const std::vector<uint8_t> bytes = FileBytes(files[0]);
  testing::WriteText(cut, std::string(bytes.begin(), bytes.begin() + bytes.size() / 2));
  TRunOptions options;
  options.Jobs = 1;
  options.Options = Output(50, 50, ifInside, ImageFormatPng, "a/%FILE%");
  options.Options.AutoOrient = false;  // decodes by itself
  options.MoreOutputs = {Output(40, 40, ifInside, ImageFormatPng, "b/%FILE%"),
                         Output(30, 30, ifInside, ImageFormatPng, "c/%FILE%"),
                         Output(20, 20, ifInside, ImageFormatPng, "d/%FILE%")};
  options.MoreOutputs[1].DraftDecode = true;  // by itself too
  const TRunEnd end = Run(options, {broken, files[0], cut});
  EXPECT_EQ(end.Counts.Processed, 4);
  EXPECT_EQ(end.Counts.Failed, 8);
  ASSERT_EQ(FrontEnd.ErrorsAsked.size(), 2u);
  EXPECT_EQ(FrontEnd.ErrorsAsked[0].SourceFileName, broken);
  EXPECT_EQ(FrontEnd.ErrorsAsked[1].SourceFileName, cut);
  for (const TFileReport& report : FrontEnd.Reports) {
    if (report.SourceFileName == files[0]) continue;
    SCOPED_TRACE(report.SourceFileName + " output " + std::to_string(report.Output));
    EXPECT_EQ(report.Result, iprFailed);
    EXPECT_EQ(report.SourceFailedBefore, report.Output > 0);
    EXPECT_EQ(report.ErrorMessage, FrontEnd.ErrorsAsked[report.SourceFileName == cut].ErrorMessage);
  }
}

TEST_F(OutputRecipesTest, TheFileIsDecodedOnceForAllItsOutputs) {
  const std::vector<std::string> files = Sources();
  TRunOptions options;
  options.Options = Output(50, 50, ifInside, ImageFormatPng, "x/%FILE%");
  options.MoreOutputs = {Output(20, 20, ifInside, ImageFormatPng, "y/%FILE%"),
                         Output(10, 10, ifInside, ImageFormatBmp, "z/%FILE%")};
  // Once the first output is written, the source is gone: the others come from its picture.
  FrontEnd.AfterReport = [&](const TFileReport& report) {
    if (report.Output == 0) fs::remove(report.SourceFileName);
  };
  const TRunEnd end = Run(options, {files[0]});
  EXPECT_EQ(end.Counts.Processed, 3);
  for (const char* output : {"in/x/photo.png", "in/y/photo.png", "in/z/photo.bmp"})
    EXPECT_TRUE(fs::exists(Dir.File(output))) << output;
}

TEST_F(OutputRecipesTest, QuestionsAndCountsArePerOutput) {
  const std::vector<std::string> files = Sources();
  TRunOptions options;
  options.Options = Output(50, 50, ifInside, ImageFormatPng, "%FILE%-%TWIDTH%");
  options.MoreOutputs = {Output(20, 20, ifInside, ImageFormatPng, "%FILE%-%TWIDTH%")};
  testing::WriteText(Dir.File("in/alpha-20.png"), "kept");
  testing::WriteText(Dir.File("in/broken.png"), "not a picture");
  FrontEnd.Overwrite = [](const TFileReport&) { return TOverwriteReply::No; };
  const TRunEnd end = Run(options, {files[1], Dir.File("in/broken.png")});
  // The existing output alone is asked about; the other output of its file is written.
  ASSERT_EQ(FrontEnd.Asked.size(), 1u);
  EXPECT_EQ(FrontEnd.Asked[0].TargetFileName, Dir.File("in/alpha-20.png"));
  EXPECT_EQ(FrontEnd.Asked[0].Output, 1);
  EXPECT_EQ(testing::FileBytes(Dir.File("in/alpha-20.png")).size(), 4u);
  EXPECT_TRUE(fs::exists(Dir.File("in/alpha-50.png")));
  // A file that does not load fails each of its outputs, and is asked about once.
  ASSERT_EQ(FrontEnd.ErrorsAsked.size(), 1u);
  EXPECT_EQ(FrontEnd.ErrorsAsked[0].Output, 0);
  EXPECT_EQ(end.Counts.Total, 4);
  EXPECT_EQ(end.Counts.Processed, 1);
  EXPECT_EQ(end.Counts.Failed, 2);
  EXPECT_EQ(end.Counts.Skipped, 1);
}

// A still after an animation whose outputs did not keep its frames, on the same worker: the
// still's outputs say nothing of frames, as in a run of its own.
TEST_F(OutputRecipesTest, AStillAfterAnAnimationIsNoFirstOfFrames) {
  const std::string still = Sources()[1];
  const std::vector<std::string> files = {Animation(), still};
  TRunOptions options;
  options.Jobs = 1;
  options.Options = Output(30, 30, ifInside, ImageFormatPng, "x/%FILE%");
  options.MoreOutputs = {Output(20, 20, ifInside, ImageFormatPng, "y/%FILE%")};
  const TRunEnd end = Run(options, files);
  EXPECT_EQ(end.Counts.Processed, 4);
  ASSERT_EQ(FrontEnd.Reports.size(), 4u);
  for (const TFileReport& report : FrontEnd.Reports) {
    SCOPED_TRACE(report.SourceFileName + " output " + std::to_string(report.Output));
    const bool animated = report.SourceFileName == files[0];
    const bool told = std::any_of(report.Notes.begin(), report.Notes.end(),
                                  [](const std::string& note) { return note.rfind("first of ", 0) == 0; });
    EXPECT_EQ(told, animated);
    EXPECT_EQ(report.SourceFrames > 1, animated);
  }
}

TEST_F(OutputRecipesTest, ADryRunPlansEveryOutputAndOutputsMeetingOnOneNameFailTheLater) {
  const std::vector<std::string> files = Sources();
  TRunOptions options;
  options.DryRun = true;
  options.Options = Output(200, 200, ifInside, ImageFormatPng, "%FILE%-%WIDTH%");
  options.MoreOutputs = {Output(100, 100, ifInside, ImageFormatPng, "%FILE%-%WIDTH%")};
  options.Options.NoUpscale = options.MoreOutputs[0].NoUpscale = true;
  const TRunEnd end = Run(options, {files[0], files[2]});
  ASSERT_EQ(FrontEnd.Reports.size(), 4u);
  std::vector<std::string> planned;
  for (const TFileReport& report : FrontEnd.Reports)
    if (report.Result == iprNone) planned.push_back(fs::path(report.TargetFileName).filename().string());
  std::sort(planned.begin(), planned.end());
  EXPECT_EQ(planned, (std::vector<std::string>{"photo-100.png", "photo-200.png", "small-40.png"}));
  // The small source stays 40 wide in both: its second output would replace its first.
  EXPECT_EQ(end.Counts.Failed, 1);
  for (const TFileReport& report : FrontEnd.Reports)
    if (report.Result == iprFailed) {
      EXPECT_EQ(report.ErrorMessage, "Another output of this file is named \"" + Dir.File("in/small-40.png") +
                                         "\" already: the pattern must tell the outputs apart");
    }
  EXPECT_FALSE(fs::exists(Dir.File("in/photo-100.png")));
}

TEST(OutputRecipes, PatternsMustTellTheOutputsApart) {
  const auto sized = [](int width, int height, const std::string& pattern, int32_t format = ImageFormatNone) {
    return Output(width, height, ifInside, format, pattern);
  };
  const struct {
    std::vector<TImageOptions> outputs;
    bool apart;
  } cases[] = {
      {{sized(800, 600, "%FILE%")}, true},
      {{sized(800, 600, "%FILE%-%TWIDTH%"), sized(400, 600, "%FILE%-%TWIDTH%")}, true},
      {{sized(800, 600, "%FILE%-%WIDTH%"), sized(400, 600, "%FILE%-%WIDTH%")}, true},
      {{sized(800, 600, "%FILE%-%TWIDTH%"), sized(800, 300, "%FILE%-%TWIDTH%")}, false},  // the heights differ
      {{sized(800, 600, "%FILE%-%THEIGHT%"), sized(800, 300, "%FILE%-%THEIGHT%")}, true},
      {{sized(800, 600, "%FILE%"), sized(400, 300, "%FILE%")}, false},
      {{sized(800, 600, "a/%FILE%"), sized(400, 300, "b/%FILE%")}, true},
      {{sized(800, 600, "%FILE%", ImageFormatPng), sized(800, 600, "%FILE%", ImageFormatJpeg)}, true},
      {{sized(800, 600, "%FILE%.x", ImageFormatPng), sized(800, 600, "%FILE%.x", ImageFormatJpeg)}, false},
      {{sized(800, 600, "%FILE%"), sized(800, 600, "%FILE%", ImageFormatJpeg)}, false},  // a JPEG source
      {{sized(800, 600, ""), sized(400, 300, "")}, false},  // both would replace the source
      {{sized(800, 600, "%FILE%-%TWIDTH%"), sized(400, 600, "%FILE%-%TWIDTH%"), sized(800, 300, "%FILE%-%TWIDTH%")},
       false},
  };
  for (const auto& c : cases) {
    std::string text;
    for (const TImageOptions& output : c.outputs) text += OutputLabel(output) + " " + output.TargetPattern + "; ";
    if (c.apart) {
      EXPECT_NO_THROW(CheckOutputsTellApart(c.outputs)) << text;
      continue;
    }
    try {
      CheckOutputsTellApart(c.outputs);
      ADD_FAILURE() << "no error for " << text;
    } catch (const EImageError& error) {
      EXPECT_NE(std::string(error.what()).find("would give their files the same names"), std::string::npos) << text;
    }
  }
  try {
    CheckOutputsTellApart({sized(800, 600, "%FILE%"), sized(50, 50, "%FILE%", ImageFormatPng)});
  } catch (const EImageError& error) {
    EXPECT_STREQ(error.what(),
                 "The outputs 800x600 and 50x50 .png would give their files the same names: the pattern \"%FILE%\" "
                 "needs %TWIDTH%, %THEIGHT%, %WIDTH% or %HEIGHT% to tell them apart");
  }
}

}  // namespace
}  // namespace vantrel
