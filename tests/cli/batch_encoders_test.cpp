// vantrel-batch's encoder switches and --max-size: each reaches the file written (seen by
// the formats' own tools), the report tells the quality and the encodes, bad values are
// usage errors.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/batch_test_support.h"
#include "codecs/PortableNetworkGraphic.h"
#include "core/core_test_support.h"
#include "support/IndependentDecoder.h"
#include "support/ScratchFolder.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::RunBatch;
using testing::RunCommand;
using testing::ShellQuote;
using testing::TRunResult;
using testing::TScratchFolder;

// Busy enough that quality and size both matter to the encoders.
void WriteSource(const std::string& path, int width, int height) {
  testing::WriteImageFile<TPortableNetworkGraphic>(
      path, testing::MakeImage(width, height, TPixelLayout::Rgb8, [](int x, int y) {
        // Red hops through 0 to 250 from pixel to pixel: 138 at (1,0), 62 at (0,1). Green is a
        // ramp that wraps past 255 through the cast, and blue is a checkerboard of 8-pixel
        // squares. The grain makes the file size depend on the quality, and the coloured edges
        // give the chroma something to lose.
        return std::array<uint8_t, 4>{uint8_t((x * 7919 + y * 104729) % 251), uint8_t(x * 2 + y),
                                      uint8_t((x / 8 + y / 8) % 2 ? 200 : 40), 255};
      }));
}

// Runs the tool once per table row on the same source and compares what an outside program prints
// about the output with the expected text.
TEST(BatchEncoders, EachSwitchReachesTheFileWritten) {
  TScratchFolder dir;
  const std::string source = dir.File("a.png");
  WriteSource(source, 120, 80);
  struct TCase {
    std::vector<std::string> Args;
    // The name inside the out folder; the extension follows from --format.
    std::string Output;
    std::string Probe;  // a shell command, {} standing for the output's path
    // Compared whole with what the command prints, so the grep probes end in a newline and the
    // identify format, which prints none, does not.
    std::string Expect;
  };
  // The interlace field reads JPEG for a progressive file and None for a baseline one. Factors
  // 1x1,1x1,1x1 are 4:4:4; 2x2,1x1,1x1 are 4:2:0.
  const std::string magick = "identify -format '%[interlace] %[jpeg:sampling-factor]' {}";
  // Warnings of tiffinfo are dropped, and grep -o prints from the match on, without the
  // indentation of the line.
  const std::string tiff = "tiffinfo {} 2>/dev/null | grep -o 'Compression Scheme: .*'";
  // The rows mix the two ways of giving a value, after = and as the next argument, and one value
  // is in capitals. The second row names no subsampling, so its 2x2 also pins the default.
  const TCase cases[] = {
      {{"--format", "jpg", "--jpeg-progressive=yes", "--jpeg-subsampling=444"}, "a.jpg", magick, "JPEG 1x1,1x1,1x1"},
      {{"--format", "jpg", "--jpeg-progressive", "no"}, "a.jpg", magick, "None 2x2,1x1,1x1"},
      {{"--format", "tif", "--tiff-compression", "lzw"}, "a.tif", tiff, "Compression Scheme: LZW\n"},
      {{"--format", "tif", "--tiff-compression=DEFLATE"}, "a.tif", tiff, "Compression Scheme: AdobeDeflate\n"},
      {{"--format", "webp", "--webp-lossless"}, "a.webp", "webpinfo {} | grep -o 'Format: Lossless'",
       "Format: Lossless\n"},
      {{"--format", "webp"}, "a.webp", "webpinfo {} | grep -o 'Format: Lossy'", "Format: Lossy\n"},
  };
  for (const TCase& c : cases) {
    std::string name;
    for (const std::string& a : c.Args) name += a + " ";
    // Two rows write a.jpg, two a.tif and two a.webp. Without the removal a row could probe the
    // file the row before it left.
    fs::remove_all(dir.File("out"));
    // Half size turns 120x80 into 60x40, so the pixels have to be encoded anew with the settings
    // under test.
    std::vector<std::string> args = {"--width", "50", "--height", "50", "--percent", "--pattern", "out/%FILE%"};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    args.push_back(source);
    const TRunResult run = RunBatch(dir, args);
    ASSERT_EQ(run.Code, 0) << name << run.Err;
    std::string probe = c.Probe;
    // Replaces the first {} only, so a probe must hold exactly one; with none, find gives npos and
    // replace throws.
    probe.replace(probe.find("{}"), 2, ShellQuote(dir.File("out/" + c.Output)));
    const auto seen = RunCommand(probe);
    // A command that gives no value becomes a text no row expects, so a missing tool shows as a
    // mismatch.
    EXPECT_EQ(seen.value_or("(failed)"), c.Expect) << name;
  }
}

