// End-to-end runs of the built vantrel-batch on real files in a scratch folder; outputs are
// checked with Qt's decoders.

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Version.h"
#include "cli/batch_test_support.h"
#include "codecs/Bitmap.h"
#include "codecs/JpegImage.h"
#include "codecs/PortableNetworkGraphic.h"
#include "core/core_test_support.h"
#include "platform/FileTimes.h"
#include "settings/Settings.h"
#include "support/IndependentDecoder.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::FileBytes;
using testing::ReadAll;
using testing::RunBatch;
using testing::TRunResult;
using testing::TScratchFolder;
using testing::WriteText;

// The alpha is 255 in the columns left of width / 2 and 0 in the rest, so a width of 40 gives
// columns 0-19 opaque and 20-39 transparent. Red and green stop short of 255, as x * 255 / 40 is
// 248 at x = 39. Blue wraps through the cast to eight bits: x + y = 86 gives 258, stored as 2.
TRasterImage Gradient(int width, int height, TPixelLayout layout) {
  return testing::MakeImage(width, height, layout, [&](int x, int y) {
    return std::array<uint8_t, 4>{uint8_t(x * 255 / width), uint8_t(y * 255 / height), uint8_t((x + y) * 3),
                                  uint8_t(x < width / 2 ? 255 : 0)};
  });
}

void WritePng(const std::string& path, int width, int height) {
  testing::WriteImageFile<TPortableNetworkGraphic>(path, Gradient(width, height, TPixelLayout::Rgba8));
}

void WriteBmp(const std::string& path, int width, int height) {
  testing::WriteImageFile<TBitmap>(path, Gradient(width, height, TPixelLayout::Rgb8));
}

// std::getline drops the newline, and a newline at the very end adds no empty line, so "a\nb\n"
// gives two entries and an empty text gives none. A carriage return would stay in its line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every file under the folder, relative, sorted; the run's own capture files left out.
std::vector<std::string> Tree(const TScratchFolder& dir) {
  // Sockets, pipes and links to files are listed, but folders are not, so an empty folder passes
  // unseen. fs::relative resolves links, so a link to a file appears under its target's path,
  // which may lie outside the folder. Comparing two calls is still sound, because both resolve the
  // link alike.
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir.Path()))
    if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), dir.Path()).string());
  // The iterator's order is unspecified, hence the sort. It compares bytes, so capitals come
  // first: an expected list must have "Resized/a.png" ahead of "a.png".
  std::sort(files.begin(), files.end());
  return files;
}

// The ASSERT guards the dereferences below it, but leaves only this helper: the calling test goes
// on after a file that cannot be decoded. The path is added to each message because the reported
// line is in here and not in the test.
void ExpectSize(const std::string& path, int width, int height) {
  const auto decoded = testing::DecodeWithQt(path);
  ASSERT_TRUE(decoded) << path;
  EXPECT_EQ(decoded->Width, width) << path;
  EXPECT_EQ(decoded->Height, height) << path;
}

