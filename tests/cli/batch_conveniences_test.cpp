// vantrel-batch as a newcomer types it: one given side, --size with a free side, the
// encoders' own quality, a bare "no" after a switch, patterns that would lose files, dotted
// names and the reasons of failures. Outputs are read back with Qt's decoders and Pillow.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/batch_test_support.h"
#include "codecs/PortableNetworkGraphic.h"
#include "core/core_test_support.h"
#include "support/IndependentDecoder.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::RunBatch;
using testing::ShellQuote;
using testing::TRunResult;
using testing::TScratchFolder;
using testing::WritePng;

// The assertion leaves only this helper when the file can't be decoded, so the two checks below it
// never touch an empty result, while the calling test goes on. Each failure carries the path,
// which tells the cases of a loop apart.
void ExpectSize(const std::string& path, int width, int height) {
  const auto decoded = testing::DecodeWithQt(path);
  ASSERT_TRUE(decoded) << path;
  EXPECT_EQ(decoded->Width, width) << path;
  EXPECT_EQ(decoded->Height, height) << path;
}

// The first quantisation table of a JPEG as Pillow reads it, as text.
std::string LuminanceTable(const std::string& path) {
  // The path reaches Python as an argument of its own, quoted for the shell, so it needs no
  // escaping inside the Python text. Index 0 picks the first table, and Python prints it as a list
  // that can be compared as plain text.
  const auto table = testing::RunCommand(
      "/usr/bin/python3 -c \"import sys; from PIL import Image; print(list(Image.open(sys.argv[1]).quantization[0]))\" " +
      ShellQuote(path));
  // A file that can't be read gives this fixed text, so two unreadable files compare as equal. The
  // quality test therefore ends by checking that its two references differ.
  return table.value_or("(unreadable)");
}

// The source is 400 x 300 throughout, so 80 wide means a factor of 0.2 and a height of 60, and 30
// high means 0.1 and a width of 40.
TEST(BatchConveniences, OneGivenSideFitsThatSideAndTheOtherFollows) {
  // With both sides given, the smaller factor decides: 80 x 90 allows 0.2 and 0.3, which gives 80
  // x 60, and 80 x 30 allows 0.2 and 0.1, which gives 40 x 30. With an outside fit the larger one
  // decides: the stored width of 100 asks for 0.25 and the height of 200 for 0.667, so the width
  // is 266.67, rounded to 267.
  const struct {
    std::vector<std::string> flags;
    int width, height;
  } cases[] = {
      {{"--width", "80"}, 80, 60},
      {{"--height", "30"}, 40, 30},
      {{"--size", "80x"}, 80, 60},
      {{"--size", "x30"}, 40, 30},
      {{"--size", "80X90"}, 80, 60},  // both sides: inside, as before
      {{"--width", "80", "--height", "90"}, 80, 60},
      {{"--size", "x30", "--width", "80"}, 40, 30},  // both given, in two options: inside 80 x 30
      // A fit asked for holds: the other side is the stored one (100).
      {{"--width", "80", "--fit", "stretch"}, 80, 100},
      {{"--size", "80x", "--fit", "inside"}, 80, 60},
      {{"--height", "200", "--fit", "outside"}, 267, 200},
      // Percent: one side, the other follows too.
      {{"--width", "50", "--percent"}, 200, 150},
  };
  TScratchFolder dir;
  WritePng(dir.File("a.png"), 400, 300);
  for (const auto& c : cases) {
    std::string trace;
    for (const std::string& flag : c.flags) trace += flag + " ";
    SCOPED_TRACE(trace);
    std::vector<std::string> args = c.flags;
    // Every case writes the same out/a.png, so a case after the first needs --overwrite to replace
    // the picture of the one before.
    for (const char* a : {"--pattern", "out/%FILE%", "--overwrite"}) args.push_back(a);
    args.push_back(dir.File("a.png"));
    const TRunResult run = RunBatch(dir, args);
    // A failed run must end the test here, because the output of the previous case may still lie
    // in the folder and would be measured instead.
    ASSERT_EQ(run.Code, 0) << run.Err;
    ExpectSize(dir.File("out/a.png"), c.width, c.height);
  }
}