TEST(BatchEncoders, PngSmallOfAGreyPictureIsGreyWithTheSamePixels) {
  TScratchFolder dir;
  const std::string source = dir.File("g.png");
  testing::WriteImageFile<TPortableNetworkGraphic>(source, testing::MakeImage(50, 40, TPixelLayout::Rgb8, [](int x, int y) {
                                                     // Three equal channels, so the picture is grey
                                                     // though stored as RGB. The value wraps: at (49,39)
                                                     // it is 284, kept as 28.
                                                     const auto v = uint8_t(x * 5 + y);
                                                     return std::array<uint8_t, 4>{v, v, v, 255};
                                                   }));
  // A resize (unchanged pixels are copied as they are), fast and small.
  const auto run = [&](const std::string& compression) {
    // The compression's name is also the output folder, which keeps the two results apart as
    // fast/g.png and small/g.png.
    return RunBatch(dir, {"--width", "25", "--height", "20", "--png-compression=" + compression, "--pattern",
                          compression + "/%FILE%", source});
  };
  ASSERT_EQ(run("fast").Code, 0);
  ASSERT_EQ(run("small").Code, 0);
  const auto fast = testing::DecodeWithQt(dir.File("fast/g.png")), small = testing::DecodeWithQt(dir.File("small/g.png"));
  ASSERT_TRUE(fast && small);
  // Both are decoded to RGBA, so a grey file and an RGB file compare equal when their pixels do.
  EXPECT_EQ(small->Rgba, fast->Rgba);
  // The colour type is at offset 25: 8 bytes of signature, 4 of chunk length, 4 of chunk type, 4
  // each of width and height, 1 of bit depth.
  EXPECT_EQ(testing::FileBytes(dir.File("fast/g.png"))[25], 2) << "colour type RGB";
  EXPECT_EQ(testing::FileBytes(dir.File("small/g.png"))[25], 0) << "colour type grey";
}

