// The memory a file's plan estimates against the peak its resize really takes, measured in a
// process of its own (the resident set's high-water mark, reset before the file): within
// half and two and a half times the peak, 16 MiB either way for the program's own buffers.
// The table it prints is the per-format figure of bench/README.md.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ImageFileHeader.h"
#include "core/ImageFit.h"
#include "core/ImageTool.h"
#include "core/ResampleFilter.h"
#include "support/IndependentDecoder.h"
#include "support/ScratchFolder.h"

namespace vantrel {
namespace {

using testing::ShellQuote;
using testing::TScratchFolder;

// kB of a line of /proc/self/status ("VmHWM:", "VmRSS:").
int64_t StatusKib(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field, 0) == 0) return std::atoll(line.c_str() + std::string(field).size());
  return -1;
}

struct TMeasured {
  int64_t Estimate = -1;
  int64_t Peak = -1;
  std::string Error;
};

// Several outputs from one decode, as the worker makes them: streamed into all of them where
// each streams, else decoded whole and each made from the picture in turn.
void ResizeShared(const std::string& source, const std::string& target, bool streamRows,
                  const std::vector<TImageOptions>& outputs, TMeasured& measured, const std::function<void()>& start) {
  std::vector<std::unique_ptr<TImageTool>> tools;
  std::vector<TImageTool*> pointers;
  for (const TImageOptions& output : outputs) {
    tools.push_back(std::make_unique<TImageTool>(output));
    tools.back()->StreamRows = streamRows;
    pointers.push_back(tools.back().get());
  }
  const TImageFileHeader file = ReadImageFileHeader(source);
  measured.Estimate = TImageTool::EstimateSharedMemory(
      file.Plan, static_cast<int64_t>(std::filesystem::file_size(source)),
      std::vector<const TImageTool*>(pointers.begin(), pointers.end()));
  start();
  TImageTool shared(tools.front()->Options);
  shared.OpenFromFile(source);
  if (std::all_of(pointers.begin(), pointers.end(), [&](const TImageTool* tool) { return tool->StreamsFrom(shared); }))
    TImageTool::ResizeRowsFrom(shared, pointers);
  else if (shared.Image->HasPendingRows())
    shared.Image->DecodePending();
  for (size_t i = 0; i < tools.size(); ++i) {
    tools[i]->ResizeFrom(shared);
    tools[i]->SaveToFile(target + "-" + std::to_string(i) + std::filesystem::path(target).extension().string());
    tools[i]->FreeImage();
  }
}

