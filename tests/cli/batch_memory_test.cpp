// vantrel-batch under a small memory budget: the jobs take turns with files that would
// not fit in memory together, and the run completes where they all at once could not.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/IndependentDecoder.h"
#include "support/ScratchFolder.h"

namespace vantrel {
namespace {

using testing::ShellQuote;
using testing::TScratchFolder;

// A BMP of a few bytes whose run-length data ends at once: decoding it fills a side x side
// RGB picture with its first colour (run-length data is decoded whole).
void WriteEmptyRleBmp(const std::string& path, int side) {
  std::vector<uint8_t> bytes = {'B', 'M'};
  const auto put = [&](uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  put(64, 4), put(0, 4), put(62, 4);                                        // file size, reserved, pixel offset
  put(40, 4), put(side, 4), put(side, 4), put(1, 2), put(8, 2), put(1, 4);  // RLE8
  put(2, 4), put(2835, 4), put(2835, 4), put(2, 4), put(0, 4);
  put(0x00336699, 4), put(0x00FFFFFF, 4);  // two colours
  bytes.push_back(0), bytes.push_back(1);  // end of the bitmap
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

struct TRun {
  int Code = -1;
  std::string Output;
};

// Runs the program under an address-space limit (ulimit -v, in KiB); one malloc arena, so
// that the limit measures the pictures rather than the arenas reserved per thread.
TRun RunLimited(const TScratchFolder& dir, int64_t limitKib, const std::vector<std::string>& arguments) {
  std::string command = "ulimit -v " + std::to_string(limitKib) + " && MALLOC_ARENA_MAX=1 exec " +
                        ShellQuote(VANTREL_BIN_DIR "/vantrel-batch");
  for (const std::string& argument : arguments) command += " " + ShellQuote(argument);
  const std::string log = dir.File(".log");
  command = "sh -c " + ShellQuote(command) + " </dev/null >" + ShellQuote(log) + " 2>&1";
  const int status = std::system(command.c_str());
  TRun run;
  run.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(log);
  run.Output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return run;
}

TEST(BatchMemory, ASmallBudgetLetsJobsTakeTurnsWithinTheMemoryLimit) {
  TScratchFolder dir;
  constexpr int Side = 9000;  // 243 MB decoded
  std::vector<std::string> arguments = {"--jobs",
                                        "4",
                                        "--memory",
                                        "300M",
                                        "--width",
                                        "80",
                                        "--height",
                                        "60",
                                        "--format",
                                        "png",
                                        "--overwrite",
                                        "--pattern",
                                        dir.File("out/%FILE%")};
  for (int i = 0; i < 4; ++i) {
    const std::string file = dir.File("empty" + std::to_string(i) + ".bmp");
    WriteEmptyRleBmp(file, Side);
    arguments.push_back(file);
  }
  // Four such pictures at once need 1 GB; the limit leaves room for one and the program.
  constexpr int64_t LimitKib = 800 * 1024;
  static_assert(int64_t{4} * Side * Side * 3 > LimitKib * 1024);
  const TRun run = RunLimited(dir, LimitKib, arguments);
  EXPECT_EQ(run.Code, 0) << run.Output;
  EXPECT_NE(run.Output.find("4 file(s) processed."), std::string::npos) << run.Output;
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(std::ifstream(dir.File("out/empty" + std::to_string(i) + ".png")).good());
}

// Files whose decode holds more than the picture (the whole strip of a single-strip TIFF in
// libtiff's RGBA reader, with its bands) or that keep a worker's pixel block between files
// (run-length BMPs, decoded whole): eight jobs under the budget stay within an address-space
// limit that the budget plus the program's own needs fit in, and that eight such files at
// once would not.
TEST(BatchMemory, EightJobsStayWithinTheBudgetWhateverTheDecoderHolds) {
  TScratchFolder dir;
  const std::string script = R"sh(set -e
/usr/bin/python3 -c "
from PIL import Image, ImageChops
g = Image.linear_gradient('L').resize((4000, 4000))
ImageChops.add(g, Image.effect_noise((4000, 4000), 30), 2).save('grey.tif')"
for i in 1 2 3 4; do tiffcp -s -c zip -r 4000 grey.tif strip$i.tif; done
rm grey.tif)sh";
  ASSERT_EQ(std::system(("cd " + ShellQuote(dir.Folder()) + " && sh -c " + ShellQuote(script)).c_str()), 0);
  std::vector<std::string> tiffs, bmps;
  for (int i = 1; i <= 4; ++i) tiffs.push_back(dir.File("strip" + std::to_string(i) + ".tif"));
  for (int i = 0; i < 16; ++i) {
    bmps.push_back(dir.File("rle" + std::to_string(i) + ".bmp"));
    WriteEmptyRleBmp(bmps.back(), 3500);  // 37 MB decoded
  }
  // 128 MB each for the TIFFs (picture, strip and bands), 37 MB for the BMPs: eight jobs
  // holding what they decode need 510 MB and 300 MB; the budget lets one and two at a time.
  constexpr int64_t LimitKib = 350 * 1024;
  for (const auto& [files, budget] : {std::pair{tiffs, "100M"}, std::pair{bmps, "80M"}}) {
    SCOPED_TRACE(files[0]);
    std::vector<std::string> arguments = {"-j", "8",           "--memory", budget,  "--width", "80", "--height",
                                          "60", "--overwrite", "--pattern", dir.File("out/%FILE%")};
    arguments.insert(arguments.end(), files.begin(), files.end());
    const TRun run = RunLimited(dir, LimitKib, arguments);
    EXPECT_EQ(run.Code, 0) << run.Output;
    EXPECT_NE(run.Output.find(std::to_string(files.size()) + " file(s) processed."), std::string::npos) << run.Output;
  }
}

}  // namespace
}  // namespace vantrel