// Checks both the folder scan and the arithmetic of the default fit. The smaller scale wins: 40x20
// into 10x10 takes min(10/40, 10/20) = 0.25 and gives 10x5, and 20x40 gives 5x10. The extension in
// capitals must be recognised and kept in the output's name.
TEST(BatchCli, ScansFoldersAndNamedFilesAndPrintsTheSummary) {
  struct Case {
    std::vector<std::string> flags;
    std::vector<std::string> outputs;
  };
  const Case cases[] = {
      {{}, {"photos/Resized/a.png", "photos/Resized/b.BMP"}},
      {{"-r"}, {"photos/Resized/a.png", "photos/Resized/b.BMP", "photos/sub/Resized/c.png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags.empty() ? "flat" : "recursive");
    TScratchFolder dir;
    fs::create_directories(dir.Path() / "photos/sub");
    WritePng(dir.File("photos/a.png"), 40, 20);
    WriteBmp(dir.File("photos/b.BMP"), 20, 40);
    // A scan passes over this file without a word. If it were taken as an image, the summary would
    // gain a further line and the check at the end of the loop would fail.
    WriteText(dir.File("photos/notes.txt"), "not an image");
    WritePng(dir.File("photos/sub/c.png"), 30, 30);
    std::vector<std::string> args = c.flags;
    for (const char* a : {"--width", "10", "--height", "10"}) args.push_back(a);
    args.push_back(dir.File("photos"));
    const TRunResult run = RunBatch(dir, args);
    EXPECT_EQ(run.Code, 0) << run.Err;
    for (const std::string& output : c.outputs) {
      EXPECT_NE(run.Out.find("processed: "), std::string::npos);
      EXPECT_NE(run.Out.find(" -> " + dir.File(output) + "\n"), std::string::npos) << run.Out;
    }
    ExpectSize(dir.File("photos/Resized/a.png"), 10, 5);
    ExpectSize(dir.File("photos/Resized/b.BMP"), 5, 10);
    // The case with three outputs is the recursive one, so this also proves that the flat scan
    // leaves the subfolder alone. The loop over the expected outputs could not show that, as it
    // looks just for lines that should be there.
    EXPECT_EQ(fs::exists(dir.File("photos/sub/Resized/c.png")), c.outputs.size() == 3);
    const std::string summary =
        "Finished processing images.\n\n" + std::to_string(c.outputs.size()) + " file(s) processed.\n";
    // Matching the end of the output, and not merely searching it, rules out a count of skipped or
    // failed files after the processed one.
    EXPECT_TRUE(run.Out.ends_with(summary)) << run.Out;
  }
}

// The last argument of RunBatch is the folder the program is started in. The paths given are
// relative to it, while the printed lines are expected to carry the full path.
TEST(BatchCli, RelativePathsAreTakenAgainstTheCurrentFolder) {
  TScratchFolder dir;
  fs::create_directories(dir.Path() / "trip/sub");
  WritePng(dir.File("trip/a.png"), 8, 8);
  WritePng(dir.File("trip/sub/b.png"), 8, 8);
  const std::vector<std::string> before = Tree(dir);
  // "%FILE%" names each source itself: both exist and are skipped, nothing is written;
  // sub/b.png, named and found in ./sub, is taken once.
  const TRunResult same =
      RunBatch(dir, {"--pattern", "%FILE%", "a.png", "sub/b.png", "./sub"}, "/dev/null", dir.File("trip"));
  EXPECT_EQ(same.Code, 0) << same.Err;
  EXPECT_EQ(Tree(dir), before);
  EXPECT_NE(same.Out.find("skipped: " + dir.File("trip/sub/b.png") + " -> " + dir.File("trip/sub/b.png") + " (exists)"),
            std::string::npos)
      << same.Out;
  // The count of two is what proves the duplicate was dropped: a.png is one and sub/b.png the
  // other. Had the named file and the scanned one been kept apart, three would be reported.
  EXPECT_TRUE(same.Out.ends_with("0 file(s) processed.\n2 file(s) skipped.\n")) << same.Out;
  // %PARENT% of a file in the current folder is that folder's name.
  const TRunResult parent = RunBatch(dir, {"--pattern", "%PARENT%_%FILE%", "a.png"}, "/dev/null", dir.File("trip"));
  EXPECT_EQ(parent.Code, 0) << parent.Err;
  // No size is given, so the default of 100x100 applies, and the 8x8 image is enlarged to fill it.
  ExpectSize(dir.File("trip/trip_a.png"), 100, 100);
}

// Contrast with the test of named inputs further down: an entry met in a scan is dropped silently
// and the run ends with 0, whereas the same kind of entry named on the command line counts as a
// failure.
TEST(BatchCli, FolderScansPassOverEntriesThatAreNoRegularFiles) {
  TScratchFolder dir;
  WritePng(dir.File("a.png"), 8, 8);
  // A socket (and likewise a named pipe, whose opening would wait for a writer) named like an image.
  const int socketHandle = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(socketHandle, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = dir.File("socket.png");
  // The address holds the path in an array of fixed size. Strictly less leaves at least one of the
  // zero bytes from the initialisation above as the terminator, and a scratch folder with a very
  // long path fails here instead of overrunning the array.
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
  // Binding is what creates the entry in the folder. Closing the socket does not remove it, but it
  // is kept open until the run is over, so the scan meets a live one.
  ASSERT_EQ(::bind(socketHandle, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const TRunResult run = RunBatch(dir, {dir.Path().string()});
  ::close(socketHandle);
  EXPECT_EQ(run.Code, 0) << run.Out;
  // The name must not occur anywhere, neither as processed nor as failed or skipped.
  EXPECT_EQ(run.Out.find("socket.png"), std::string::npos) << run.Out;
  EXPECT_TRUE(run.Out.ends_with("\n1 file(s) processed.\n")) << run.Out;
}

// One job makes the outcome certain: a.png is the only file under way when its line is written and
// the pipe breaks. With more jobs, b.png or c.png might already have been started.
TEST(BatchCli, AReaderThatGoesAwayStopsTheRunAfterTheFileInProgress) {
  TScratchFolder dir;
  for (const char* name : {"a.png", "b.png", "c.png"}) WritePng(dir.File(name), 40, 20);
  // Standard output is a pipe nobody reads: the first line breaks it, as "| head -0" would.
  int pipeHandles[2];
  ASSERT_EQ(::pipe(pipeHandles), 0);
  // The reader is gone before the program starts: left open in this process until after the
  // fork, the first lines could land in the pipe instead of breaking it.
  ::close(pipeHandles[0]);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipeHandles[1], STDOUT_FILENO);
    ::close(pipeHandles[1]);
    // Messages about the broken output would otherwise mix with the test's own, and nothing here
    // examines them.
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, STDERR_FILENO);
    ::execl(VANTREL_BIN_DIR "/vantrel-batch", "vantrel-batch", "--jobs", "1", dir.File("a.png").c_str(),
            dir.File("b.png").c_str(), dir.File("c.png").c_str(), nullptr);
    ::_exit(127);
  }
  ::close(pipeHandles[1]);
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // The program has to end by its own exit. Being killed by SIGPIPE would leave no chance to
  // finish the file and tidy up, and it would show here as a signal and not as an exit code.
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  // This is the value a shell reports for a command that SIGPIPE ended, 128 + 13 = 141 on Linux. A
  // failed exec gives 127 and so cannot be mistaken for it.
  EXPECT_EQ(WEXITSTATUS(status), 128 + SIGPIPE);
  // The file in progress was finished, no later one begun, and no temporary file is left.
  EXPECT_EQ(Tree(dir), (std::vector<std::string>{"Resized/a.png", "a.png", "b.png", "c.png"}));
  ExpectSize(dir.File("Resized/a.png"), 100, 50);
}

TEST(BatchCli, NamedInputsThatAreNoRegularFilesFailPromptly) {
  // Named on the command line, they are not filtered by a folder scan: a FIFO used to hang
  // the run in open(), a link to /dev/zero to read until memory ran out.
  TScratchFolder dir;
  WritePng(dir.File("a.png"), 8, 8);
  const std::string fifo = dir.File("pipe.png");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string zero = dir.File("zero.jpg");
  fs::create_symlink("/dev/zero", zero);
  // With a single job, an input that blocked would keep a.png from its turn. The two bad inputs
  // come first so that the "processed" line checked below proves the run got past both.
  const TRunResult run = RunBatch(dir, {"--jobs", "1", fifo, zero, dir.File("a.png")});
  EXPECT_EQ(run.Code, 1) << run.Err;
  EXPECT_NE(run.Out.find("failed: " + fifo + ": Unable to open file \"" + fifo + "\": Not a regular file\n"),
            std::string::npos)
      << run.Out;
  EXPECT_NE(run.Out.find("failed: " + zero + ": Unable to open file \"" + zero + "\": Not a regular file\n"),
            std::string::npos)
      << run.Out;
  EXPECT_NE(run.Out.find("processed: " + dir.File("a.png")), std::string::npos) << run.Out;
  // The pipe is still a pipe, so the failed input was neither replaced nor removed.
  EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(BatchCli, SettingsSavedToStandardOutputArePrintedAndTheLinkStays) {
  // Standard output a pipe, as in "vantrel-batch --save-settings /dev/stdout | less".
  FILE* pipe = ::popen(
      (testing::ShellQuote(VANTREL_BIN_DIR "/vantrel-batch") + " --width 640 --save-settings /dev/stdout 2>&1").c_str(),
      "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[4096];
  // Reads to the end of the stream before pclose, so the program can write all it has and is not
  // cut off by a closed pipe. The error stream is joined in by 2>&1, which puts any message into
  // the text shown on failure.
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  // pclose returns the wait status and not the bare exit code; zero means a normal exit with code
  // 0.
  EXPECT_EQ(::pclose(pipe), 0) << output;
  EXPECT_TRUE(output.starts_with("[General]\r\nTargetWidth=640\r\nTargetHeight=100\r\n")) << output;
  // Saving by renaming a finished file over the given path would replace the link itself, and that
  // would harm the whole system when the tests run as root. The target has to be written in place.
  EXPECT_TRUE(fs::is_symlink("/dev/stdout"));

  // Standard output a file (RunBatch redirects it): the settings come first, then the run's
  // lines, which a replaced file would have lost.
  TScratchFolder dir;
  WritePng(dir.File("a.png"), 8, 8);
  // One stream receives both the settings and the progress lines. The start and the end of the
  // captured text are checked separately, since each writer could lose or overwrite the other's
  // part.
  const TRunResult logged = RunBatch(dir, {"--save-settings", "/dev/stdout", dir.File("a.png")});
  EXPECT_EQ(logged.Code, 0) << logged.Err;
  EXPECT_TRUE(logged.Out.starts_with("[General]\r\nTargetWidth=100\r\n")) << logged.Out;
  EXPECT_TRUE(logged.Out.ends_with("\n1 file(s) processed.\n")) << logged.Out;

  // Discarded through /dev/null, which stays the device.
  const TRunResult run = RunBatch(dir, {"--save-settings", "/dev/null"});
  EXPECT_EQ(run.Code, 0) << run.Err;
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(BatchCli, WorkersTheSystemRefusesEndTheRunWithAMessage) {
  TScratchFolder dir;
  fs::permissions(dir.Path(), fs::perms::all);  // the run is made as an ordinary user
  WritePng(dir.File("a.png"), 8, 8);
  // The capture files lie in the scratch folder because the child opens them after it has changed
  // user, and the folder was opened to everyone for that purpose. They have to be removed again
  // before Tree is compared.
  const std::string out = dir.File(".stdout"), err = dir.File(".stderr");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // No process of the user may start another: no worker thread can be created.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(120);
    // On Linux the limit counts a user's threads as well as processes, and the child itself uses
    // up the one allowed. Root is not bound by it, which is why the user is changed first, and the
    // group before the user, since an ordinary user may not change group. The limit survives the
    // exec.
    const rlimit none{1, 1};
    if (::setrlimit(RLIMIT_NPROC, &none) != 0) ::_exit(121);
    ::freopen(out.c_str(), "w", stdout);
    ::freopen(err.c_str(), "w", stderr);
    ::execl(VANTREL_BIN_DIR "/vantrel-batch", "vantrel-batch", "--jobs", "4", dir.File("a.png").c_str(), nullptr);
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  // The child's own exits of 120, 121 and 127 mark a setup that failed, so a code of 1 can be put
  // down to the program itself.
  EXPECT_EQ(WEXITSTATUS(status), 1) << ReadAll(err);
  // The text after the colon is the system's wording for EAGAIN, the error that creating a thread
  // gives when the limit is reached.
  EXPECT_NE(ReadAll(err).find("Unable to start a thread: Resource temporarily unavailable"), std::string::npos)
      << ReadAll(err);
  // Their contents were read above, and Tree would list both names beside a.png.
  fs::remove(out);
  fs::remove(err);
  EXPECT_EQ(Tree(dir), std::vector<std::string>{"a.png"});
}

TEST(BatchCli, PassesEveryImageOptionToTheTool) {
  TScratchFolder dir;
  WritePng(dir.File("a.png"), 40, 20);  // left half opaque, right half transparent
  const TRunResult run =
      RunBatch(dir, {"--width", "50", "--height", "50", "--percent", "--fit", "stretch", "--format", "jpg", "--quality",
                     "3", "--background", "Red", "--pattern", "out\\%FILE%_%TWIDTH%", dir.File("a.png")});
  ASSERT_EQ(run.Code, 0) << run.Err;
  // The backslash in the pattern separates folders just as a slash does. %TWIDTH% puts in the
  // requested number, 50, although it is a percentage here and the image comes out 20 wide. The
  // extension follows the format and not the source.
  const std::string output = dir.File("out/a_50.jpg");
  const auto decoded = testing::DecodeWithQt(output);
  ASSERT_TRUE(decoded);
  // With --percent the two numbers scale each side: 50 % of 40x20 is 20x10.
  EXPECT_EQ(decoded->Width, 20);
  EXPECT_EQ(decoded->Height, 10);
  // The transparent half lies on the red background.
  const uint8_t* right = decoded->Pixel(18, 5);
  // In the output the transparent half begins at column 10, so column 18 lies well inside it, away
  // from the edge where the colours blend. The bounds are loose because JPEG does not keep colours
  // exactly.
  EXPECT_GT(right[0], 200);
  EXPECT_LT(right[1], 60);
  EXPECT_LT(right[2], 60);
  // Quality level 3 gives the encoder 30: the JPEG's quantisation is coarser than at level 10.
  const TRunResult best =
      RunBatch(dir, {"--width", "50", "--height", "50", "--percent", "--fit", "stretch", "--format", "jpg", "--quality",
                     "10", "--background", "red", "--pattern", "best/%FILE%", dir.File("a.png")});
  ASSERT_EQ(best.Code, 0) << best.Err;
  // Apart from the capital in "Red" and the output path, the runs differ in the quality alone, so
  // the smaller file shows that the option reached the encoder.
  EXPECT_LT(fs::file_size(output), fs::file_size(dir.File("best/a.jpg")));
}

TEST(BatchCli, FailedFilesGiveExitCodeOneAndStopOnErrorEndsTheRun) {
  TScratchFolder dir;
  WritePng(dir.File("good.png"), 8, 8);
  const std::string missing = dir.File("missing.png");
  const std::string alsoMissing = dir.File("also-missing.png");
  const TRunResult goOn = RunBatch(dir, {missing, dir.File("good.png"), alsoMissing});
  EXPECT_EQ(goOn.Code, 1);
  EXPECT_NE(goOn.Out.find("failed: " + missing + ": Unable to open file \"" + missing + "\": No such file or directory\n"),
            std::string::npos)
      << goOn.Out;
  EXPECT_TRUE(goOn.Out.ends_with("1 file(s) processed.\n2 file(s) failed!\n")) << goOn.Out;

  // The first run wrote Resized/good.png. Without this the check that the second run left it
  // unwritten would fail on the old file.
  fs::remove_all(dir.File("Resized"));
  // The missing file comes first and a single job is used, so the error is known before good.png
  // is begun. The files not reached are counted as skipped: 0 + 2 + 1 accounts for the three
  // inputs, and the exit code remains 1.
  const TRunResult stop =
      RunBatch(dir, {"--stop-on-error", "--jobs", "1", missing, dir.File("good.png"), alsoMissing});
  EXPECT_EQ(stop.Code, 1);
  EXPECT_FALSE(fs::exists(dir.File("Resized/good.png")));
  EXPECT_TRUE(stop.Out.ends_with("0 file(s) processed.\n2 file(s) skipped.\n1 file(s) failed!\n")) << stop.Out;
}

// Code 2 tells a command line that was refused from a run in which files failed, which gives 1.
// The messages go to the error stream and standard output stays empty, so a script reading the
// output gets nothing misleading.
TEST(BatchCli, UsageErrorsNameTheBadOptionOrValue) {
  TScratchFolder dir;
  WritePng(dir.File("a.png"), 8, 8);
  const std::string file = dir.File("a.png");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // All rows but the last name a sound image, so the complaint can come only from the option under
  // test. The rows with "=" cover the joined spelling, including a value given to an option that
  // takes none.
  const Case cases[] = {
      {{"--width", "abc", file}, "invalid value 'abc' for --width"},
      {{"--height=0", file}, "invalid value '0' for --height"},
      {{"--fit", "diagonal", file}, "invalid value 'diagonal' for --fit"},
      {{"--format", "jxls", file}, "invalid value 'jxls' for --format"},
      {{"--quality", "11", file}, "invalid value '11' for --quality"},
      {{"--background", "mauve", file}, "invalid value 'mauve' for --background"},
      {{"--background", "#12345", file}, "invalid value '#12345' for --background"},
      {{"--jobs", "0", file}, "invalid value '0' for --jobs"},
      {{"--memory", "lots", file}, "invalid value 'lots' for --memory"},
      {{"--memory=0", file}, "invalid value '0' for --memory"},
      {{"--no-upscale=maybe", file}, "invalid value 'maybe' for --no-upscale"},
      {{"--bogus", file}, "unknown option '--bogus'"},
      {{"--dry-run=yes", file}, "--dry-run takes no value"},
      {{file, "--width"}, "--width needs a value"},
      {{"--overwrite", "--skip-existing", file}, "--overwrite and --skip-existing cannot be used together"},
      {{"--settings", dir.File("none.ini"), file}, "settings file '" + dir.File("none.ini") + "' not found"},
      {{}, "no PATH given"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const TRunResult run = RunBatch(dir, c.args);
    EXPECT_EQ(run.Code, 2);
    EXPECT_NE(run.Err.find("vantrel-batch: " + c.message), std::string::npos) << run.Err;
    EXPECT_EQ(run.Out, "");
  }
  // Checked once after all the cases: not one of the refused command lines got as far as writing
  // an output.
  EXPECT_EQ(Tree(dir), std::vector<std::string>{"a.png"});
}

// Without a flag and without a terminal to ask on, an existing output is kept. Only a.png meets
// one; b.png has none, so it is written in each case and the skipped count is either one or
// absent.
TEST(BatchCli, ExistingOutputsAreOverwrittenOrSkippedAsAsked) {
  struct Case {
    const char* label;
    std::vector<std::string> flags;
    bool replaced;
  };
  const Case cases[] = {
      {"overwrite", {"--overwrite"}, true},
      {"skip-existing", {"--skip-existing"}, false},
      {"stdin not a terminal", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TScratchFolder dir;
    WritePng(dir.File("a.png"), 40, 20);
    WritePng(dir.File("b.png"), 40, 20);
    fs::create_directory(dir.Path() / "Resized");
    WriteText(dir.File("Resized/a.png"), "old");
    std::vector<std::string> args = c.flags;
    args.push_back(dir.File("a.png"));
    args.push_back(dir.File("b.png"));
    const TRunResult run = RunBatch(dir, args);
    EXPECT_EQ(run.Code, 0) << run.Err;
    // Compares two truth values: the old text must still be there exactly when the case does not
    // replace it. The text is no image, so a written output cannot equal it by chance.
    EXPECT_EQ(ReadAll(dir.File("Resized/a.png")) == "old", !c.replaced);
    ExpectSize(dir.File("Resized/b.png"), 100, 50);
    const std::string line = c.replaced
                                 ? "processed: " + dir.File("a.png") + " -> " + dir.File("Resized/a.png")
                                 : "skipped: " + dir.File("a.png") + " -> " + dir.File("Resized/a.png") + " (exists)";
    EXPECT_NE(run.Out.find(line + "\n"), std::string::npos) << run.Out;
    EXPECT_EQ(run.Out.find("1 file(s) skipped.") != std::string::npos, !c.replaced) << run.Out;
    EXPECT_EQ(run.Err.find("overwrite it?"), std::string::npos) << "no question without a terminal";
  }
}

TEST(BatchCli, FilesNamedWithDotsStayInsideTheOutputFolder) {
  // "%FILE%" of "...png" is "..", of "..png" it is ".": names, not steps out of "Resized"; so are
  // ".. " and ". ", which the blanks at the path's end tidied away make ".." and ".".
  for (const auto& [dotDot, dot] : {std::pair{"...png", "..png"}, std::pair{".. .png", ". .png"}}) {
    for (const bool scanned : {true, false}) {
      SCOPED_TRACE(std::string(dotDot) + (scanned ? ", folder scanned" : ", files named"));
      TScratchFolder dir;
      fs::create_directory(dir.Path() / "photos");
      // The two sources have opposite shapes, so the sizes at the end tell which output came from
      // which: 40x20 gives 100x50 and 20x40 gives 50x100. Outputs that had changed places would be
      // noticed.
      WritePng(dir.File("photos/") + dotDot, 40, 20);
      WritePng(dir.File("photos/") + dot, 20, 40);
      // This is where a name taken as a step would lead: "photos/Resized/.." is "photos", and with
      // the extension added it is "photos.png". The --overwrite below makes sure that such a
      // mistake would destroy the file and not end in a harmless skip.
      WriteText(dir.File("photos.png"), "unrelated");
      const std::vector<std::string> paths =
          scanned ? std::vector<std::string>{dir.File("photos")}
                  : std::vector<std::string>{dir.File("photos/") + dotDot, dir.File("photos/") + dot};
      std::vector<std::string> args{"--overwrite"};
      args.insert(args.end(), paths.begin(), paths.end());
      const TRunResult run = RunBatch(dir, args);
      EXPECT_EQ(run.Code, 0) << run.Out << run.Err;
      // Both pairs of sources lead to the same two outputs, because the blank in ".. .png" is
      // tidied away before the extension is added.
      std::vector<std::string> tree{"photos.png", std::string("photos/") + dotDot, std::string("photos/") + dot,
                                    "photos/Resized/...png", "photos/Resized/..png"};
      std::sort(tree.begin(), tree.end());
      EXPECT_EQ(Tree(dir), tree);
      EXPECT_EQ(ReadAll(dir.File("photos.png")), "unrelated");
      ExpectSize(dir.File("photos/Resized/...png"), 100, 50);
      ExpectSize(dir.File("photos/Resized/..png"), 50, 100);
    }
  }
}

TEST(BatchCli, LinksInTheOutputFolderAreWrittenThroughButNeverOntoAnImageOfTheRun) {
  TScratchFolder dir;
  fs::create_directories(dir.Path() / "photos/Resized");
  fs::create_directories(dir.Path() / "elsewhere");
  WritePng(dir.File("photos/a.png"), 40, 20);
  WritePng(dir.File("photos/b.png"), 40, 20);
  WritePng(dir.File("photos/c.png"), 40, 20);
  WriteText(dir.File("elsewhere/kept.png"), "old");
  // a: a link to another image of the run; b: a link to a file outside it; c: a link to itself.
  fs::create_symlink("../b.png", dir.File("photos/Resized/a.png"));
  fs::create_symlink("../../elsewhere/kept.png", dir.File("photos/Resized/b.png"));
  fs::create_symlink(dir.File("photos/c.png"), dir.File("photos/Resized/c.png"));
  // Taken before the run, so that the comparison below covers every byte of the sources. Their
  // size alone would not show an image that had been written again.
  const std::string b = ReadAll(dir.File("photos/b.png")), c = ReadAll(dir.File("photos/c.png"));
  const TRunResult run = RunBatch(dir, {"--overwrite", "--jobs", "1", dir.File("photos")});
  EXPECT_EQ(run.Code, 1) << run.Out << run.Err;
  EXPECT_NE(run.Out.find("failed: " + dir.File("photos/a.png")), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("is a link to \"" + dir.File("photos/b.png") + "\", an image of this run"), std::string::npos)
      << run.Out;
  EXPECT_NE(run.Out.find("failed: " + dir.File("photos/c.png")), std::string::npos) << run.Out;
  EXPECT_EQ(ReadAll(dir.File("photos/b.png")), b);
  EXPECT_EQ(ReadAll(dir.File("photos/c.png")), c);
  // The link is still a link and the file behind it holds the new image, so the output was written
  // to the target and did not replace the link.
  EXPECT_TRUE(fs::is_symlink(dir.File("photos/Resized/b.png")));
  ExpectSize(dir.File("elsewhere/kept.png"), 100, 50);

  // An output folder that is a link to the images' own folder.
  TScratchFolder linked;
  WritePng(linked.File("d.png"), 40, 20);
  // Resized/d.png is now d.png under another path. The link sits in a folder and not in the file's
  // own name, so looking at the last part of the path would not reveal it.
  fs::create_directory_symlink(".", linked.File("Resized"));
  const std::string d = ReadAll(linked.File("d.png"));
  const TRunResult folder = RunBatch(linked, {"--overwrite", linked.File("d.png")});
  EXPECT_EQ(folder.Code, 1) << folder.Out << folder.Err;
  EXPECT_EQ(ReadAll(linked.File("d.png")), d);

  // The pattern that names the source itself stays the user's choice.
  const TRunResult itself = RunBatch(linked, {"--overwrite", "--pattern", "%FILE%", linked.File("d.png")});
  // Same file and same effect as the refused run, but here the path leads to the source without a
  // link, and --overwrite has agreed to replace it.
  EXPECT_EQ(itself.Code, 0) << itself.Out << itself.Err;
  ExpectSize(linked.File("d.png"), 100, 50);
}

TEST(BatchCli, NamesReachTheTerminalWithTheirControlCharactersEscaped) {
  TScratchFolder dir;
  WritePng(dir.File("two\nlines.png"), 8, 8);
  WritePng(dir.File("red\x1b[31m.png"), 8, 8);
  // Both files are found by the scan, so the names with control characters never pass through the
  // command line. The outputs go to a subfolder, which a scan without -r does not enter.
  const TRunResult run = RunBatch(dir, {"--pattern", "out/%FILE%", dir.Path().string()});
  EXPECT_EQ(run.Code, 0) << run.Out << run.Err;
  EXPECT_NE(run.Out.find("processed: " + dir.File("red\\x1b[31m.png")), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("processed: " + dir.File("two\\nlines.png")), std::string::npos) << run.Out;
  // Searches for the raw escape byte in the whole output, which covers the output path after the
  // arrow as well as the source before it.
  EXPECT_EQ(run.Out.find('\x1b'), std::string::npos) << run.Out;
  EXPECT_EQ(run.Out.find("\nlines.png"), std::string::npos) << run.Out;  // no line forged by a name
  // The files themselves keep their names.
  EXPECT_TRUE(fs::is_regular_file(dir.File("out/red\x1b[31m.png")));
}

TEST(BatchCli, SeveralFilesNamingOneOutputAreToldOncePerName) {
  TScratchFolder dir;
  for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) WritePng(dir.File(name), 8, 8);
  // A pattern without %FILE% gives all four sources the same output name. With --overwrite each
  // may replace the one before, so the run still ends with 0 and the warning is the sole sign of
  // the clash.
  const TRunResult run = RunBatch(dir, {"--jobs", "2", "--overwrite", "--pattern", "out", dir.File("a.png"),
                                        dir.File("b.png"), dir.File("c.png"), dir.File("d.png")});
  EXPECT_EQ(run.Code, 0) << run.Err;
  size_t warnings = 0;
  for (size_t at = run.Err.find("several files name the output"); at != std::string::npos;
       at = run.Err.find("several files name the output", at + 1))
    ++warnings;
  EXPECT_EQ(warnings, 1u) << run.Err;
}

TEST(BatchCli, TwoJobsNamingOneOutputWriteItOnceUnderSkipExisting) {
  // Both jobs find no output at their check; the later one must not replace the earlier's.
  TScratchFolder dir;
  testing::WriteImageFile<TJpegImage>(dir.File("a.jpg"), Gradient(40, 20, TPixelLayout::Rgb8));
  WritePng(dir.File("a.png"), 40, 20);
  // Whether the two jobs really meet depends on timing, so a single round would prove little. Each
  // round starts without the output folder; otherwise both files would be skipped from the second
  // round on.
  for (int run = 0; run < 60; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    fs::remove_all(dir.Path() / "Resized");
    const TRunResult result =
        RunBatch(dir, {"--skip-existing", "--jobs", "2", "--format", "jpg", dir.File("a.jpg"), dir.File("a.png")});
    EXPECT_EQ(result.Code, 0) << result.Out << result.Err;
    // One output and the two sources: a temporary file left by the job that lost would appear here
    // as a fourth entry.
    EXPECT_EQ(Tree(dir), (std::vector<std::string>{"Resized/a.jpg", "a.jpg", "a.png"}));
    EXPECT_NE(result.Out.find("1 file(s) processed.\n1 file(s) skipped.\n"), std::string::npos) << result.Out;
    // Rounds after a failed one would just repeat its messages.
    if (HasFailure()) break;
  }
}

TEST(BatchCli, ASettingsFileThatIsNotReadIsAnErrorNamingIt) {
  // A FIFO without a writer (which must not keep the start waiting), an endless device, a
  // file beyond any settings file's size, one whose reads fail, and none at all.
  TScratchFolder dir;
  WritePng(dir.File("a.png"), 8, 8);
  ASSERT_EQ(::mkfifo(dir.File("fifo.ini").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir.File("zero.ini"));
  WriteText(dir.File("huge.ini"), "[General]\r\nTargetWidth=9\r\n");
  // Growing the file adds zero bytes after two valid lines and ends one byte over the limit. The
  // beginning could be read as settings, so the size alone is the ground for refusing it.
  fs::resize_file(dir.File("huge.ini"), MaxConfigurationFileBytes + 1);
  const std::vector<std::string> before = Tree(dir);
  const struct {
    std::string File;
    const char* Reason;
  } cases[] = {
      {dir.File("fifo.ini"), "cannot be read"}, {dir.File("zero.ini"), "cannot be read"},
      {dir.File("huge.ini"), "cannot be read"}, {"/proc/self/mem", "cannot be read"},
      {dir.File("missing.ini"), "not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    // The image is sound and is named in each case, so an unchanged tree means that the settings
    // are read before any work starts. Falling back to the defaults would have created
    // Resized/a.png.
    const TRunResult run = RunBatch(dir, {"--settings", c.File, dir.File("a.png")});
    EXPECT_EQ(run.Code, 2);
    EXPECT_TRUE(run.Err.starts_with("vantrel-batch: settings file '" + c.File + "' " + c.Reason)) << run.Err;
    EXPECT_EQ(Tree(dir), before) << "nothing ran";
  }
}

TEST(BatchCli, AnOutputShrunkToNothingFailsInEveryFormat) {
  // 1 % of 16 pixels rounds to none: no writer may turn that into a file.
  for (const char* format : {"gif", "png", "bmp", "tif"}) {
    SCOPED_TRACE(format);
    TScratchFolder dir;
    WritePng(dir.File("a.png"), 16, 16);
    const TRunResult run = RunBatch(dir, {"--percent", "--width", "1", "--format", format, dir.File("a.png")});
    EXPECT_EQ(run.Code, 1) << run.Out;
    // The line names the output as well, because the size is known to be empty only once the
    // source has been read and the output planned. A source that cannot be opened is reported
    // without the arrow.
    EXPECT_TRUE(run.Out.starts_with("failed: " + dir.File("a.png") + " -> ")) << run.Out;
    EXPECT_NE(run.Out.find(": Cannot write an empty image"), std::string::npos) << run.Out;
    EXPECT_TRUE(run.Out.ends_with("0 file(s) processed.\n1 file(s) failed!\n")) << run.Out;
    EXPECT_EQ(Tree(dir), std::vector<std::string>{"a.png"});
  }
}

// Runs the program on a pseudo-terminal, typing the next answer whenever it asks.
TRunResult RunOnTerminal(const std::vector<std::string>& arguments, std::vector<std::string> answers) {
  // The list is a copy of its own since execv wants writable, null-terminated strings. The
  // pointers taken in the child refer into it, so it must stay unchanged and alive until the exec.
  std::vector<std::string> argv{"vantrel-batch"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  int terminal = -1;
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) {
    std::vector<char*> pointers;
    for (std::string& argument : argv) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    ::execv(VANTREL_BIN_DIR "/vantrel-batch", pointers.data());
    ::_exit(127);
  }
  // The child has the terminal as input, output and error stream, so Out collects both kinds of
  // text, as well as the echo of what is typed. Err stays empty, and lines end in "\r\n" as a
  // terminal shows them.
  TRunResult result;
  if (child < 0) return result;
  const std::string prompt = "a(b)ort? ";
  char buffer[4096];
  // Reading goes on until the program has closed its side, which Linux reports as an error and not
  // as an end of file. Both end the loop, and the exit status is fetched afterwards.
  for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;) {
    result.Out.append(buffer, static_cast<size_t>(n));
    // Looks at all the text so far and not just the latest piece, so a prompt split over two reads
    // is still recognised. Once the answers are used up nothing more is typed, so a case must
    // supply one for each question it provokes.
    if (result.Out.ends_with(prompt) && !answers.empty()) {
      const std::string answer = answers.front() + "\n";
      answers.erase(answers.begin());
      if (::write(terminal, answer.data(), answer.size()) < 0) break;
    }
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(terminal);
  // A program ended by a signal has no exit code; -1 stands for that and matches none that a test
  // expects.
  result.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The search resumes one character on, so overlapping matches count: "aa" occurs twice in "aaa".
// The prompt counted below cannot overlap itself. The part must not be empty, as that matches at
// every position.
size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(BatchCli, AsksOnATerminalAboutExistingOutputs) {
  // A container or chroot without /dev/pts has no terminals to offer.
  int probeMaster = -1, probeSlave = -1;
  // Tried before the cases, because RunOnTerminal needs a terminal of the same kind and could not
  // tell its absence from a program that fails.
  if (::openpty(&probeMaster, &probeSlave, nullptr, nullptr, nullptr) != 0)
    GTEST_SKIP() << "no pseudo-terminals available here (is /dev/pts mounted?)";
  ::close(probeMaster);
  ::close(probeSlave);
  struct Case {
    std::vector<std::string> answers;
    size_t questions;
    bool aReplaced;
    bool bReplaced;
    bool cWritten;
  };
  // Answers to a single question hold for that file alone, so a second one follows for b.png;
  // "all" and "none" settle it in advance. c.png has no existing output and is written without a
  // question, except after "abort", which ends the run.
  const Case cases[] = {
      {{"y", "n"}, 2, true, false, true},
      {{"maybe", "NO", "yes"}, 3, false, true, true},  // an unknown answer asks again
      {{"all"}, 1, true, true, true},
      {{"none"}, 1, false, false, true},
      {{"abort"}, 1, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers.front());
    TScratchFolder dir;
    for (const char* name : {"a.png", "b.png", "c.png"}) WritePng(dir.File(name), 40, 20);
    fs::create_directory(dir.Path() / "Resized");
    WriteText(dir.File("Resized/a.png"), "old");
    WriteText(dir.File("Resized/b.png"), "old");
    // One job keeps the files in the order given, so the first answer belongs to a.png and the
    // next to b.png.
    const TRunResult run =
        RunOnTerminal({"--jobs", "1", dir.File("a.png"), dir.File("b.png"), dir.File("c.png")}, c.answers);
    // This holds for "abort" too: a run the user ends is not a failed one.
    EXPECT_EQ(run.Code, 0) << run.Out;
    EXPECT_EQ(CountOf(run.Out, "(y)es, (n)o, (a)ll, n(o)ne, a(b)ort? "), c.questions) << run.Out;
    EXPECT_EQ(ReadAll(dir.File("Resized/a.png")) != "old", c.aReplaced);
    EXPECT_EQ(ReadAll(dir.File("Resized/b.png")) != "old", c.bReplaced);
    EXPECT_EQ(fs::exists(dir.File("Resized/c.png")), c.cWritten);
  }
}

TEST(BatchCli, DryRunReportsSizesAndPathsAndWritesNothing) {
  TScratchFolder dir;
  WritePng(dir.File("a.png"), 40, 20);
  WriteBmp(dir.File("b.bmp"), 20, 40);
  fs::create_directory(dir.Path() / "Resized");
  WriteText(dir.File("Resized/b.bmp"), "old");
  const std::vector<std::string> before = Tree(dir);
  const TRunResult run = RunBatch(
      dir, {"--dry-run", "--width", "10", "--height", "10", "--keep-modified", dir.File("a.png"), dir.File("b.bmp")});
  EXPECT_EQ(run.Code, 0) << run.Err;
  // Tree compares names alone. That the existing output also kept its contents is checked
  // separately below.
  EXPECT_EQ(Tree(dir), before);
  // Nor is a settings file written, with or without paths to process.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--dry-run", "--save-settings", dir.File("s.ini")},
        {"--dry-run", "--save-settings", dir.File("s.ini"), dir.File("a.png")}}) {
    const TRunResult settings = RunBatch(dir, args);
    EXPECT_EQ(settings.Code, 0) << settings.Err;
    EXPECT_TRUE(settings.Out.starts_with("would write the settings file: " + dir.File("s.ini") + "\n")) << settings.Out;
    EXPECT_EQ(Tree(dir), before);
  }
  EXPECT_EQ(ReadAll(dir.File("Resized/b.bmp")), "old");
  // Whole lines are compared, so nothing may follow the size and the paths. The planned 10x5 is
  // 40x20 fitted into 10x10, and b.bmp is planned as a skip because a dry run applies the same
  // rule to existing outputs as a real one.
  const std::vector<std::string> lines = Lines(run.Out);
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "would write 10x5: " + dir.File("a.png") + " -> " + dir.File("Resized/a.png")),
            lines.end())
      << run.Out;
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "would skip: " + dir.File("b.bmp") + " -> " + dir.File("Resized/b.bmp") + " (exists)"),
            lines.end())
      << run.Out;
}

TEST(BatchCli, DryRunReadsOnlyTheHeaders) {
  TScratchFolder dir;
  // Sound headers, broken pixels: the dry run plans them, the real run finds the damage.
  fs::copy_file(std::string(VANTREL_FIXTURES_DIR) + "/png/bad-zlib-data.png", dir.File("broken.png"));
  // The fixtures are copied first, because the outputs go to a folder beside the source and would
  // otherwise end up among the fixtures.
  fs::copy_file(std::string(VANTREL_FIXTURES_DIR) + "/jpeg/truncated-in-scan.jpg", dir.File("cut.jpg"));
  const TRunResult dry =
      RunBatch(dir, {"--dry-run", "--width", "8", "--height", "8", dir.File("broken.png"), dir.File("cut.jpg")});
  EXPECT_EQ(dry.Code, 0) << dry.Err;
  EXPECT_NE(dry.Out.find("would write "), std::string::npos);
  EXPECT_EQ(dry.Out.find("failed"), std::string::npos) << dry.Out;
  EXPECT_NE(dry.Out.find("2 file(s) would be written."), std::string::npos) << dry.Out;
  // Same files and same sizes as the dry run, so the difference in outcome comes from decoding the
  // pixels. Both files are reported: one failure does not keep the other from being tried.
  const TRunResult real = RunBatch(dir, {"--width", "8", "--height", "8", dir.File("broken.png"), dir.File("cut.jpg")});
  EXPECT_EQ(real.Code, 1);
  EXPECT_NE(real.Out.find("failed: " + dir.File("broken.png")), std::string::npos) << real.Out;
  EXPECT_NE(real.Out.find("failed: " + dir.File("cut.jpg")), std::string::npos) << real.Out;
  // A header that cannot be read fails the dry run's file too, with the decoder's message.
  fs::copy_file(std::string(VANTREL_FIXTURES_DIR) + "/png/huge-declared-size.png", dir.File("huge.png"));
  const TRunResult huge = RunBatch(dir, {"--dry-run", dir.File("huge.png")});
  EXPECT_EQ(huge.Code, 1);
  EXPECT_NE(huge.Out.find("failed: " + dir.File("huge.png") + ": "), std::string::npos) << huge.Out;
}

TEST(BatchCli, SeveralJobsWriteTheSameBytesAsOne) {
  TScratchFolder dir;
  fs::create_directory(dir.Path() / "in");
  // Odd numbers become PNG and even ones BMP, each with its own size: img0 is 25x40 and img1 is
  // 37x23. Two outputs that had been swapped would therefore hardly have the same bytes.
  for (int i = 0; i < 12; ++i) {
    const std::string name = dir.File("in/img" + std::to_string(i));
    if (i % 2)
      WritePng(name + ".png", 30 + i * 7, 20 + i * 3);
    else
      WriteBmp(name + ".bmp", 25 + i * 5, 40 - i);
  }
  for (const char* pattern : {"../%JOBS%/%FILE%", "../%JOBS%/n%COUNTER%"}) {
    SCOPED_TRACE(pattern);
    std::vector<std::string> outputs[2];
    std::string summaries[2];
    std::vector<std::string> lines[2];
    const char* jobs[2] = {"1", "4"};
    for (int k = 0; k < 2; ++k) {
      std::string p = pattern;
      // %JOBS% is a placeholder of this test and not of the program. Its six characters become
      // out1 or out4, which gives each run a folder of its own beside "in".
      p.replace(p.find("%JOBS%"), 6, std::string("out") + jobs[k]);
      const TRunResult run = RunBatch(dir, {"--jobs", jobs[k], "--fit", "outside-crop", "--width", "17", "--height",
                                            "13", "--format", "png", "--pattern", p, dir.File("in")});
      ASSERT_EQ(run.Code, 0) << run.Err;
      const bool counted = p.find("%COUNTER%") != std::string::npos;
      // Numbers from %COUNTER% depend on the order of the files, so the program falls back to one
      // job and says so. The notice is expected only when four jobs were asked for and the pattern
      // counts.
      EXPECT_EQ(run.Err.find("running one job") != std::string::npos, counted && k == 1) << run.Err;
      lines[k] = Lines(run.Out);
      summaries[k] = run.Out.substr(run.Out.find("Finished processing images."));
      // Lines come in the order the files complete; compare them as a set, without the folder part.
      for (std::string& line : lines[k]) {
        // The search runs from the end since the output comes last on the line and the scratch
        // folder's own path might contain the same text. Replacing the four characters of "out1"
        // or "out4" by "out" makes the lines of both runs comparable.
        const size_t at = line.rfind(std::string("out") + jobs[k]);
        if (at != std::string::npos) line.replace(at, 4, "out");
      }
      std::sort(lines[k].begin(), lines[k].end());
      for (const auto& entry : fs::directory_iterator(dir.Path() / (std::string("out") + jobs[k])))
        outputs[k].push_back(entry.path().filename().string());
      std::sort(outputs[k].begin(), outputs[k].end());
    }
    EXPECT_EQ(summaries[0], "Finished processing images.\n\n12 file(s) processed.\n");
    EXPECT_EQ(summaries[0], summaries[1]);
    EXPECT_EQ(lines[0], lines[1]);
    ASSERT_EQ(outputs[0].size(), 12u);
    // These are assertions that stop the test, because the loop below opens each name of the first
    // run in both folders. For the counting pattern, equal bytes under equal names also prove that
    // the files were numbered in the same order.
    ASSERT_EQ(outputs[0], outputs[1]);
    for (const std::string& name : outputs[0])
      EXPECT_EQ(FileBytes(dir.File("out1/" + name)), FileBytes(dir.File("out4/" + name))) << name;
    // The next pattern writes other names into the same folders, so outputs left here would raise
    // the count from 12 to 24.
    fs::remove_all(dir.Path() / "out1");
    fs::remove_all(dir.Path() / "out4");
  }
}

TEST(BatchCli, SettingsFilesGiveDefaultsAndRecordTheOptionsInForce) {
  TScratchFolder dir;
  WritePng(dir.File("a.png"), 40, 20);
  const std::string first = dir.File("first/Settings.ini");
  const std::string second = dir.File("second/Settings.ini");
  // Only writing the file: nothing is processed.
  const TRunResult save =
      RunBatch(dir, {"--save-settings", first, "--width", "33", "--fit", "outside", "--background", "#102030",
                     "--pattern", "x/%FILE%", "--keep-modified", "--format", "bmp", "--keep-metadata=no",
                     "--keep-location=no"});
  // The folder "first" did not exist, so saving has to create it. Without --save-settings, a
  // command line that names no path would be refused with code 2.
  ASSERT_EQ(save.Code, 0) << save.Err;
  EXPECT_EQ(save.Out, "");
  ASSERT_TRUE(fs::exists(first));

  // Read back, overridden on the command line, written again.
  const TRunResult again = RunBatch(dir, {"--settings", first, "--height", "44", "--keep-modified=no",
                                          "--auto-orient=no", "--save-settings", second, dir.File("a.png")});
  ASSERT_EQ(again.Code, 0) << again.Err;
  TSettings stored;
  stored.LoadFromFile(second);
  // The width comes from the first file and the height from the command line, which shows that an
  // option replaces one stored value and leaves its neighbours alone.
  EXPECT_EQ(stored.TargetWidth, 33);
  EXPECT_EQ(stored.TargetHeight, 44);
  EXPECT_EQ(stored.ResizeFit, 5);
  // The colour is stored with red in the lowest byte, so #102030 turns round to 0x302010.
  EXPECT_EQ(stored.BackgroundColor, 0x302010);
  EXPECT_EQ(stored.TargetPattern, "x/%FILE%");
  EXPECT_EQ(stored.OutputFormat, 1);
  EXPECT_FALSE(stored.KeepModifiedDate);
  EXPECT_FALSE(stored.KeepMetadata);  // from the first file
  EXPECT_FALSE(stored.KeepLocation);
  EXPECT_FALSE(stored.AutoOrient);    // from the command line
  EXPECT_NE(ReadAll(second).find("TargetWidth=33\r\n"), std::string::npos);
  // The run used those options: Outside of 40x20 into 33x44 gives 88x44.
  ExpectSize(dir.File("x/a.bmp"), 88, 44);

  // Without --settings the file is not read: the defaults stand.
  const TRunResult plain = RunBatch(dir, {"--save-settings", second});
  ASSERT_EQ(plain.Code, 0) << plain.Err;
  stored.LoadFromFile(second);
  EXPECT_EQ(stored.TargetWidth, 100);
  EXPECT_EQ(stored.TargetPattern, "Resized/%FILE%");
  EXPECT_TRUE(stored.AutoOrient);
  EXPECT_TRUE(stored.KeepMetadata);
  EXPECT_TRUE(stored.KeepLocation);
}

TEST(BatchCli, StoredValuesAreBroughtIntoTheWindowsRanges) {
  TScratchFolder dir;
  WriteText(dir.File("in.ini"),
            "[General]\r\nTargetWidth=0\r\nTargetHeight=20000\r\nResizeFit=9\r\nOutputFormat=10\r\n"
            "JpegQuality=11\r\nBackgroundColor=123456789\r\nShowFinishedMessage=0\r\nLanguageCode=de\r\n");
  const TRunResult run = RunBatch(dir, {"--settings", dir.File("in.ini"), "--save-settings", dir.File("out.ini")});
  ASSERT_EQ(run.Code, 0) << run.Err;
  TSettings stored;
  stored.LoadFromFile(dir.File("out.ini"));
  // Numbers on a scale go to the nearest end of their range: 0 becomes 1, 20000 becomes 10000 and
  // quality 11 becomes 10. The codes for the fit and the format have no nearest meaning, so
  // unknown ones become 1 and 0.
  EXPECT_EQ(stored.TargetWidth, 1);
  EXPECT_EQ(stored.TargetHeight, 10000);
  EXPECT_EQ(stored.ResizeFit, 1);
  EXPECT_EQ(stored.OutputFormat, 0);
  EXPECT_EQ(stored.JpegQuality, 10);
  // What the command line has no option for is carried over unchanged.
  EXPECT_EQ(stored.BackgroundColor, 123456789);
  EXPECT_FALSE(stored.ShowFinishedMessage);
  EXPECT_EQ(stored.LanguageCode, "de");
}

TEST(BatchCli, BackgroundNamesAndHexValues) {
  struct Case {
    const char* text;
    TColor color;
  };
  // Capitals, blanks and hyphens in a name make no difference. The numbers have blue in the
  // highest byte and red in the lowest, so "#FF8000" is 0x0080FF, while navy, a dark blue, is
  // 0x800000.
  const Case cases[] = {
      {"Navy", 0x800000},       {"fuchsia", 0xFF00FF}, {"Money Green", 0xC0DCC0}, {"sky-blue", 0xF0CAA6},
      {"MEDIUMGRAY", 0xA4A0A0}, {"#FF8000", 0x0080FF}, {"#0000ff", 0xFF0000},     {"none", clNone},
  };
  TScratchFolder dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Saving the settings is a way to see the parsed colour without an image. The file of the case
    // before is replaced without a question, so each round reads its own value.
    const TRunResult run = RunBatch(dir, {"--background", c.text, "--save-settings", dir.File("s.ini")});
    ASSERT_EQ(run.Code, 0) << run.Err;
    TSettings stored;
    stored.LoadFromFile(dir.File("s.ini"));
    EXPECT_EQ(stored.BackgroundColor, c.color);
  }
}

TEST(BatchCli, KeepModifiedGivesTheOutputTheSourceDate) {
  TScratchFolder dir;
  WritePng(dir.File("a.png"), 8, 8);
  // Starts from the file's present times and changes the last write alone, so that setting them
  // back leaves the others as they were.
  TFileTimes times = *GetFileTimes(dir.File("a.png"));
  // The second number has no trailing zeros, so a copy that rounded it would fail the exact
  // comparison.
  times.LastWrite = TFileTime{1500000000, 987654321};
  ASSERT_TRUE(SetFileTimes(dir.File("a.png"), times));
  ASSERT_EQ(RunBatch(dir, {"--keep-modified", dir.File("a.png")}).Code, 0);
  EXPECT_EQ(GetFileTimes(dir.File("Resized/a.png"))->LastWrite, times.LastWrite);
  // Another folder is used because Resized/a.png exists by now and would be skipped. The source
  // still has its old date, so a different one on the output shows that the date is copied only on
  // request.
  ASSERT_EQ(RunBatch(dir, {"--pattern", "plain/%FILE%", dir.File("a.png")}).Code, 0);
  EXPECT_NE(GetFileTimes(dir.File("plain/a.png"))->LastWrite, times.LastWrite);
}

TEST(BatchCli, HelpAndVersion) {
  TScratchFolder dir;
  const TRunResult help = RunBatch(dir, {"--help"});
  EXPECT_EQ(help.Code, 0);
  for (const char* option : {"--width", "--fit", "--background", "--jobs", "--dry-run", "--settings"})
    EXPECT_NE(help.Out.find(option), std::string::npos) << option;
  // Exit status 1 is more than a failed file.
  EXPECT_NE(help.Out.find("1 when a file failed, the run could not\nstart or the settings file could not be written"),
            std::string::npos)
      << help.Out;
  const TRunResult version = RunBatch(dir, {"--version"});
  EXPECT_EQ(version.Code, 0);
  EXPECT_TRUE(version.Out.starts_with("vantrel-batch " VANTREL_VERSION_TEXT " (built ")) << version.Out;
}

TEST(BatchCli, MetadataLeftOutIsToldAndTheFileStillProcessed) {
  TScratchFolder dir;
  testing::WriteImageFile<TJpegImage>(dir.File("plain.jpg"), Gradient(40, 20, TPixelLayout::Rgb8));
  // An APP1 EXIF segment whose block is no TIFF structure, right after SOI.
  std::vector<uint8_t> bytes = FileBytes(dir.File("plain.jpg"));
  const std::vector<uint8_t> segment = {0xFF, 0xE1, 0, 12, 'E', 'x', 'i', 'f', 0, 0, 'X', 'X', 'X', 'X'};
  // The length field counts itself: 2 bytes, 6 for the "Exif" mark and 4 for the contents make 12.
  // The start-of-image marker takes up the first two bytes of a JPEG, so the segment goes in at
  // offset 2, and the rest of the file stays a valid image.
  bytes.insert(bytes.begin() + 2, segment.begin(), segment.end());
  const std::string broken = dir.Write("broken.jpg", std::string(bytes.begin(), bytes.end()));
  const TRunResult run = RunBatch(dir, {"--width", "20", "--height", "20", "--format", "png", broken});
  EXPECT_EQ(run.Code, 0) << run.Err;
  // A damaged block of metadata costs a warning on the error stream and not the file: the exit
  // code stays 0 and the output has its normal size, 40x20 fitted into 20x20.
  EXPECT_NE(run.Err.find("vantrel-batch: " + broken + ": The EXIF block is not valid and was ignored"),
            std::string::npos)
      << run.Err;
  ExpectSize(dir.File("Resized/broken.png"), 20, 10);
}

TEST(BatchCli, DryRunAndRunBothNameTheUprightSize) {
  TScratchFolder dir;
  testing::WriteImageFile<TJpegImage>(dir.File("plain.jpg"), Gradient(40, 20, TPixelLayout::Rgb8));
  // EXIF with one entry, orientation 6 (a quarter turn clockwise), in an APP1 segment after SOI.
  const std::vector<uint8_t> segment = {0xFF, 0xE1, 0, 34,   'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8,
                                        0,    1,    1, 0x12, 0,   3,   0,   0,   0, 1, 0,   6,   0, 0,  0, 0, 0, 0};
  std::vector<uint8_t> bytes = FileBytes(dir.File("plain.jpg"));
  // The length 34 is 2 for itself, 6 for the mark and 26 for the TIFF block. That block is an
  // 8-byte header, a count of 2 bytes, one entry of 12 bytes and 4 zero bytes for no further
  // directory. "MM" means the high byte comes first, so the entry reads tag 0x0112, type 3, count
  // 1, value 6.
  bytes.insert(bytes.begin() + 2, segment.begin(), segment.end());
  const std::string photo = dir.Write("photo.jpg", std::string(bytes.begin(), bytes.end()));
  const struct {
    const char* AutoOrient;
    const char* Name;
  } cases[] = {{"--auto-orient", "photo-10x20.png"}, {"--auto-orient=no", "photo-20x10.png"}};
  // The size in the file name reveals which orientation was used. Turned upright, the 40x20 photo
  // is 20x40 and fits 20x20 as 10x20; left as stored it gives 20x10.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.AutoOrient);
    const std::vector<std::string> options = {
        "--width", "20", "--height", "20", "--format", "png", c.AutoOrient, "--pattern", "out/%FILE%-%WIDTH%x%HEIGHT%"};
    std::vector<std::string> dry = options;
    dry.insert(dry.end(), {"--dry-run", photo});
    // The dry run comes first, while the output does not yet exist, so it plans a write and not a
    // skip. It must find the orientation from the metadata to name the same file the real run then
    // creates.
    const TRunResult planned = RunBatch(dir, dry);
    EXPECT_NE(planned.Out.find(c.Name), std::string::npos) << planned.Out;
    std::vector<std::string> real = options;
    real.push_back(photo);
    ASSERT_EQ(RunBatch(dir, real).Code, 0);
    EXPECT_TRUE(fs::exists(dir.File(std::string("out/") + c.Name)));
  }
}

}  // namespace
}  // namespace vantrel
