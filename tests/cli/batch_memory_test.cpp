// vantrel-batch under a small memory budget: the jobs take turns with files that would
// not fit in memory together, and the run completes where they all at once could not.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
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
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<uint8_t>(fourcc[i]));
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

// Files of a few bytes that decode to hundreds of megabytes: a single-strip grey TIFF (its
// strip, the RGBA reader's bands and the picture) and an animated WebP whose canvas the
// animation decoder holds twice, with a 1 x 1 frame. side x side pixels each.
void WriteBombs(const TScratchFolder& dir, int side) {
  const std::string script = R"py(
import struct, sys, zlib
side = int(sys.argv[1])
packer = zlib.compressobj(9)
row = b'\0' * side
data = b''.join(packer.compress(row) for _ in range(side)) + packer.flush()
tags = [(256, 4, side), (257, 4, side), (258, 3, 8), (259, 3, 8), (262, 3, 1), (273, 4, 0), (277, 3, 1),
        (278, 4, side), (279, 4, len(data))]
ifd = struct.pack('<H', len(tags))
for tag, kind, value in tags:
    if tag == 273: value = 8 + 2 + 12 * len(tags) + 4
    ifd += struct.pack('<HHI', tag, kind, 1) + (struct.pack('<HH', value, 0) if kind == 3 else struct.pack('<I', value))
open('strip-bomb.tif', 'wb').write(b'II*\0' + struct.pack('<I', 8) + ifd + b'\0\0\0\0' + data)
def chunk(kind, payload):
    return kind + struct.pack('<I', len(payload)) + payload + (b'\0' if len(payload) & 1 else b'')
def u24(v): return struct.pack('<I', v)[:3]
# A 1 x 1 lossless picture: signature, size 0 x 0 (minus one), no transform, one colour.
vp8l = chunk(b'VP8L', bytes([0x2f, 0, 0, 0, 0x10, 0x07, 0x10, 0x11, 0x11, 0x88, 0x88, 0x08]))
vp8x = bytes([0x12, 0, 0, 0]) + u24(side - 1) + u24(side - 1)  # animation, alpha
anmf = u24(0) * 4 + u24(100) + bytes([0]) + vp8l
body = b'WEBP' + chunk(b'VP8X', vp8x) + chunk(b'ANIM', struct.pack('<IH', 0, 0)) + chunk(b'ANMF', anmf)
open('canvas-bomb.webp', 'wb').write(b'RIFF' + struct.pack('<I', len(body)) + body)
)py";
  const std::string command = "cd " + ShellQuote(dir.Folder()) + " && /usr/bin/python3 -c " + ShellQuote(script) +
                              " " + std::to_string(side);
  ASSERT_EQ(std::system(command.c_str()), 0);
}

// Fifteen copies of each bomb at fifteen jobs under the default budget, which the
// address-space limit bounds: the plans count what the decoders hold, so the jobs take turns
// and every file is written, where fifteen at once would need several times the limit.
TEST(BatchMemory, BombsTakeTurnsUnderTheDefaultBudget) {
  TScratchFolder dir;
  constexpr int Side = 6144;  // the TIFF holds 300 MB, the WebP 570 MB
  WriteBombs(dir, Side);
  constexpr int64_t LimitKib = 1600 * 1024;
  for (const char* bomb : {"strip-bomb.tif", "canvas-bomb.webp"}) {
    SCOPED_TRACE(bomb);
    std::vector<std::string> arguments = {"-j",          "15",        "--width",           "80", "--height", "60",
                                          "--overwrite", "--pattern", dir.File("out/%FILE%")};
    for (int i = 0; i < 15; ++i) {
      arguments.push_back(dir.File(std::to_string(i) + "-" + bomb));
      std::filesystem::copy_file(dir.File(bomb), arguments.back());
    }
    const TRun run = RunLimited(dir, LimitKib, arguments);
    EXPECT_EQ(run.Code, 0) << run.Output;
    EXPECT_NE(run.Output.find("15 file(s) processed."), std::string::npos) << run.Output;
  }
}

