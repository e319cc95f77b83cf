// vantrel-batch writing several outputs of each file (--size repeated, --preset) and beside
// another root (the scanned tree kept by %SUBDIR%).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cli/batch_test_support.h"
#include "codecs/JpegImage.h"
#include "codecs/PortableNetworkGraphic.h"
#include "core/core_test_support.h"
#include "support/IndependentDecoder.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::FileBytes;
using testing::RunBatch;
using testing::TRunResult;
using testing::TScratchFolder;
using testing::WritePng;

// Every regular file below folder, as paths relative to it.
std::set<std::string> FilesBelow(const std::string& folder) {
  // Being a set, the result compares equal whatever order the folder is walked in. A name shows
  // where a file landed as well as what it is called, for instance "trip/b.png".
  std::set<std::string> files;
  // The iterator's constructor throws when the folder does not exist, so a run that created
  // nothing ends the test with an exception, not with an empty set.
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), folder).string());
  return files;
}

// The expected result is built from the input tree itself, so a file that is lost, flattened or
// put one level off shows up as a difference between two sets of relative paths.
TEST(BatchOutputs, SubfolderMirrorsAScannedTreeAndIsEmptyForAFileByItself) {
  const TScratchFolder dir;
  const std::set<std::string> tree = {"top.png", "2024/a.png", "2024/trip/b.png", "2024/trip/day1/c.png",
                                      "2023/d.png"};
  for (const std::string& file : tree) WritePng(dir.File("photos/" + file), 8, 6);
  WritePng(dir.File("loose/single.png"), 8, 6);

  // photos/2024/trip/b.png has the subfolder 2024/trip below its root and must land in
  // web/2024/trip/b.png. For top.png the subfolder is empty, which leaves two slashes in a row in
  // the path.
  const TRunResult run = RunBatch(dir, {"-r", "--width", "4", "--height", "4", "--pattern",
                                        dir.File("web") + "/%SUBDIR%/%FILE%", dir.File("photos"),
                                        dir.File("loose/single.png")});
  ASSERT_EQ(run.Code, 0) << run.Out << run.Err;
  // loose/single.png was named directly instead of being found by a scan, so its own folder
  // "loose" must not appear in the output: it joins top.png at the top of web.
  std::set<std::string> expected = tree;
  expected.insert("single.png");
  EXPECT_EQ(FilesBelow(dir.File("web")), expected);

  // A folder given with "." and a trailing "/" is the same root.
  const TRunResult again = RunBatch(dir, {"-r", "--width", "4", "--height", "4", "--pattern",
                                          dir.File("web2") + "/%SUBDIR%/%FILE%", dir.File("photos/./2024/")});
  ASSERT_EQ(again.Code, 0) << again.Out << again.Err;
  // The root is now photos/2024, so the names lose that part: 2024/trip/b.png of the first run is
  // trip/b.png here.
  EXPECT_EQ(FilesBelow(dir.File("web2")), (std::set<std::string>{"a.png", "trip/b.png", "trip/day1/c.png"}));
}

// The channels wrap at 256, which gives pictures wider than that a repeating but uneven pattern:
// at x = 300, y = 200 the red is 44, the green 144 and the blue 228.
void WritePhoto(const std::string& path, int width, int height) {
  fs::create_directories(fs::path(path).parent_path());
  testing::WriteImageFile<TJpegImage>(path, testing::MakeImage(width, height, TPixelLayout::Rgb8, [](int x, int y) {
                                        return std::array<uint8_t, 4>{uint8_t(x), uint8_t(y * 2), uint8_t(x ^ y), 255};
                                      }));
}