// The stored fit must survive a command line that gives one side. The stored 50 x 50 becomes 80 x
// 50 by stretching; if the single side switched to a proportional fit, the 400 x 300 source would
// come out as 80 x 60.
TEST(BatchConveniences, ASettingsFileKeepsItsFitForOneGivenSide) {
  TScratchFolder dir;
  WritePng(dir.File("a.png"), 400, 300);
  const std::string settings = dir.File("Settings.ini");
  // This run gets no picture: saving settings alone is a complete job and must end with code 0.
  ASSERT_EQ(RunBatch(dir, {"--save-settings", settings, "--width", "50", "--height", "50", "--fit", "stretch"}).Code, 0);
  const TRunResult run = RunBatch(dir, {"--settings", settings, "--width", "80", dir.File("a.png")});
  ASSERT_EQ(run.Code, 0) << run.Err;
  ExpectSize(dir.File("Resized/a.png"), 80, 50);
}

TEST(BatchConveniences, UsageErrorsStopBeforeAnythingIsWritten) {
  // Each message is searched for as a part of the error text, so an entry may hold just the
  // beginning or the part that tells its case apart.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"--size", "800"}, "invalid value '800' for --size (expected WxH, Wx or xH"},
      {{"--size", "x"}, "invalid value 'x' for --size"},
      {{"--size", "80x90x"}, "invalid value '80x90x' for --size"},
      {{"--size", "0x10"}, "invalid value '0x10' for --size"},
      {{"--size", "10001x"}, "invalid value '10001x' for --size"},
      {{"--size", "-5x"}, "invalid value '-5x' for --size"},
      {{"--size", " 80x"}, "invalid value ' 80x' for --size"},
      {{"--jpeg-quality", "0"}, "invalid value '0' for --jpeg-quality (expected a whole number 1..100)"},
      {{"--jpeg-quality", "101"}, "invalid value '101' for --jpeg-quality"},
      // A bare word after a switch that takes "=VALUE" is no file name unless one is there.
      {{"--keep-metadata", "no"}, "'no' after --keep-metadata would be taken as a file name; did you mean "
                                  "--keep-metadata=no?"},
      {{"--auto-orient", "OFF"}, "did you mean --auto-orient=OFF?"},
      {{"-r", "false"}, "'false' after -r would be taken as a file name; did you mean --recursive=false?"},
      {{"--percent", "yes"}, "did you mean --percent=yes?"},
      {{"--keep-modified", "on"}, "did you mean --keep-modified=on?"},
      {{"--no-upscale", "true"}, "did you mean --no-upscale=true?"},
      // An empty pattern would replace each source with its output.
      {{"--pattern", ""}, "the --pattern is empty: each output would replace its source"},
      {{"--pattern="}, "the --pattern is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // A new folder for each case keeps an output wrongly written by one case from being blamed on
    // the next.
    TScratchFolder dir;
    WritePng(dir.File("a.png"), 40, 30);
    std::vector<std::string> args = c.args;
    // A valid picture and --overwrite are added so that the bad option is the sole reason to stop.
    // Were it accepted, the run would have work to do and leave traces that the checks below can
    // find.
    for (const std::string& a : {std::string("--overwrite"), dir.File("a.png")}) args.push_back(a);
    const std::vector<uint8_t> before = testing::FileBytes(dir.File("a.png"));
    const TRunResult run = RunBatch(dir, args);
    // Code 2 stands for a command line that is refused as a whole; a run whose files fail ends
    // with 1, as the test of the unwritable folder expects.
    EXPECT_EQ(run.Code, 2);
    EXPECT_TRUE(run.Err.starts_with("vantrel-batch: ")) << run.Err;
    EXPECT_NE(run.Err.find(c.message), std::string::npos) << run.Err;
    EXPECT_EQ(run.Out, "");
    // The source is compared byte by byte because an empty pattern together with --overwrite would
    // write over it, which a check for new files would not show.
    EXPECT_EQ(testing::FileBytes(dir.File("a.png")), before);
    EXPECT_FALSE(fs::exists(dir.File("Resized")));
  }
}