// Two pictures share one limit: one that fits at once and one that cannot without being shrunk.
// The limit 1.5K is 1.5 * 1024 = 1536 bytes, and 100 percent asks for no resize, so a smaller
// output is the limit's doing.
TEST(BatchEncoders, MaxSizeKeepsEveryOutputWithinItAndTheReportTellsHow) {
  TScratchFolder dir;
  WriteSource(dir.File("big.png"), 400, 300);
  WriteSource(dir.File("small.png"), 24, 16);
  const TRunResult run = RunBatch(dir, {"--width", "100", "--height", "100", "--percent", "--format", "jpg",
                                        "--max-size", "1.5K", "--report", "-", "--jobs", "1", dir.File("big.png"),
                                        dir.File("small.png")});
  ASSERT_EQ(run.Code, 0) << run.Err;
  // The file records by source path; the summary line has another type and is left out.
  std::map<std::string, nlohmann::json> files;
  std::istringstream lines(run.Out);
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json record = nlohmann::json::parse(line);
    if (record["type"] == "file") files[record["source"].get<std::string>()] = record;
  }
  ASSERT_EQ(files.size(), 2u) << run.Out;
  for (const auto& [source, record] : files) {
    EXPECT_EQ(record["result"], "processed") << source;
    EXPECT_LE(fs::file_size(record["target"].get<std::string>()), 1536u) << source;
    EXPECT_EQ(record["output_bytes"], fs::file_size(record["target"].get<std::string>())) << source;
    // Asserted before the get below, which throws when the field is null.
    ASSERT_TRUE(record["quality"].is_number()) << record.dump();
    EXPECT_GE(record["quality"].get<int>(), 1);
    ASSERT_TRUE(record["tries"].is_number()) << record.dump();
    EXPECT_GE(record["tries"].get<int>(), 1);
  }
  // The keys must be the paths as given on the command line; operator[] would add a null record
  // for a path the report spells otherwise.
  const nlohmann::json& big = files[dir.File("big.png")];
  const nlohmann::json& small = files[dir.File("small.png")];
  // The small picture fits at the chosen level in one encode; the big one needs a search,
  // and a smaller size, which the report and a note tell.
  EXPECT_EQ(small["quality"], 100);
  EXPECT_EQ(small["tries"], 1);
  EXPECT_GT(big["tries"].get<int>(), 2);
  EXPECT_LT(big["output_width"].get<int>(), 400);
  // The reported width is checked against the decoded file, so the report cannot just repeat a
  // plan.
  const auto seen = testing::DecodeWithQt(big["target"].get<std::string>());
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->Width, big["output_width"].get<int>());
  ASSERT_EQ(big["notes"].size(), 1u) << big.dump();
  // rfind from position 0 can match only at the start, so this tests the prefix and leaves the
  // size that follows open.
  EXPECT_EQ(big["notes"][0].get<std::string>().rfind("Made smaller, to ", 0), 0u) << big.dump();
  EXPECT_NE(run.Err.find("Made smaller, to "), std::string::npos) << run.Err;
}

TEST(BatchEncoders, BadValuesAreUsageErrors) {
  TScratchFolder dir;
  WriteSource(dir.File("a.png"), 8, 8);
  const std::string file = dir.File("a.png");
  // A switch with named choices lists them in its message. In the last row --max-size has no value
  // of its own, so it takes the next argument, the picture's path, and the message quotes that
  // path.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--jpeg-progressive=maybe", file}, "invalid value 'maybe' for --jpeg-progressive (expected source, yes or no)"},
      {{"--jpeg-subsampling", "422", file}, "invalid value '422' for --jpeg-subsampling (expected 420 or 444)"},
      {{"--png-compression=best", file}, "invalid value 'best' for --png-compression (expected fast or small)"},
      {{"--tiff-compression=jpeg", file}, "invalid value 'jpeg' for --tiff-compression (expected none, lzw or deflate)"},
      {{"--webp-lossless=sometimes", file}, "invalid value 'sometimes' for --webp-lossless"},
      {{"--max-size", "big", file}, "invalid value 'big' for --max-size"},
      {{"--max-size=-5K", file}, "invalid value '-5K' for --max-size"},
      {{"--max-size=3G", file}, "invalid value '3G' for --max-size"},
      {{"--max-size", file}, "invalid value '" + file + "' for --max-size"},
  };
  for (const auto& [args, message] : cases) {
    const TRunResult run = RunBatch(dir, args);
    // Code 2 is a usage error, as opposed to the 1 of a run in which files fail.
    EXPECT_EQ(run.Code, 2) << message;
    EXPECT_NE(run.Err.find("vantrel-batch: " + message), std::string::npos) << run.Err;
  }
}