// A newline at the end of the text adds no empty line. The report loop relies on this, since
// parsing an empty string as JSON would throw.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Works in three passes over the same two photos: a dry run that must write no picture, one run
// with all the sizes, then one run per size whose files serve as the reference.
TEST(BatchOutputs, EverySizeIsAnOutputOfItsOwnByteForByteAsItsOwnRun) {
  const TScratchFolder dir;
  for (const char* name : {"a.jpg", "b.jpg"}) WritePhoto(dir.File("in/" + std::string(name)), 400, 300);
  const std::string pattern = dir.File("out") + "/%FILE%-%TWIDTH%";
  // The 400 x 300 photos become 240 x 180, 120 x 90 and 60 x 45; the last size leaves its height
  // free. The widths differ, so %TWIDTH% alone keeps the names apart.
  const std::vector<std::string> sizes = {"240x240", "120x120", "60x"};
  std::vector<std::string> arguments = {"--pattern", pattern, "--report", dir.File("report.jsonl")};
  for (const std::string& size : sizes) arguments.insert(arguments.end(), {"--size", size});
  // Copied before the input folder is appended, so that each of the two runs gets the folder once.
  std::vector<std::string> dry = arguments;
  dry.insert(dry.end(), {"--dry-run", dir.File("in")});
  const TRunResult planned = RunBatch(dir, dry);
  ASSERT_EQ(planned.Code, 0) << planned.Out << planned.Err;
  int wouldWrite = 0;
  // Finding the prefix at position 0 adds one to the count: two photos in three sizes make six
  // lines.
  for (const std::string& line : Lines(planned.Out)) wouldWrite += line.rfind("would write ", 0) == 0;
  EXPECT_EQ(wouldWrite, 6) << planned.Out;
  EXPECT_NE(planned.Out.find("would write 60x45: " + dir.File("in/b.jpg") + " -> " + dir.File("out/b-60.jpg")),
            std::string::npos)
      << planned.Out;
  EXPECT_FALSE(fs::exists(dir.File("out")));

  arguments.push_back(dir.File("in"));
  const TRunResult run = RunBatch(dir, arguments);
  ASSERT_EQ(run.Code, 0) << run.Out << run.Err;
  std::map<std::string, int> outputsOf;
  int summaries = 0;
  for (const std::string& line : Lines(testing::ReadAll(dir.File("report.jsonl")))) {
    const json record = json::parse(line);
    if (record["type"] == "summary") {
      ++summaries;
      // The totals count outputs, not source files: 2 x 3.
      EXPECT_EQ(record["total"], 6);
      EXPECT_EQ(record["processed"], 6);
      continue;
    }
    EXPECT_EQ(record["result"], "processed");
    // The count of records already seen for this source is the index expected next: 0, then 1,
    // then 2. Records of the two sources may interleave, but those of one source must come in
    // order.
    EXPECT_EQ(record["output"], outputsOf[record["source"]]++) << line;
  }
  // The dry run was given the same report path, so a single summary also shows that no summary of
  // its own is left in the file.
  EXPECT_EQ(summaries, 1);
  EXPECT_EQ(outputsOf, (std::map<std::string, int>{{dir.File("in/a.jpg"), 3}, {dir.File("in/b.jpg"), 3}}));

  // The three runs share one folder, which then holds the same six names as the combined run.
  for (const std::string& size : sizes) {
    const TRunResult alone =
        RunBatch(dir, {"--size", size, "--pattern", dir.File("alone") + "/%FILE%-%TWIDTH%", dir.File("in")});
    ASSERT_EQ(alone.Code, 0) << alone.Out << alone.Err;
  }
  // Comparing the names first matters: the loop below walks the reference folder and would not
  // notice an extra file in out.
  EXPECT_EQ(FilesBelow(dir.File("out")), FilesBelow(dir.File("alone")));
  for (const std::string& file : FilesBelow(dir.File("alone"))) {
    EXPECT_EQ(FileBytes(dir.File("out/" + file)), FileBytes(dir.File("alone/" + file))) << file;
    // As another decoder sees it: the size asked for.
    const std::optional<testing::TDecodedImage> decoded = testing::DecodeWithQt(dir.File("out/" + file));
    ASSERT_TRUE(decoded) << file;
    // Relies on source names of one letter: "a-240.jpg" without its first two characters is
    // "240.jpg", and the number ends at the dot. The height follows from the 4:3 shape, 240 giving
    // 180.
    const int width = std::stoi(file.substr(2));
    EXPECT_EQ(decoded->Width, width) << file;
    EXPECT_EQ(decoded->Height, width * 3 / 4) << file;
  }
}

