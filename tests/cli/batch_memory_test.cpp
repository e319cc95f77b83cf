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

// An animated WebP of 128 bytes whose canvas is 16383 x 16383 (a GiB of RGBA, twice over in
// libwebp's animation decoder) holding one lossless 1 x 1 frame.
void WriteHugeCanvasWebP(const std::string& path) {
  const std::vector<uint8_t> frame = {'V',  'P',  '8',  'L',  0x11, 0x00, 0x00, 0x00, 0x2f, 0x00, 0x00, 0x00,
                                      0x00, 0x07, 0x50, 0x8f, 0x22, 0x17, 0xa5, 0xff, 0x81, 0x88, 0xe8, 0x7f,
                                      0x00, 0x00};
  std::vector<uint8_t> body = {'W', 'E', 'B', 'P'};
  const auto put = [&](uint32_t value, int count) {
    for (int i = 0; i < count; ++i) body.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  const auto tag = [&](const char* fourcc, uint32_t size) {
    body.insert(body.end(), fourcc, fourcc + 4);
    put(size, 4);
  };
  tag("VP8X", 10), put(0x02, 4), put(16382, 3), put(16382, 3);  // animation; canvas minus one
  tag("ANIM", 6), put(0, 4), put(0, 2);
  tag("ANMF", static_cast<uint32_t>(16 + frame.size())), put(0, 3), put(0, 3), put(0, 3), put(0, 3), put(100, 3);
  body.push_back(0);
  body.insert(body.end(), frame.begin(), frame.end());
  std::vector<uint8_t> bytes = {'R', 'I', 'F', 'F'};
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(body.size() >> (8 * i)));
  bytes.insert(bytes.end(), body.begin(), body.end());
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A file whose pixels do not fit in the memory left fails with a message that says so, not
// with the library's "std::bad_alloc" or a claim that the file is corrupt; the others go on.
TEST(BatchMemory, AFileThatDoesNotFitSaysItNeededMoreMemory) {
  TScratchFolder dir;
  const std::string bmp = dir.File("huge.bmp"), webp = dir.File("canvas.webp"), small = dir.File("small.bmp");
  WriteEmptyRleBmp(bmp, 12000);  // 432 MB decoded
  WriteHugeCanvasWebP(webp);
  WriteEmptyRleBmp(small, 40);
  const TRun run = RunLimited(dir, 300 * 1024,
                              {"--jobs", "1", "--memory", "4G", "--width", "80", "--height", "60", "--format", "png",
                               "--overwrite", "--pattern", dir.File("out/%FILE%"), bmp, webp, small});
  EXPECT_EQ(run.Code, 1) << run.Output;
  EXPECT_NE(run.Output.find("1 file(s) processed."), std::string::npos) << run.Output;
  for (const std::string& file : {bmp, webp}) {
    const size_t at = run.Output.find("failed: " + file);
    ASSERT_NE(at, std::string::npos) << run.Output;
    const std::string line = run.Output.substr(at, run.Output.find('\n', at) - at);
    EXPECT_NE(line.find("memory"), std::string::npos) << line;
    EXPECT_EQ(line.find("bad_alloc"), std::string::npos) << line;
    EXPECT_EQ(line.find("corrupt"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace vantrel