TEST(BatchEncoders, SavedSettingsKeepTheChoices) {
  TScratchFolder dir;
  // No picture is named: saving the settings is enough for a run that ends with 0.
  const TRunResult run =
      RunBatch(dir, {"--jpeg-progressive=no", "--jpeg-subsampling=444", "--png-compression=small",
                     "--tiff-compression=deflate", "--webp-lossless", "--max-size=1.5M", "--save-settings",
                     dir.File("s.ini")});
  ASSERT_EQ(run.Code, 0) << run.Err;
  const std::string ini = testing::ReadAll(dir.File("s.ini"));
  // Choices are stored as numbers that match their place in the error messages, counted from 0: no
  // is 2 in source, yes, no. 1.5M becomes 1.5 * 1024 * 1024 = 1572864. The line end in each search
  // text keeps =1 from matching =15.
  for (const char* line : {"JpegProgressive=2\r\n", "JpegSubsampling=1\r\n", "PngCompression=1\r\n",
                           "TiffCompression=2\r\n", "WebPLossless=1\r\n", "MaxFileSize=1572864\r\n"})
    EXPECT_NE(ini.find(line), std::string::npos) << line << ini;
  // A settings file's value outside the choices reads as the default.
  testing::WriteText(dir.File("odd.ini"), "[General]\r\nTiffCompression=9\r\nMaxFileSize=-4\r\n");
  // Loading the odd file and saving at once shows what the tool made of its values.
  const TRunResult odd = RunBatch(dir, {"--settings", dir.File("odd.ini"), "--save-settings", dir.File("back.ini")});
  ASSERT_EQ(odd.Code, 0) << odd.Err;
  const std::string back = testing::ReadAll(dir.File("back.ini"));
  EXPECT_NE(back.find("TiffCompression=0\r\n"), std::string::npos) << back;
  EXPECT_NE(back.find("MaxFileSize=0\r\n"), std::string::npos) << back;
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// JPEG XL through vantrel-batch: an unchanged JPEG is transcoded (djxl gives the JPEG back
// byte for byte), a resized one is encoded from its pixels; a folder scan finds .jxl files.
TEST(BatchEncoders, JpegXlTranscodesUnchangedJpegsAndEncodesTheRest) {
  TScratchFolder dir;
  WriteSource(dir.File("src.png"), 120, 80);
  // The JPEG to transcode is made by the tool itself from the PNG, at full size.
  ASSERT_EQ(RunBatch(dir, {"--width", "100", "--height", "100", "--percent", "--format", "jpg", "--pattern",
                           "jpeg/%FILE%", dir.File("src.png")})
                .Code,
            0);
  const std::string jpeg = dir.File("jpeg/src.jpg");
  const TRunResult same = RunBatch(dir, {"--width", "100", "--height", "100", "--percent", "--format", "jxl",
                                         "--pattern", dir.File("same/%FILE%"), jpeg});
  ASSERT_EQ(same.Code, 0) << same.Err;
  ASSERT_TRUE(RunCommand("djxl " + ShellQuote(dir.File("same/src.jxl")) + " " + ShellQuote(dir.File("back.jpg")) +
                         " >/dev/null 2>&1"));
  // Equal bytes need the JPEG's own data inside the .jxl; pixels encoded again could not give the
  // same file back.
  EXPECT_EQ(testing::FileBytes(dir.File("back.jpg")), testing::FileBytes(jpeg));

  const TRunResult half = RunBatch(dir, {"--width", "50", "--height", "50", "--percent", "--format", "jxl",
                                         "--pattern", dir.File("half/%FILE%"), jpeg});
  ASSERT_EQ(half.Code, 0) << half.Err;
  const auto info = RunCommand("jxlinfo " + ShellQuote(dir.File("half/src.jxl")) + " 2>/dev/null");
  ASSERT_TRUE(info);
  // Half of 120x80. The next check finds no reconstruction data, which shows that the resized
  // picture was not stored as a transcoded JPEG.
  EXPECT_NE(info->find("60x40"), std::string::npos) << *info;
  EXPECT_EQ(info->find("JPEG bitstream reconstruction"), std::string::npos) << *info;

  // The scan of a folder takes the .jxl files, which are read and written again.
  const TRunResult scan = RunBatch(dir, {"--width", "30", "--height", "30", "--format", "png", "--pattern",
                                         dir.File("png/%FILE%"), dir.File("half")});
  ASSERT_EQ(scan.Code, 0) << scan.Err;
  const auto png = testing::DecodeWithQt(dir.File("png/src.png"));
  ASSERT_TRUE(png);
  // The 60x40 picture is fitted into 30x30 with its proportions kept, so the width is the side
  // that reaches 30.
  EXPECT_EQ(png->Width, 30);
}

}  // namespace
}  // namespace vantrel