TEST(BatchConveniences, ABareWordIsAPathWhenSuchAFileIsThere) {
  TScratchFolder dir;
  // The file has no extension, so it must be recognised as a PNG by its content, and the output
  // gains the extension: Resized/no.png.
  WritePng(dir.File("no"), 40, 30);
  // The last argument makes the scratch folder the current one. The bare word is looked up there,
  // and without it "no" would be refused as in the usage errors above.
  const TRunResult run = RunBatch(dir, {"--keep-metadata", "no", "--width", "20"}, "/dev/null", dir.Path().string());
  ASSERT_EQ(run.Code, 0) << run.Err;
  ExpectSize(dir.File("Resized/no.png"), 20, 15);
}

TEST(BatchConveniences, TheEncodersOwnQualityReachesTheJpeg) {
  TScratchFolder dir;
  WritePng(dir.File("a.png"), 64, 48);
  // Pillow's own encoder at quality 85 gives the tables a JPEG of quality 85 must have.
  const std::string reference = dir.File("reference.jpg");
  // JPEG has no alpha channel, hence the conversion to RGB before saving. A result other than 0
  // means that Python or Pillow failed, and then there is nothing to compare with.
  ASSERT_EQ(std::system(("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                         "Image.open(sys.argv[1]).convert('RGB').save(sys.argv[2], quality=85)\" " +
                         ShellQuote(dir.File("a.png")) + " " + ShellQuote(reference))
                            .c_str()),
            0);
  const std::string settings = dir.File("Settings.ini");
  ASSERT_EQ(RunBatch(dir, {"--save-settings", settings, "--jpeg-quality", "85"}).Code, 0);
  // The line breaks on both sides make this a match of a whole line, so JpegQuality=100 would not
  // pass for JpegQuality=10.
  EXPECT_NE(testing::ReadAll(settings).find("\r\nJpegQuality=10\r\n"), std::string::npos);
  // The file holds the level 10 and the percentage 85 side by side. The case that loads it below
  // must come out at 85, so a stored percentage goes before the stored level.
  EXPECT_NE(testing::ReadAll(settings).find("\r\nJpegQualityPercent=85\r\n"), std::string::npos);
  const struct {
    std::vector<std::string> flags;
    std::string quality;  // of the reference table
  } cases[] = {
      {{"--jpeg-quality", "85"}, "85"},
      {{"--quality", "3", "--jpeg-quality", "85"}, "85"},
      {{"--settings", settings}, "85"},
      // The option given last holds: a level after a fine quality, also one of a settings file.
      {{"--jpeg-quality", "85", "--quality", "10"}, "100"},
      {{"--settings", settings, "--quality", "10"}, "100"},
  };
  // Level 10 has to give the same table as quality 100, so this second reference serves the cases
  // where --quality comes last.
  const std::string best = dir.File("best.jpg");
  ASSERT_EQ(std::system(("/usr/bin/python3 -c \"import sys; from PIL import Image; "
                         "Image.open(sys.argv[1]).convert('RGB').save(sys.argv[2], quality=100)\" " +
                         ShellQuote(dir.File("a.png")) + " " + ShellQuote(best))
                            .c_str()),
            0);
  // Order on the command line decides: --quality 3 followed by --jpeg-quality 85 gives 85, while
  // --jpeg-quality 85 followed by --quality 10 gives 100.
  for (const auto& c : cases) {
    std::string trace;
    for (const std::string& flag : c.flags) trace += flag + " ";
    SCOPED_TRACE(trace);
    std::vector<std::string> args = c.flags;
    for (const char* a : {"--format", "jpg", "--overwrite", "--pattern", "out/%FILE%"}) args.push_back(a);
    args.push_back(dir.File("a.png"));
    const TRunResult run = RunBatch(dir, args);
    ASSERT_EQ(run.Code, 0) << run.Err;
    // The quantisation table follows from the quality and not from the pixels, so it shows which
    // setting reached the encoder even where two encoders would produce different bytes.
    EXPECT_EQ(LuminanceTable(dir.File("out/a.jpg")), LuminanceTable(c.quality == "85" ? reference : best));
  }
  // Without this check the loop would prove nothing if both references had the same table or could
  // not be read.
  EXPECT_NE(LuminanceTable(reference), LuminanceTable(best));
}

