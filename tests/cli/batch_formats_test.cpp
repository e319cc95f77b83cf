// vantrel-batch with the WebP, AVIF and HEIF formats: folder scans, --format, "original",
// and broken files, checked with the formats' reference decoders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/batch_test_support.h"
#include "codecs/AvifImage.h"
#include "codecs/HeifImage.h"
#include "codecs/PortableNetworkGraphic.h"
#include "codecs/WebPImage.h"
#include "core/core_test_support.h"
#include "support/IndependentDecoder.h"
#include "support/ScratchFolder.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::FileBytes;
using testing::RunBatchMerged;
using testing::TRunResult;
using testing::TScratchFolder;

// The left half is opaque and the right half fully transparent: at width 40, columns 0 to 19 have
// alpha 255 and columns 20 to 39 have alpha 0. Decoded looks for exactly such zero alpha bytes, so
// a codec that drops the alpha channel is noticed. Red rises with x and green falls with y, both
// staying within a byte.
TRasterImage Picture(int width, int height) {
  return testing::MakeImage(width, height, TPixelLayout::Rgba8, [&](int x, int y) {
    return std::array<uint8_t, 4>{uint8_t(40 + x * 150 / width), uint8_t(200 - y * 150 / height), 120,
                                  uint8_t(x < width / 2 ? 255 : 0)};
  });
}

// The size and alpha of a file as the format's own tool decodes it.
struct TSeen {
  // A size of 0 by 0 stands for a file that could not be decoded, so the size checks of the tests
  // fail on it without a separate flag.
  int Width = 0, Height = 0;
  bool Transparent = false;
};

// Picks the decoder from the file's bytes and not from its name, so a file with the wrong content
// for its extension is still read as what it is.
TSeen Decoded(const std::string& path) {
  const std::vector<uint8_t> bytes = FileBytes(path);
  std::optional<testing::TDecodedImage> image;
  // A WebP file carries its form type at offset 8, behind "RIFF" and a four-byte size. The length
  // test comes first because the iterators would otherwise run past the end of a short file.
  // Whatever is not WebP goes to the HEIF tool, which also reads AVIF here.
  if (bytes.size() >= 12 && std::string(bytes.begin() + 8, bytes.begin() + 12) == "WEBP")
    image = testing::DecodeWithDwebp(path);
  else
    image = testing::DecodeWithHeifConvert(path);
  if (!image) return {};
  TSeen seen{image->Width, image->Height, false};
  // Alpha is the fourth byte of each RGBA pixel, hence the start at 3 and the step of 4. One pixel
  // with alpha 0 is enough; a partly transparent pixel does not count.
  for (size_t i = 3; i < image->Rgba.size(); i += 4) seen.Transparent |= image->Rgba[i] == 0;
  return seen;
}

// "webp", "avif", "heic" (by the major brand) or "" for what the file's first bytes show.
std::string Kind(const std::string& path) {
  const std::vector<uint8_t> bytes = FileBytes(path);
  // Both signatures lie within the first 12 bytes, so this one test covers the slices below.
  if (bytes.size() < 12) return "";
  if (std::string(bytes.begin(), bytes.begin() + 4) == "RIFF") return "webp";
  // These files start with a box: a four-byte size, the type "ftyp", then the four-character major
  // brand, which is returned as it stands. The tests therefore compare it with "avif" or "heic"
  // directly.
  if (std::string(bytes.begin() + 4, bytes.begin() + 8) == "ftyp")
    return std::string(bytes.begin() + 8, bytes.begin() + 12);
  return "";
}

TEST(BatchFormats, FoldersScanTheNewExtensionsAndOriginalKeepsEachFormat) {
  TScratchFolder dir;
  fs::create_directories(dir.Path() / "in");
  testing::WriteImageFile<TWebPImage>(dir.File("in/a.webp"), Picture(40, 20));
  // The upper-case extension must be recognized by the scan and also survive in the output name,
  // which the table below spells b.AVIF.
  testing::WriteImageFile<TAvifImage>(dir.File("in/b.AVIF"), Picture(40, 20));
  testing::WriteImageFile<THeifImage>(dir.File("in/c.heic"), Picture(40, 20));
  testing::WriteImageFile<THeifImage>(dir.File("in/d.hif"), Picture(40, 20));
  // The extension resembles a known one, but the scan must pass over it. Were the file picked up,
  // its text would not decode, and the exit code and the count of four would no longer hold.
  testing::WriteText(dir.File("in/e.heics"), "not an image of ours");
  // The box is square but the pictures are 40 by 20, so with the proportions kept the outputs are
  // 20 by 10.
  const TRunResult run = RunBatchMerged(dir, {"--width", "20", "--height", "20", dir.File("in")});
  ASSERT_EQ(run.Code, 0) << run.Out;
  EXPECT_NE(run.Out.find("4 file(s) processed."), std::string::npos) << run.Out;
  const struct {
    const char* Output;
    const char* Kind;
  } outputs[] = {{"in/Resized/a.webp", "webp"},
                 {"in/Resized/b.AVIF", "avif"},
                 {"in/Resized/c.heic", "heic"},
                 {"in/Resized/d.hif", "heic"}};
  for (const auto& o : outputs) {
    SCOPED_TRACE(o.Output);
    // The written bytes are checked as well as the name, since a right extension alone would not
    // prove that the format was kept. Both .heic and .hif hold the brand "heic".
    EXPECT_EQ(Kind(dir.File(o.Output)), o.Kind);
    const TSeen seen = Decoded(dir.File(o.Output));
    EXPECT_EQ(seen.Width, 20);
    EXPECT_EQ(seen.Height, 10);
    EXPECT_TRUE(seen.Transparent) << "alpha kept";
  }
}