// An AVIF and a HEIC whose declared size is a fraction of what their pictures code: each copy
// fails from its plan, before libheif decodes it, so fifteen at once take next to nothing.
TEST(BatchMemory, AHeifPictureCodingMoreThanItDeclaresFailsBeforeItIsDecoded) {
  for (const auto& [name, format] : {std::pair{"avif-declared-64-coded-4096.avif", "AVIF"},
                                     std::pair{"heic-declared-64-coded-4096.heic", "HEIF"}}) {
    SCOPED_TRACE(name);
    TScratchFolder dir;
    const std::string bomb = std::string(VANTREL_FIXTURES_DIR) + "/hostile/" + name;
    std::vector<std::string> arguments = {"-j",     "15", "--width",   "80",
                                          "--height", "60", "--pattern", dir.File("%FILE%")};
    for (int i = 0; i < 15; ++i) {
      arguments.push_back(dir.File(std::to_string(i) + "-" + name));
      std::filesystem::copy_file(bomb, arguments.back());
    }
    const TRun run = RunLimited(dir, 300 * 1024, arguments);
    EXPECT_EQ(run.Code, 1) << run.Output;
    EXPECT_NE(run.Output.find("15 file(s) failed!"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find(std::string(format) +
                              " image codes frames of up to 4096x4096 pixels where its header declares 64x64"),
              std::string::npos)
        << run.Output;
  }
}

// A PNG of a few hundred bytes whose text chunk claims 2 GB: libpng only warns about the
// length and allocates it; the plan and the decode refuse it first.
TEST(BatchMemory, APngTextChunkClaimingGigabytesFailsFirst) {
  TScratchFolder dir;
  const std::string script = R"py(
import struct, zlib
def chunk(kind, data, length=None):
    return struct.pack('>I', len(data) if length is None else length) + kind + data + \
        struct.pack('>I', zlib.crc32(kind + data))
ihdr = struct.pack('>IIBBBBB', 4, 4, 8, 2, 0, 0, 0)
pixels = zlib.compress(b''.join(b'\0' + b'\x80' * 12 for _ in range(4)))
open('claim.png', 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', ihdr) + chunk(b'tEXt', b'Comment\0hello', 2000000000) +
                              chunk(b'IDAT', pixels) + chunk(b'IEND', b''))
)py";
  ASSERT_EQ(std::system(("cd " + ShellQuote(dir.Folder()) + " && /usr/bin/python3 -c " + ShellQuote(script)).c_str()), 0);
  for (const bool dry : {true, false}) {
    std::vector<std::string> arguments = {"--width", "8", "--height", "8", "--pattern", dir.File("out/%FILE%"),
                                          dir.File("claim.png")};
    if (dry) arguments.insert(arguments.begin(), "--dry-run");
    const TRun run = RunLimited(dir, 300 * 1024, arguments);
    EXPECT_NE(run.Output.find("PNG tEXt chunk is too large (2000000000 bytes; at most 16781312 are read)"),
              std::string::npos)
        << run.Output;
  }
}

// A grid whose tiles decode far larger than it declares fails at once, before any tile is
// decoded: libheif's own limits stay in force.
TEST(BatchMemory, AHeifGridOfTilesLargerThanDeclaredFailsAtOnce) {
  TScratchFolder dir;
  const std::string file = std::string(VANTREL_FIXTURES_DIR) + "/hostile/heif-tiles-larger-than-declared.heic";
  const TRun run = RunLimited(dir, 100 * 1024, {"--width", "80", "--height", "60", "--pattern", dir.File("%FILE%"), file});
  EXPECT_EQ(run.Code, 1) << run.Output;
  EXPECT_NE(run.Output.find("exceeds the maximum image size"), std::string::npos) << run.Output;
}

}  // namespace
}  // namespace vantrel