TEST(BatchOutputs, SizesThatThePatternDoesNotTellApartStopBeforeAnythingIsWritten) {
  const TScratchFolder dir;
  WritePhoto(dir.File("in/a.jpg"), 40, 30);
  // Without a width in the pattern both sizes would write out/a.jpg.
  const TRunResult run = RunBatch(dir, {"--size", "20x20", "--size", "10x10", "--pattern", dir.File("out/%FILE%"),
                                        dir.File("in")});
  EXPECT_EQ(run.Code, 2);
  EXPECT_NE(run.Err.find("The outputs 20x20 and 10x10 would give their files the same names"), std::string::npos)
      << run.Err;
  EXPECT_FALSE(fs::exists(dir.File("out")));
  // Standard output holds one picture.
  const TRunResult piped =
      RunBatch(dir, {"--size", "20x20", "--size", "10x10", "--pattern", "-", dir.File("in/a.jpg")});
  EXPECT_EQ(piped.Code, 2);
  EXPECT_NE(piped.Err.find("--pattern - writes one picture to standard output"), std::string::npos) << piped.Err;
  // With the pattern "-" standard output is the picture's channel, so the refusal has to go to
  // standard error alone.
  EXPECT_TRUE(piped.Out.empty());
}

// The program in a folder of its own, whose Storage.ini puts the settings folder in the
// user's (XDG_CONFIG_HOME of the scratch folder): its presets are the test's alone.
class TPresetProgram {
 public:
  // Copying throws if the program is already there, so a scratch folder can take one
  // TPresetProgram.
  explicit TPresetProgram(const TScratchFolder& dir) : FDir(dir) {
    fs::create_directories(dir.File("program"));
    fs::copy_file(VANTREL_BIN_DIR "/vantrel-batch", dir.File("program/vantrel-batch"));
    testing::WriteText(dir.File("program/Storage.ini"), "#USER#");
  }
  // The settings folder outlives each call, so a preset saved by one Run is found by the next. The
  // two capture files are truncated each time; what an earlier run printed survives in its
  // TRunResult.
  TRunResult Run(const std::vector<std::string>& arguments) const {
    std::string command = "HOME=" + testing::ShellQuote(FDir.File("home")) +
                          " XDG_CONFIG_HOME=" + testing::ShellQuote(FDir.File("config")) + " " +
                          testing::ShellQuote(FDir.File("program/vantrel-batch"));
    for (const std::string& argument : arguments) command += " " + testing::ShellQuote(argument);
    const std::string out = FDir.File(".out"), err = FDir.File(".err");
    return testing::RunCaptured(command + " </dev/null >" + testing::ShellQuote(out) + " 2>" + testing::ShellQuote(err),
                                out, err);
  }
  std::string PresetFile(const std::string& name) const {
    return FDir.File("config/kelpo/Vantrel/Presets/" + name + ".ini");
  }

 private:
  // Held by reference: the scratch folder must be declared before the program and outlive it.
  const TScratchFolder& FDir;
};

