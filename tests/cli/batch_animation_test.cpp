// vantrel-batch with animations: --keep-animation and the report's frames and notes, the
// dry run's plan of the frames, and files declaring thousands of large frames refused at
// once by jobs at the same time under a memory limit.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/batch_test_support.h"
#include "codecs/gif_file_builder.h"
#include "support/IndependentDecoder.h"
#include "support/ScratchFolder.h"

namespace vantrel {
namespace {

using testing::RunBatch;
using testing::RunCommand;
using testing::ShellQuote;
using testing::TGifFileBuilder;
using testing::TGifTestFrame;
using testing::TRunResult;
using testing::TScratchFolder;

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

TGifTestFrame Solid(int width, int height, uint8_t index) {
  TGifTestFrame frame;
  frame.Width = width;
  frame.Height = height;
  frame.MinCodeSize = 2;
  frame.Indices.assign(static_cast<size_t>(width) * height, index);
  return frame;
}

// frames frames of one pixel each on a screen of side x side.
std::vector<uint8_t> GifOfFrames(int side, int frames) {
  TGifFileBuilder gif;
  gif.Header(side, side, {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}}).Loop(0);
  for (int i = 0; i < frames; ++i) gif.Frame(Solid(side > 1 ? 1 : side, 1, static_cast<uint8_t>(1 + i % 3)));
  gif.Trailer();
  return gif.Result();
}

// An animated WebP of frames frames of one lossless pixel each on a canvas of side x side.
std::vector<uint8_t> WebPOfFrames(int side, int frames) {
  // A 1x1 lossless picture (cwebp -lossless), its VP8L chunk with the pad byte.
  static const uint8_t Pixel[] = {'V', 'P', '8', 'L', 15, 0, 0, 0, 0x2f, 0x00, 0x00, 0x00, 0x00, 0x07,
                                  0x10, 0xfd, 0x8f, 0xfe, 0x07, 0x22, 0xa2, 0xff, 0x01, 0x00};
  std::vector<uint8_t> body = {'W', 'E', 'B', 'P'};
  const auto put = [&](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) body.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  const auto chunk = [&](const char* type, uint32_t size) {
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<uint8_t>(type[i]));
    put(size, 4);
  };
  chunk("VP8X", 10), put(0x02, 4), put(side - 1, 3), put(side - 1, 3);
  chunk("ANIM", 6), put(0, 4), put(0, 2);
  for (int i = 0; i < frames; ++i) {
    chunk("ANMF", 16 + sizeof Pixel);
    put(0, 3), put(0, 3), put(0, 3), put(0, 3), put(40, 3), body.push_back(0);
    body.insert(body.end(), std::begin(Pixel), std::end(Pixel));
  }
  std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
  for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(body.size() >> (8 * i)));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

std::map<std::string, nlohmann::json> FileRecords(const std::string& report) {
  std::map<std::string, nlohmann::json> files;
  std::istringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json record = nlohmann::json::parse(line);
    if (record["type"] == "file") files[record["target"].is_string() ? record["target"].get<std::string>() : ""] = record;
  }
  return files;
}

// Three frames of 12x8 into GIF and PNG, with and without the option: the frames written,
// the report's frames and source_frames, the note of a still, and the dry run's plan.
TEST(BatchAnimation, KeepAnimationAndTheReport) {
  TScratchFolder dir;
  TGifFileBuilder gif;
  gif.Header(12, 8, {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}}).Loop(0);
  for (int i = 0; i < 3; ++i) gif.Control(std::nullopt, 10 * (i + 1)).Frame(Solid(12, 8, static_cast<uint8_t>(i + 1)));
  gif.Trailer();
  WriteBytes(dir.File("anim.gif"), gif.Result());
  const struct {
    const char* Name;
    std::vector<std::string> Options;
    int Frames;
  } cases[] = {
      {"kept.gif", {"--format", "gif"}, 3},
      {"kept.webp", {"--format", "webp", "--keep-animation=yes"}, 3},
      {"off.gif", {"--format", "gif", "--keep-animation=no"}, 1},
      {"still.png", {"--format", "png"}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const bool dry : {true, false}) {
      std::vector<std::string> arguments = {"--width", "6", "--height", "4", "--overwrite", "--report", "-",
                                            "--pattern", dir.File(c.Name)};
      arguments.insert(arguments.end(), c.Options.begin(), c.Options.end());
      if (dry) arguments.push_back("--dry-run");
      arguments.push_back(dir.File("anim.gif"));
      const TRunResult run = RunBatch(dir, arguments);
      ASSERT_EQ(run.Code, 0) << run.Err;
      const auto records = FileRecords(run.Out);
      ASSERT_EQ(records.size(), 1u) << run.Out;
      const nlohmann::json& record = records.begin()->second;
      EXPECT_EQ(record["frames"], c.Frames) << record.dump();
      EXPECT_EQ(record["source_frames"], 3) << record.dump();
      if (dry) continue;
      const nlohmann::json notes = c.Frames == 1 ? nlohmann::json({"first of 3 frames"}) : nlohmann::json::array();
      EXPECT_EQ(record["notes"], notes) << record.dump();
      const auto described = RunCommand("/usr/bin/python3 " + ShellQuote(std::string(VANTREL_FIXTURES_DIR) +
                                                                          "/../tools/animation_frames.py") +
                                        " describe " + ShellQuote(dir.File(c.Name)));
      ASSERT_TRUE(described);
      const nlohmann::json info = nlohmann::json::parse(*described);
      EXPECT_EQ(info["frames"], c.Frames) << *described;
      EXPECT_EQ(info["size"], nlohmann::json({6, 4}));
      if (c.Frames == 3) { EXPECT_EQ(info["durations"], nlohmann::json({100, 200, 300})); }
    }
  }
}