// What follows the last dot of the bare name is no extension. Were it cut off or replaced,
// my.photo would come out as my.png or my.webp, and IMG_2024.01.05 would lose its day.
TEST(BatchConveniences, DottedNamesKeepAnExtensionAndDoNotCollide) {
  TScratchFolder dir;
  WritePng(dir.File("my.photo.png"), 40, 30);
  WritePng(dir.File("IMG_2024.01.05.png"), 40, 30);
  const TRunResult png = RunBatch(dir, {"--width", "20", dir.Path().string()});
  ASSERT_EQ(png.Code, 0) << png.Err;
  // The same folder is run again in another format without --overwrite: the names differ by
  // extension from the first run's, so both sets must lie side by side in Resized.
  const TRunResult webp = RunBatch(dir, {"--width", "20", "--format", "webp", dir.Path().string()});
  ASSERT_EQ(webp.Code, 0) << webp.Err;
  for (const char* name : {"my.photo", "IMG_2024.01.05"}) {
    ExpectSize(dir.File(std::string("Resized/") + name + ".png"), 20, 15);
    const auto decoded = testing::DecodeWithDwebp(dir.File(std::string("Resized/") + name + ".webp"));
    ASSERT_TRUE(decoded) << name;
    EXPECT_EQ(decoded->Width, 20);
  }
}

TEST(BatchConveniences, AnUnknownTagIsToldOnceWithTheKnownOnes) {
  TScratchFolder dir;
  WritePng(dir.File("a.png"), 40, 30);
  WritePng(dir.File("b.png"), 40, 30);
  // Tags are told apart by case, so %file% and %Date% stay as they are and both sources get the
  // one name %file%_%Date%.png. --skip-existing lets the second be skipped, so the run still ends
  // with 0.
  const TRunResult run = RunBatch(dir, {"--pattern", "%file%_%Date%", "--skip-existing", dir.Path().string()});
  EXPECT_EQ(run.Code, 0) << run.Err;
  // The literal name stays, as patterns always had it: the second file meets the first's output.
  EXPECT_TRUE(fs::exists(dir.File("%file%_%Date%.png")));
  const std::string note = "vantrel-batch: the pattern's %file% is no tag and stays in each name as it is (the "
                           "tags, in capitals: %FILE% %EXT% %PARENT% %WIDTH% %HEIGHT% %TWIDTH% %THEIGHT% %COUNTER% %SUBDIR%)\n";
  const size_t first = run.Err.find(note);
  ASSERT_NE(first, std::string::npos) << run.Err;
  // The search starts one character after the first hit, so it finds a second copy of the note if
  // one was printed for each file.
  EXPECT_EQ(run.Err.find(note, first + 1), std::string::npos) << run.Err;
  EXPECT_NE(run.Err.find("the pattern's %Date% is no tag"), std::string::npos) << run.Err;
  // A known tag says nothing.
  const TRunResult known = RunBatch(dir, {"--pattern", "50%_%FILE%", dir.File("a.png")});
  EXPECT_EQ(known.Code, 0);
  EXPECT_EQ(known.Err.find("no tag"), std::string::npos) << known.Err;
}