TEST(BatchFormats, FormatOptionWritesEachNewFormat) {
  TScratchFolder dir;
  testing::WriteImageFile<TPortableNetworkGraphic>(dir.File("photo.png"), Picture(30, 30));
  const struct {
    const char* Option;
    const char* Output;
    const char* Kind;
  } cases[] = {{"webp", "photo.webp", "webp"},
               {"avif", "photo.avif", "avif"},
               {"heic", "photo.heic", "heic"},
               {"HEIF", "photo.heic", "heic"},
               {"hif", "photo.heic", "heic"}};
  // The cases share one source, and the last three write to the same out/photo.heic, which is why
  // the command line has --overwrite. The option is matched without regard to case, and the
  // extension comes from the format, not from the spelling given: "HEIF" and "hif" both end in
  // .heic.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Option);
    const TRunResult run = RunBatchMerged(dir, {"--width", "15", "--height", "15", "--format", c.Option, "--overwrite",
                                                "--pattern", "out/%FILE%", dir.File("photo.png")});
    ASSERT_EQ(run.Code, 0) << run.Out;
    EXPECT_EQ(Kind(dir.File(std::string("out/") + c.Output)), c.Kind);
    const TSeen seen = Decoded(dir.File(std::string("out/") + c.Output));
    EXPECT_EQ(seen.Width, 15);
    EXPECT_EQ(seen.Height, 15);
  }
}

// A stored OutputFormat of 6, 7 or 8 names the new formats; the five keep their numbers.
TEST(BatchFormats, StoredOutputFormatsSelectTheirFormat) {
  // The format and the target pattern come from the settings file alone here; the command line
  // names neither.
  TScratchFolder dir;
  testing::WriteImageFile<TPortableNetworkGraphic>(dir.File("photo.png"), Picture(12, 12));
  const struct {
    int Stored;
    const char* Output;
    const char* Kind;
  } cases[] = {{6, "photo.webp", "webp"}, {7, "photo.avif", "avif"}, {8, "photo.heic", "heic"}, {3, "photo.png", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Stored);
    const std::string settings = dir.File("Settings" + std::to_string(c.Stored) + ".ini");
    testing::WriteText(settings,
                       "[General]\r\nOutputFormat=" + std::to_string(c.Stored) + "\r\nTargetPattern=out/%FILE%\r\n");
    const TRunResult run = RunBatchMerged(dir, {"--settings", settings, "--overwrite", dir.File("photo.png")});
    ASSERT_EQ(run.Code, 0) << run.Out;
    // This check carries the PNG case: Kind returns "" for a PNG as it would for an unknown or
    // very short file, so the name of the output is what shows that 3 still selects PNG.
    ASSERT_TRUE(fs::exists(dir.File(std::string("out/") + c.Output))) << run.Out;
    EXPECT_EQ(Kind(dir.File(std::string("out/") + c.Output)), c.Kind);
  }
}

// A broken file fails alone, on a line that names it, and the run goes on.
TEST(BatchFormats, TruncatedAndCorruptFilesFailNamingTheFile) {
  TScratchFolder dir;
  fs::create_directories(dir.Path() / "in");
  // The good files lie outside "in", so the scan of that folder does not count them.
  testing::WriteImageFile<TWebPImage>(dir.File("good.webp"), Picture(16, 16));
  testing::WriteImageFile<THeifImage>(dir.File("good.heic"), Picture(16, 16));
  testing::WriteImageFile<TAvifImage>(dir.File("good.avif"), Picture(16, 16));
  std::vector<std::string> broken;
  for (const char* name : {"good.webp", "good.heic", "good.avif"}) {
    // The truncated file is written from these bytes before the loop below changes them in place,
    // so the order matters. The corrupt file keeps the full length and its first 40 bytes; from
    // there on each byte is its index times 13, cut to 8 bits, so byte 40 becomes 520 - 512 = 8.
    std::vector<uint8_t> bytes = FileBytes(dir.File(name));
    const std::string truncated = dir.File(std::string("in/truncated-") + name);
    testing::WriteText(truncated, std::string(bytes.begin(), bytes.begin() + bytes.size() / 2));
    broken.push_back(truncated);
    // The header kept, everything after it overwritten.
    for (size_t i = 40; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13);
    const std::string corrupt = dir.File(std::string("in/corrupt-") + name);
    testing::WriteText(corrupt, std::string(bytes.begin(), bytes.end()));
    broken.push_back(corrupt);
  }
  // By name this file sorts behind corrupt- and truncated-, so in a scan ordered by name it is
  // reached after the six failures.
  fs::copy_file(dir.File("good.webp"), dir.File("in/zz-good.webp"));
  const TRunResult run = RunBatchMerged(dir, {"--width", "8", "--height", "8", dir.File("in")});
  // One failed file is enough for exit code 1, even though another one was processed.
  EXPECT_EQ(run.Code, 1) << run.Out;
  for (const std::string& file : broken) EXPECT_NE(run.Out.find("failed: " + file), std::string::npos) << file;
  EXPECT_NE(run.Out.find("1 file(s) processed."), std::string::npos) << run.Out;
  EXPECT_TRUE(fs::exists(dir.File("in/Resized/zz-good.webp")));
}

}  // namespace
}  // namespace vantrel