// A file of several pictures that no animation keeps (a TIFF of three pages, an animated PNG)
// is written as its first picture, and says so.
TEST(BatchAnimation, PicturesOfOtherFormatsWrittenAsTheFirst) {
  TScratchFolder dir;
  const std::string script = "from PIL import Image\n"
                             "pages = [Image.new('RGB', (12, 8), c) for c in ('red', 'green', 'blue')]\n"
                             "pages[0].save('pages.tif', save_all=True, append_images=pages[1:])\n"
                             "pages[0].save('frames.png', save_all=True, append_images=pages[1:], duration=100)\n";
  std::ofstream(dir.File("make.py")) << script;
  ASSERT_EQ(std::system(("cd " + ShellQuote(dir.Folder()) + " && /usr/bin/python3 make.py").c_str()), 0);
  for (const char* name : {"pages.tif", "frames.png"}) {
    SCOPED_TRACE(name);
    const TRunResult run = RunBatch(dir, {"--width", "6", "--height", "4", "--format", "gif", "--overwrite", "--report",
                                          "-", "--pattern", dir.File("out/%FILE%"), dir.File(name)});
    ASSERT_EQ(run.Code, 0) << run.Err;
    const auto records = FileRecords(run.Out);
    ASSERT_EQ(records.size(), 1u) << run.Out;
    const nlohmann::json& record = records.begin()->second;
    EXPECT_EQ(record["source_frames"], 3) << record.dump();
    EXPECT_EQ(record["frames"], 1) << record.dump();
    EXPECT_EQ(record["notes"], nlohmann::json({"first of 3 frames"})) << record.dump();
  }
}

// Four GIFs and four WebPs of a few kilobytes each declaring 3000 frames of a 2000x2000
// screen (12 billion pixels to compose) are refused before a frame is decoded, four jobs at
// once under a 600 MiB address-space limit, each with the limit in its message; as stills,
// they are their first frame.
TEST(BatchAnimation, ThousandsOfLargeFramesAreRefusedAtOnce) {
  TScratchFolder dir;
  std::vector<std::string> files;
  for (int i = 0; i < 4; ++i) {
    files.push_back(dir.File("bomb" + std::to_string(i) + ".gif"));
    WriteBytes(files.back(), GifOfFrames(2000, 3000));
    files.push_back(dir.File("bomb" + std::to_string(i) + ".webp"));
    WriteBytes(files.back(), WebPOfFrames(2000, 3000));
  }
  const auto run = [&](const std::string& format, const std::string& keep) {
    std::string command = "ulimit -v " + std::to_string(600 * 1024) + " && MALLOC_ARENA_MAX=1 exec " +
                          ShellQuote(VANTREL_BIN_DIR "/vantrel-batch") + " -j 4 --width 100 --height 100 --format " +
                          format + " --keep-animation=" + keep + " --overwrite --pattern " +
                          ShellQuote(dir.File("out/%FILE%." + format));
    for (const std::string& file : files) command += " " + ShellQuote(file);
    const std::string log = dir.File(".log");
    const int status = std::system(("sh -c " + ShellQuote(command) + " </dev/null >" + ShellQuote(log) + " 2>&1").c_str());
    std::ifstream in(log);
    return std::make_pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1,
                          std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  };
  const auto [code, output] = run("gif", "yes");
  EXPECT_NE(code, 0);
  size_t refused = 0;
  for (size_t at = 0; (at = output.find("3000 frames of 2000x2000", at)) != std::string::npos; ++at) ++refused;
  EXPECT_EQ(refused, files.size()) << output;
  EXPECT_EQ(output.find("memory"), std::string::npos) << output;

  const auto [stillCode, stillOutput] = run("png", "yes");
  EXPECT_EQ(stillCode, 0) << stillOutput;
}

}  // namespace
}  // namespace vantrel