TEST(BatchConveniences, ASecondRecursiveRunDoesNotTakeTheFirstOnesOutputs) {
  TScratchFolder dir;
  WritePng(dir.File("photos/a.png"), 40, 30);
  WritePng(dir.File("photos/sub/b.png"), 40, 30);
  // The run leaves photos/Resized/a.png and photos/sub/Resized/b.png inside the scanned tree,
  // where a second recursive run would meet them as sources.
  const std::vector<std::string> args{"-r", "--width", "20", "--overwrite", dir.File("photos")};
  const TRunResult first = RunBatch(dir, args);
  ASSERT_EQ(first.Code, 0) << first.Err;
  // No Resized folder exists before the first run, so there is nothing to leave out and no note.
  EXPECT_EQ(first.Err, "");
  const TRunResult second = RunBatch(dir, args);
  ASSERT_EQ(second.Code, 0) << second.Err;
  // The count stays at the two sources. Had the outputs been scanned too, it would be 4 and a
  // Resized folder would appear inside each Resized folder.
  EXPECT_TRUE(second.Out.ends_with("2 file(s) processed.\n")) << second.Out;
  EXPECT_FALSE(fs::exists(dir.File("photos/Resized/Resized")));
  EXPECT_FALSE(fs::exists(dir.File("photos/sub/Resized/Resized")));
  // The note counts both folders left out but gives the path of just one, the upper of the two.
  EXPECT_EQ(second.Err, "vantrel-batch: 2 folder(s) named Resized/ not scanned: the pattern writes its outputs there (" +
                            dir.File("photos/Resized") + ")\n");
  // A pattern that writes elsewhere scans them as any folder.
  const TRunResult elsewhere =
      RunBatch(dir, {"-r", "--dry-run", "--pattern", dir.File("out/%FILE%"), dir.File("photos")});
  // Here the four are the two sources and the two outputs of the earlier runs, since Resized is
  // then a folder like the others.
  EXPECT_TRUE(elsewhere.Out.ends_with("4 file(s) would be written.\n")) << elsewhere.Out;
}

TEST(BatchConveniences, AFileGivenTwiceIsProcessedOnce) {
  TScratchFolder dir;
  WritePng(dir.File("photos/a.png"), 40, 30);
  WritePng(dir.File("photos/b.png"), 40, 30);
  // The link has another name and lies outside photos, so comparing path texts would not reveal it
  // as b.png.
  fs::create_symlink(dir.File("photos/b.png"), dir.File("link.png"));
  // The list holds a.png by name, a.png and b.png through the folder, a.png again through "./" and
  // b.png through the link. That makes five entries for two files, so three are repeats.
  const TRunResult run = RunBatch(
      dir, {"--width", "20", dir.File("photos/a.png"), dir.File("photos"), "photos/./a.png", dir.File("link.png")},
      "/dev/null", dir.Path().string());
  ASSERT_EQ(run.Code, 0) << run.Err;
  EXPECT_TRUE(run.Out.ends_with("2 file(s) processed.\n")) << run.Out;
  EXPECT_EQ(run.Err, "vantrel-batch: 3 path(s) name a file already in the list, processed once (" +
                         dir.File("photos/a.png") + ")\n");
}