// Opens, resizes and saves the file in a child process, whose peak above the resident set it
// started with is the file's; the estimate comes from the same tool. With outputs, those
// outputs of it from one decode (ResizeShared).
TMeasured Measure(const std::string& source, const std::string& target, bool streamRows,
                  const std::vector<TImageOptions>& outputs = {}) {
  int pipe[2];
  if (::pipe(pipe) != 0) return {-1, -1, "pipe"};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    TMeasured measured;
    try {
      int64_t before = 0;
      const auto start = [&] {
        std::ofstream("/proc/self/clear_refs") << "5";  // the high-water mark from here on
        before = StatusKib("VmRSS:");
      };
      if (!outputs.empty()) {
        ResizeShared(source, target, streamRows, outputs, measured, start);
      } else {
        TImageTool tool;
        tool.Options.ResizeFit = ifInside;
        tool.Options.TargetWidth = 640;
        tool.Options.TargetHeight = 480;
        tool.StreamRows = streamRows;
        measured.Estimate = tool.EstimateMemory(source);
        start();
        tool.OpenFromFile(source);
        tool.ResizeImage();
        tool.SaveToFile(target);
        tool.FreeImage();
      }
      measured.Peak = (StatusKib("VmHWM:") - before) * 1024;
    } catch (const std::exception& error) {
      measured.Error = error.what();
    }
    const std::string line = std::to_string(measured.Estimate) + " " + std::to_string(measured.Peak) + " " +
                             measured.Error;
    (void)!::write(pipe[1], line.data(), line.size());
    ::_exit(0);
  }
  ::close(pipe[1]);
  std::string text;
  char buffer[512];
  for (ssize_t got; (got = ::read(pipe[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  TMeasured measured;
  char error[400] = "";
  long long estimate = -1, peak = -1;
  if (std::sscanf(text.c_str(), "%lld %lld %399[^\n]", &estimate, &peak, error) < 2) return {-1, -1, "no result"};
  return {estimate, peak, error};
}

// Photo-like pictures of every kind the codecs plan differently, made by independent encoders.
bool WriteFixtures(const TScratchFolder& dir) {
  const std::string script = R"(set -e
/usr/bin/python3 - <<'PY'
import struct
from PIL import Image, ImageChops
def photo(w, h):
    gradient = Image.linear_gradient('L').resize((w, h))
    noise = Image.effect_noise((w, h), 40)
    return Image.merge('RGB', (gradient, ImageChops.add(gradient.transpose(Image.Transpose.ROTATE_180), noise, 2),
                               noise))
big, small = photo(3200, 2400), photo(2000, 1500)
big.save('baseline.jpg', quality=90)
photo(12000, 16).save('wide.jpg', quality=90)
big.save('progressive.jpg', quality=90, progressive=True)
big.save('plain.png', compress_level=1)
big.save('plain.bmp')
big.save('source.tif')
big.convert('L').save('grey.tif')
big.convert('P').save('palette.gif')
big.save('source.ppm')
small.save('small.png')
# Animations kept frame by frame: four frames of a moving photo.
base = photo(1600, 1200)
frames = [ImageChops.offset(base, i * 50, i * 20) for i in range(4)]
frames[0].save('animated.gif', save_all=True, append_images=frames[1:], duration=100, loop=0)
frames[0].save('animated.webp', save_all=True, append_images=frames[1:], duration=100, loop=0, quality=80)
# An EXIF chunk after the pixels: the picture is decoded whole to be turned.
data = open('plain.png', 'rb').read()
exif = b'II*\0' + struct.pack('<IH', 8, 1) + struct.pack('<HHII', 0x112, 3, 1, 6) + b'\0\0\0\0'
import zlib
chunk = struct.pack('>I', len(exif)) + b'eXIf' + exif + struct.pack('>I', zlib.crc32(b'eXIf' + exif))
open('exif-after-pixels.png', 'wb').write(data[:-12] + chunk + data[-12:])
# Run-length BMP: runs of a few colours, one row of runs after another.
w, h = 3200, 2400
rows = bytearray()
for y in range(h):
    for x in range(0, w, 200):
        rows += bytes([200, (x // 200 + y // 100) % 16])
    rows += b'\0\0'
rows += b'\0\1'
palette = b''.join(bytes([i * 16, 255 - i * 16, (i * 40) % 256, 0]) for i in range(16))
info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 8, 1, len(rows), 2835, 2835, 16, 0)
offset = 14 + len(info) + len(palette)
open('rle.bmp', 'wb').write(b'BM' + struct.pack('<IHHI', offset + len(rows), 0, 0, offset) + info + palette + rows)
PY
tiffcp -s -c lzw -r 2400 source.tif single-strip.tif
tiffcp -s -c zip -r 2400 grey.tif single-strip-grey.tif
tiffcp -c lzw -r 16 source.tif strips.tif
tiffcp -c zip -t -w 256 -l 256 source.tif tiled.tif
cwebp -quiet -q 80 source.ppm -o lossy.webp
cwebp -quiet -lossless -z 0 small.png -o lossless.webp
heif-enc -q 50 small.png -o photo.heic >/dev/null
avifenc -s 10 --min 20 --max 30 small.png photo.avif >/dev/null
cjxl -q 80 -e 3 small.png photo.jxl >/dev/null 2>&1
rm source.tif grey.tif source.ppm small.png
)";
  return std::system(("cd " + ShellQuote(dir.Folder()) + " && sh -c " + ShellQuote(script) + " >/dev/null 2>&1")
                         .c_str()) == 0;
}

TEST(MemoryEstimate, ThePlanEstimatesThePeakOfEveryFormat) {
  TScratchFolder dir;
  ASSERT_TRUE(WriteFixtures(dir)) << "the independent tools could not make the fixtures";
  constexpr int64_t Slack = int64_t{16} << 20;
  std::string table = "| File | rows | estimate MiB | peak MiB | estimate / peak |\n|---|---|---|---|---|\n";
  // The file measured streamed and whole, with the outputs given (none: one of 640x480).
  const auto measure = [&](const char* name, const std::string& label, const std::vector<TImageOptions>& outputs) {
    for (const bool stream : {true, false}) {
      SCOPED_TRACE(std::string(name) + (stream ? " streamed" : " whole") + label);
      const TMeasured m = Measure(dir.File(name), dir.File(std::string(outputs.empty() ? "out-" : "shared-") + name),
                                  stream, outputs);
      ASSERT_EQ(m.Error, "");
      ASSERT_GT(m.Peak, 0);
      EXPECT_LE(m.Estimate, m.Peak * 5 / 2 + Slack);
      EXPECT_GE(m.Estimate, m.Peak / 2 - Slack);
      char row[200];
      std::snprintf(row, sizeof row, "| %s | %s | %.1f | %.1f | %.2f |\n", name, stream ? "streamed" : "whole",
                    m.Estimate / 1048576.0, m.Peak / 1048576.0, static_cast<double>(m.Estimate) / m.Peak);
      table += row;
    }
  };
  for (const char* name :
       {"baseline.jpg", "progressive.jpg", "plain.png", "exif-after-pixels.png", "plain.bmp", "rle.bmp",
        "palette.gif", "single-strip.tif", "single-strip-grey.tif", "strips.tif", "tiled.tif", "lossy.webp",
        "lossless.webp", "photo.heic", "photo.avif", "photo.jxl", "animated.gif", "animated.webp"})
    measure(name, "", {});
  // Three outputs from one decode (640x480, 320x240, 160x120), streamed into all or decoded whole.
  table += "\n| File, three outputs | rows | estimate MiB | peak MiB | estimate / peak |\n|---|---|---|---|---|\n";
  std::vector<TImageOptions> three;
  for (const int width : {640, 320, 160}) {
    TImageOptions& output = three.emplace_back();
    output.ResizeFit = ifInside;
    output.TargetWidth = width;
    output.TargetHeight = width * 3 / 4;
  }
  for (const char* name : {"baseline.jpg", "progressive.jpg", "plain.png", "strips.tif", "lossy.webp"})
    measure(name, ", three outputs", three);
  // Twenty small Lanczos outputs in linear light of a wide strip: the tables of the filter (a
  // weight for each of 6 source pixels per pixel of a row, and their copies for the vector
  // passes) held by every output at once outweigh the rows.
  table += "\n| File, twenty outputs | rows | estimate MiB | peak MiB | estimate / peak |\n|---|---|---|---|---|\n";
  std::vector<TImageOptions> twenty;
  for (int i = 0; i < 20; ++i) {
    TImageOptions& output = twenty.emplace_back();
    output.ResizeFit = ifStretch;
    output.TargetWidth = 400 - 10 * i;
    output.TargetHeight = 1;
    output.ResampleFilter = rfLanczos;
    output.LinearLight = true;
  }
  measure("wide.jpg", ", twenty outputs", twenty);
  std::printf("%s", table.c_str());
}

}  // namespace
}  // namespace vantrel