TEST(BatchOutputs, TwoSavedPresetsCombineInOneRun) {
  const TScratchFolder dir;
  const TPresetProgram program(dir);
  WritePhoto(dir.File("in/a.jpg"), 80, 60);
  const std::string web = dir.File("web") + "/%FILE%", thumbs = dir.File("thumbs") + "/%FILE%";
  TRunResult saved = program.Run({"--size", "40x40", "--format", "png", "--pattern", web, "--save-preset", "Web 40"});
  ASSERT_EQ(saved.Code, 0) << saved.Out << saved.Err;
  // This preset names no format, so its output stays a JPEG, while the other one turns the same
  // source into a PNG.
  saved = program.Run({"--size", "16x", "--quality", "3", "--pattern", thumbs, "--save-preset", "Thumb 16"});
  ASSERT_EQ(saved.Code, 0) << saved.Out << saved.Err;
  EXPECT_TRUE(fs::is_regular_file(program.PresetFile("Web 40")));
  EXPECT_TRUE(fs::is_regular_file(program.PresetFile("Thumb 16")));
  EXPECT_FALSE(fs::exists(dir.File("web")));  // saving runs nothing

  const TRunResult run = program.Run({"--preset", "Web 40", "--preset", "Thumb 16", dir.File("in")});
  ASSERT_EQ(run.Code, 0) << run.Out << run.Err;
  // Only the presets' outputs: the command line gave no size of its own.
  EXPECT_EQ(FilesBelow(dir.File("in")), std::set<std::string>{"a.jpg"});
  const std::optional<testing::TDecodedImage> webImage = testing::DecodeWithQt(dir.File("web/a.png"));
  const std::optional<testing::TDecodedImage> thumb = testing::DecodeWithQt(dir.File("thumbs/a.jpg"));
  ASSERT_TRUE(webImage && thumb);
  // The 80 x 60 source fitted into 40 x 40 is limited by its width and gets 30 rows.
  EXPECT_EQ(std::make_pair(webImage->Width, webImage->Height), std::make_pair(40, 30));
  EXPECT_EQ(std::make_pair(thumb->Width, thumb->Height), std::make_pair(16, 12));  // the fit of a free side, kept

  // With a size, the command line's own output comes too.
  const TRunResult more = program.Run({"--preset", "Web 40", "--size", "20x20", "--pattern",
                                       dir.File("own") + "/%FILE%", dir.File("in")});
  ASSERT_EQ(more.Code, 0) << more.Out << more.Err;
  EXPECT_TRUE(fs::exists(dir.File("own/a.jpg")));

  const TRunResult missing = program.Run({"--preset", "Print", dir.File("in")});
  EXPECT_EQ(missing.Code, 2);
  EXPECT_NE(missing.Err.find("There is no preset \"Print\""), std::string::npos) << missing.Err;
  // Taken as a path from the Presets folder, this name would lead one level up to Settings.ini,
  // the file whose absence is checked below.
  const TRunResult badName = program.Run({"--save-preset", "../Settings"});
  EXPECT_EQ(badName.Code, 2);
  EXPECT_FALSE(fs::exists(dir.File("config/kelpo/Vantrel/Settings.ini")));
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// A recursive run passes over the folders every output writes into, a preset's as well as the
// line's own: a second run must not take the first one's outputs for sources.
TEST(BatchOutputs, ASecondRecursiveRunPassesOverEveryPresetsOutputFolder) {
  const TScratchFolder dir;
  const TPresetProgram program(dir);
  WritePng(dir.File("in/a.png"), 40, 30);
  // A relative pattern puts the outputs inside the scanned tree, next to their source, which is
  // what makes a second scan able to meet them.
  ASSERT_EQ(program.Run({"--size", "20x", "--pattern", "Small/%FILE%", "--save-preset", "small"}).Code, 0);
  ASSERT_EQ(program.Run({"--size", "10x", "--pattern", "Tiny/%FILE%", "--save-preset", "tiny"}).Code, 0);
  const std::vector<std::string> args{"-r", "--overwrite", "--preset", "small", "--preset", "tiny", dir.File("in")};
  const TRunResult first = program.Run(args);
  ASSERT_EQ(first.Code, 0) << first.Out << first.Err;
  const TRunResult second = program.Run(args);
  ASSERT_EQ(second.Code, 0) << second.Out << second.Err;
  // Had the second run scanned Small, its a.png would have become a source too and left files such
  // as Small/Small/a.png.
  EXPECT_EQ(FilesBelow(dir.File("in")), (std::set<std::string>{"a.png", "Small/a.png", "Tiny/a.png"}));
  EXPECT_NE(second.Err.find("2 folder(s) named Small/, Tiny/ not scanned"), std::string::npos) << second.Err;
  // A folder named as the line's unused default pattern is scanned as any folder.
  WritePng(dir.File("in/Resized/b.png"), 40, 30);
  // A dry run is enough here, as its output names the sources it would read.
  const TRunResult third = program.Run({"-r", "--dry-run", "--preset", "small", dir.File("in")});
  EXPECT_NE(third.Out.find(dir.File("in/Resized/b.png")), std::string::npos) << third.Out;
}

}  // namespace
}  // namespace vantrel