// The whole output is compared as one text, so the order of the lines, the sizes and the closing
// counts are all fixed.
TEST(BatchConveniences, ADryRunListsInListOrderAndCountsWhatARunWouldSkip) {
  TScratchFolder dir;
  // The first file is the largest: with several jobs it ends last.
  WritePng(dir.File("a.png"), 3000, 2000);
  for (const char* name : {"b.png", "c.png", "d.png"}) WritePng(dir.File(name), 40, 30);
  // An output for c.png is there beforehand, so it alone depends on the flags. A dry run leaves it
  // untouched, which is why one folder serves all three cases.
  WritePng(dir.File("Resized/c.png"), 10, 10);
  const struct {
    std::vector<std::string> flags;
    std::string cLine;
    std::string counts;
  } cases[] = {
      {{}, "would skip: " + dir.File("c.png") + " -> " + dir.File("Resized/c.png") + " (exists)",
       "3 file(s) would be written.\n1 file(s) would be skipped: their outputs exist.\n"},
      {{"--skip-existing"}, "would skip: " + dir.File("c.png") + " -> " + dir.File("Resized/c.png") + " (exists)",
       "3 file(s) would be written.\n1 file(s) would be skipped: their outputs exist.\n"},
      {{"--overwrite"}, "would write 20x15: " + dir.File("c.png") + " -> " + dir.File("Resized/c.png") +
       " (exists: overwritten)", "4 file(s) would be written.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags.empty() ? "no terminal" : c.flags[0]);
    std::vector<std::string> args = c.flags;
    for (const std::string& a : {std::string("--dry-run"), std::string("-j4"), std::string("--width"),
                                 std::string("20"), dir.File("a.png"), dir.File("b.png"), dir.File("c.png"),
                                 dir.File("d.png")})
      args.push_back(a);
    const TRunResult run = RunBatch(dir, args);
    ASSERT_EQ(run.Code, 0) << run.Err;
    // The expected sizes come from a width of 20: 3000 x 2000 gives a height of 13.33, rounded to
    // 13, and 40 x 30 gives 15. The large a.png must be listed first although its job may finish
    // after the others.
    const std::string expected = "would write 20x13: " + dir.File("a.png") + " -> " + dir.File("Resized/a.png") +
                                 "\nwould write 20x15: " + dir.File("b.png") + " -> " + dir.File("Resized/b.png") +
                                 "\n" + c.cLine + "\nwould write 20x15: " + dir.File("d.png") + " -> " +
                                 dir.File("Resized/d.png") + "\nDry run: nothing was written.\n" + c.counts;
    EXPECT_EQ(run.Out, expected);
  }
}

TEST(BatchConveniences, PipesCarryOnePictureInAndOut) {
  TScratchFolder dir;
  WritePng(dir.File("in.png"), 400, 300);
  // Standard input to standard output: the picture alone on standard output, the lines on standard error.
  const TRunResult piped =
      RunBatch(dir, {"--width", "50", "--format", "jpg", "--pattern", "-", "-"}, dir.File("in.png"));
  ASSERT_EQ(piped.Code, 0) << piped.Err;
  // The captured output is the JPEG itself. Any line of text mixed into it would spoil the file,
  // so decoding it also shows that the messages went elsewhere.
  testing::WriteText(dir.File("piped.jpg"), piped.Out);
  // 300 x 50 / 400 is 37.5, which is rounded up to 38.
  ExpectSize(dir.File("piped.jpg"), 50, 38);
  EXPECT_NE(piped.Err.find(" -> /dev/stdout\n"), std::string::npos) << piped.Err;
  EXPECT_NE(piped.Err.find("1 file(s) processed."), std::string::npos) << piped.Err;
  // A file to standard output, in its own format.
  const TRunResult named = RunBatch(dir, {"--width", "40", "--pattern", "-", dir.File("in.png")});
  ASSERT_EQ(named.Code, 0) << named.Err;
  // No format was asked for, so the output must begin with the PNG signature of its source.
  EXPECT_TRUE(named.Out.starts_with("\x89PNG")) << named.Out.substr(0, 8);
  // Through a real pipe: a relative pattern is taken in the current folder, the format by content.
  const std::string command = "cd " + ShellQuote(dir.Path().string()) + " && cat " + ShellQuote(dir.File("in.png")) +
                              " | " + testing::BatchCommand({"--width", "20", "-"});
  // Both streams go into one file, so the messages can be searched without knowing which stream
  // carried them.
  const TRunResult intoFolder =
      testing::RunCaptured(command + " >" + ShellQuote(dir.File(".out")) + " 2>&1", dir.File(".out"), "");
  ASSERT_EQ(intoFolder.Code, 0) << intoFolder.Out;
  // A picture from standard input has no name of its own, so the output is called stdin and takes
  // its extension from the PNG content.
  ExpectSize(dir.File("Resized/stdin.png"), 20, 15);
  // Nothing of the temporary copy stays.
  ASSERT_NE(intoFolder.Out.find("stdin -> " + dir.File("Resized/stdin.png")), std::string::npos) << intoFolder.Out;
  // The path of the temporary copy stands between "processed: ", which is 11 characters long, and
  // the arrow. The assertion above makes sure that the arrow is there before the text is cut.
  const std::string copy = intoFolder.Out.substr(intoFolder.Out.find("processed: ") + 11,
                                                 intoFolder.Out.find(" -> ") - intoFolder.Out.find("processed: ") - 11);
  // The parent folder is checked and not just the copy, so an empty temporary folder left behind
  // would fail too.
  EXPECT_FALSE(fs::exists(fs::path(copy).parent_path())) << copy;

  // These combinations would put two things on one stream or leave an option without effect. The
  // path ending in "x" names no existing file, yet the message must be about the number of
  // pictures.
  const struct {
    std::vector<std::string> args;
    std::string message;
  } refused[] = {
      {{"--pattern", "-", dir.File("in.png"), dir.File("in.png") + "x"}, "writes one picture to standard output"},
      {{"-", dir.File("in.png")}, "- reads one picture from standard input: it is the only PATH"},
      {{"--pattern", "-", "--report", "-", dir.File("in.png")}, "--report and --save-settings need a file"},
      {{"--pattern", "-", "--skip-existing", dir.File("in.png")}, "cannot be used together"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.message);
    const TRunResult run = RunBatch(dir, c.args);
    EXPECT_EQ(run.Code, 2);
    EXPECT_NE(run.Err.find(c.message), std::string::npos) << run.Err;
    // A program reading the pipe must receive nothing at all from a refused command, since it
    // would take any text for picture data.
    EXPECT_EQ(run.Out, "");
  }
}

// Runs vantrel-batch as a user without root's rights over every file (as root: through
// setpriv as nobody), so that a folder without write permission refuses it.
TRunResult RunAsUser(const TScratchFolder& dir, const std::vector<std::string>& arguments) {
  std::string command;
  // Root passes over the permission bits, so the locked folder would accept its files. The extra
  // groups are dropped as well, so that none of them gives back a right.
  if (::geteuid() == 0) command = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  command += testing::BatchCommand(arguments);
  const std::string out = dir.File(".stdout"), err = dir.File(".stderr");
  // The two streams are kept apart because failures of single files are looked for in the standard
  // output.
  command += " </dev/null >" + ShellQuote(out) + " 2>" + ShellQuote(err);
  // The capture files are written by the shell, before the user changes.
  return testing::RunCaptured(command, out, err);
}

TEST(BatchConveniences, FailuresSayWhyAndAnUnwritableFolderFailsBeforeDecoding) {
  // The folder is then opened to other users for reading and entering, because the run may belong
  // to nobody and still has to reach the sources.
  TScratchFolder dir;
  ::chmod(dir.Path().c_str(), 0755);
  WritePng(dir.File("a.png"), 40, 30);
  // Not an image: decoded, it would fail with a format error, so the message tells which check came first.
  testing::WriteText(dir.File("broken.png"), "no picture at all");
  // Mode 0555 lets the folder be entered and listed but takes no new files, so the failure comes
  // from creating the output and not from finding the folder.
  fs::create_directory(dir.Path() / "locked");
  ::chmod(dir.File("locked").c_str(), 0555);
  // The relative pattern is taken from the folder of the source, as the full paths in the expected
  // messages show.
  const TRunResult run =
      RunAsUser(dir, {"--pattern", "locked/%FILE%", "--jobs", "1", dir.File("a.png"), dir.File("broken.png")});
  // The command line is valid and the files fail one by one, hence code 1 and not 2.
  EXPECT_EQ(run.Code, 1) << run.Err;
  // The valid picture and the broken one must give the same message. A format error for broken.png
  // would mean that it was decoded before the output was tried.
  for (const char* name : {"a.png", "broken.png"})
    EXPECT_NE(run.Out.find(std::string("failed: ") + dir.File(name) + ": Unable to create file \"" +
                           dir.File(std::string("locked/") + name) + "\": Permission denied\n"),
              std::string::npos)
        << run.Out;
  // A folder still to be made under one that refuses it.
  const TRunResult deeper = RunAsUser(dir, {"--pattern", "locked/sub/%FILE%", dir.File("broken.png")});
  EXPECT_EQ(deeper.Code, 1);
  // The message names locked/sub, the folder that could not be made, and not the output file, and
  // it keeps the system's reason at its end.
  EXPECT_NE(deeper.Out.find("failed: " + dir.File("broken.png") + ": Failed to create directories: " +
                            dir.File("locked/sub") + ": Permission denied\n"),
            std::string::npos)
      << deeper.Out;
}

}  // namespace
}  // namespace vantrel
