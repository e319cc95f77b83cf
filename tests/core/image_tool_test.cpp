/*
 * Checks the image tool through its public steps, from single channel blends and placements up to
 * whole load, resize and save runs on real files. The file tests write a source into a scratch
 * folder, set the options, run the three steps in that order and then judge the output with an
 * independent decoder, by raw bytes or by the folder's contents. Small generators supply the
 * pixels, and a parser for JPEG quantisation tables shows which quality reached the encoder.
 * Failure cases compare exact messages and then check what the tool or the folder still holds.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "codecs/Bitmap.h"
#include "codecs/JpegImage.h"
#include "codecs/PortableNetworkGraphic.h"
#include "core/ImageError.h"
#include "core/ImageFit.h"
#include "core/ImageFormats.h"
#include "core/ImageTool.h"
#include "core/core_test_support.h"
#include "platform/Exception.h"
#include "support/IndependentDecoder.h"

namespace vantrel {
namespace {

using testing::DecodeWithQt;
using testing::FileBytes;
using testing::MakeImage;
using testing::TScratchFolder;
using testing::WriteImageFile;

// A TColor keeps red in its low byte (0x00332211 gives red 0x1111 below); white reads the same in
// either order.
constexpr TColor White = 0xFFFFFF;
using Rgba = std::array<uint8_t, 4>;

// 16 x 16: columns 0..5 transparent blue, 6..9 half-transparent green, 10..15 opaque red.
TRasterImage TransparentEdgeImage() {
  // The transparent columns carry blue and the half-transparent ones green, so a resampler or
  // blend that let hidden colour leak would show it in the neighbouring pixels.
  return MakeImage(16, 16, TPixelLayout::Rgba8, [](int x, int) -> Rgba {
    if (x < 6) return {0, 0, 255, 0};
    if (x < 10) return {0, 255, 0, 128};
    return {255, 0, 0, 255};
  });
}

// No channel wraps at the sizes used here: at 32 x 24 the largest values are 31 * 7 = 217 and (31
// + 23) * 3 = 162. Alpha is 255 throughout, so even the Rgba8 variant is fully opaque.
TRasterImage Gradient(int width, int height, TPixelLayout layout) {
  return MakeImage(width, height, layout, [](int x, int y) -> Rgba {
    return {static_cast<uint8_t>(x * 7), static_cast<uint8_t>(y), static_cast<uint8_t>((x + y) * 3), 255};
  });
}

// Reduces the 16-bit channels to bytes. The expected values below fit keeping the high byte: 61987
// / 256 = 242.1 gives 242, where dividing by 257 would give 241.
Rgba PixelOf(const TRasterImage& image, int x, int y) {
  const TFPColor c = image.GetColor(x, y);
  return {ChannelToByte(c.Red), ChannelToByte(c.Green), ChannelToByte(c.Blue), ChannelToByte(c.Alpha)};
}

Rgba DecodedPixel(const testing::TDecodedImage& image, int x, int y) {
  const uint8_t* p = image.Pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

// The quantisation tables of a JPEG file by table number, in the file's (zigzag) order.
std::map<int, std::vector<int>> QuantisationTables(const std::vector<uint8_t>& jpeg) {
  std::map<int, std::vector<int>> tables;
  // Skips the two-byte start-of-image marker. The walk ends at the start of scan (0xDA), because
  // entropy-coded data follows it and no longer has the marker and length structure.
  size_t i = 2;
  while (i + 4 <= jpeg.size() && jpeg[i] == 0xFF && jpeg[i + 1] != 0xDA) {
    // The length is big-endian and counts its own two bytes but not the marker's two, so a segment
    // ends at i + 2 + length.
    const size_t length = jpeg[i + 2] << 8 | jpeg[i + 3];
    // One segment may hold several tables, each an id byte followed by 64 one-byte values. A
    // length of 67 holds one table and 132 holds two, at i + 4 and i + 69. The low four bits of
    // the id byte are the table number; the 65-byte step relies on 8-bit entries, which baseline
    // files have.
    if (jpeg[i + 1] == 0xDB)
      for (size_t p = i + 4; p + 65 <= i + 2 + length; p += 65)
        tables[jpeg[p] & 0x0F] = std::vector<int>(jpeg.begin() + p + 1, jpeg.begin() + p + 65);
    i += 2 + length;
  }
  return tables;
}

// The baseline tables that libjpeg derives from the standard ones at a quality.
std::map<int, std::vector<int>> StandardTables(int quality) {
  // Both base tables are written row by row, while the file stores them in zigzag order, so they
  // are read through the index table below.
  static const int luminance[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
  static const int chrominance[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                      24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                      99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                      99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
  // Entry k is the row-by-row position of the k-th value in the file: k = 2 gives 8, the first
  // column of the second row, where the luminance table has 12.
  static const int zigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
                                 41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
                                 30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
  // A percentage applied to the base tables: quality 1 gives 5000, 50 gives 100 (the tables
  // unchanged), 70 gives 60 and 100 gives 0. The quality must be at least 1, since it is a divisor
  // here.
  const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
  std::map<int, std::vector<int>> tables;
  for (int k = 0; k < 64; ++k) {
    // Rounds to nearest and keeps each value within one byte and above zero. For the first
    // luminance entry, 16, quality 70 gives (960 + 50) / 100 = 10, quality 100 gives 0 and is
    // raised to 1, and quality 1 gives 800 and is cut to 255.
    tables[0].push_back(std::clamp((luminance[zigzag[k]] * scale + 50) / 100, 1, 255));
    tables[1].push_back(std::clamp((chrominance[zigzag[k]] * scale + 50) / 100, 1, 255));
  }
  return tables;
}

// Runs the action and returns the message of an E or of a class derived from it. An exception of
// another type passes through and fails the test, so the template argument also checks the error's
// class. An action that throws nothing yields a text that no expected message equals.
template <typename E>
std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const E& error) {
    return error.what();
  }
  return "(no error)";
}

TEST(ImageTool, DefaultsOnCreation) {
  const TImageTool tool;
  EXPECT_EQ(tool.Counter, 0);
  EXPECT_EQ(tool.Image, nullptr);
  EXPECT_EQ(tool.SourceFormat, 0);
  // The options a new Settings.ini starts with.
  EXPECT_EQ(tool.Options.TargetWidth, 100);
  EXPECT_EQ(tool.Options.TargetHeight, 100);
  // The tests that use the fixture's Tool rely on several of these defaults, such as no output
  // format, quality level 10 and no percentage, because it sets only the fit, the size and the
  // background.
  EXPECT_EQ(tool.Options.ResizeFit, ifInside);
  EXPECT_EQ(tool.Options.OutputFormat, ImageFormatNone);
  EXPECT_EQ(tool.Options.JpegQuality, 10);
  EXPECT_EQ(tool.Options.BackgroundColor, clNone);
  EXPECT_EQ(tool.Options.TargetPattern, "Resized/%FILE%");
  EXPECT_FALSE(tool.Options.NoUpscale);
  EXPECT_FALSE(tool.Options.PercentageSize);
  EXPECT_FALSE(tool.Options.KeepCreatedDate);
  EXPECT_FALSE(tool.Options.KeepModifiedDate);
}

// An 8-bit channel widens by repeating its byte, 0x11 to 0x1111, so that 0xFF reaches exactly
// 65535. clNone is the transparent colour, while 0 is opaque black; the two must not be confused.
TEST(ImageTool, BackgroundColors) {
  EXPECT_EQ(TImageTool::MakeBackgroundColor(clNone), (TFPColor{0, 0, 0, 0}));
  EXPECT_EQ(TImageTool::MakeBackgroundColor(0x00332211), (TFPColor{0x1111, 0x2222, 0x3333, 65535}));
  EXPECT_EQ(TImageTool::MakeBackgroundColor(0), (TFPColor{0, 0, 0, 65535}));
}

TEST(ImageTool, BlendRoundsToNearest) {
  // The quotient has the odd denominator 65535, so an exact half cannot occur; what matters
  // is that the value is rounded, not truncated, and that the ends are exact.
  const struct {
    // All values are 16-bit, and alpha weighs the source. In the first case alpha 128 widens to
    // 128 * 257 = 32896, which leaves 65535 - 32896 = 32639 of the white background.
    uint16_t background, source, alpha, expected;
  } cases[] = {
      {65535, 0, 32896, 32639},  // 8-bit alpha 128 of black over white
      {0, 1, 32767, 0},          // 0.49999...
      {0, 1, 32768, 1},          // 0.50001...
      {0, 1, 40000, 1},          // truncation would give 0
      {65535, 0, 1, 65534},     {1000, 2000, 0, 1000},        {1000, 2000, 65535, 2000},
      {100, 200, 32768, 150},   {65535, 65535, 12345, 65535},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TImageTool::BlendChannel(c.background, c.source, c.alpha), c.expected)
        << c.background << " " << c.source << " " << c.alpha;
}

// The area runs from column -1 to 2 and is placed at (1, 1), so source column 0 lands on output
// column 2 and source row 0 on output row 1. Output row 0 and column 0 lie outside the placed
// area, and output column 1 lies inside it but has no source pixel; all of them must show the
// background.
TEST(ImageTool, PlaceImageBlendsOverAnOpaqueBackgroundAndClips) {
  TPortableNetworkGraphic graphic;
  graphic.SetImage(MakeImage(2, 2, TPixelLayout::Rgba8, [](int x, int y) -> Rgba {
    const Rgba pixels[2][2] = {{{0, 0, 0, 128}, {10, 20, 30, 255}}, {{50, 60, 70, 0}, {200, 100, 0, 64}}};
    return pixels[y][x];
  }));
  // The area starts one column left of the image: that column is background.
  TImageTool::PlaceImage(graphic, 4, 3, 1, 1, TRect{-1, 0, 2, 2}, TImageTool::MakeBackgroundColor(White));
  const TRasterImage& result = graphic.Image();
  ASSERT_EQ(result.Width(), 4);
  ASSERT_EQ(result.Height(), 3);
  // The layout keeps its alpha channel even though every pixel is now opaque.
  EXPECT_EQ(result.Layout(), TPixelLayout::Rgba8);
  const Rgba white{255, 255, 255, 255};
  // 200 over 255 at alpha 64: R(65535 * 49087 / 65535 + 51400 * 16448 / 65535) = R(61987.4) -> 242.
  const Rgba expected[3][4] = {{white, white, white, white},
                               {white, white, {127, 127, 127, 255}, {10, 20, 30, 255}},
                               {white, white, white, {242, 216, 191, 255}}};
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelOf(result, x, y), expected[y][x]) << x << "," << y;
}

// The whole image onto an opaque background of its own size is flattened in place;
// it must give the same pixels as the general placement.
TEST(ImageTool, PlaceImageOfTheWholeImageFlattensItOntoTheBackground) {
  TPortableNetworkGraphic graphic;
  graphic.SetImage(MakeImage(2, 2, TPixelLayout::Rgba8, [](int x, int y) -> Rgba {
    const Rgba pixels[2][2] = {{{0, 0, 0, 128}, {10, 20, 30, 255}}, {{50, 60, 70, 0}, {200, 100, 0, 64}}};
    return pixels[y][x];
  }));
  TImageTool::PlaceImage(graphic, 2, 2, 0, 0, TRect{0, 0, 2, 2}, TImageTool::MakeBackgroundColor(White));
  // The same four blends as in the test above, without the shift and the border, so both ways of
  // placing are held to the same values.
  const Rgba expected[2][2] = {{{127, 127, 127, 255}, {10, 20, 30, 255}}, {{255, 255, 255, 255}, {242, 216, 191, 255}}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(PixelOf(graphic.Image(), x, y), expected[y][x]) << x << "," << y;
}

// With a transparent background the pixels are copied rather than blended: {1, 2, 3, 0} keeps its
// colour although it is invisible. Output column 0, which the area does not cover, becomes all
// zeros.
TEST(ImageTool, PlaceImageCopiesAlphaOntoATransparentBackground) {
  TPortableNetworkGraphic graphic;
  graphic.SetImage(MakeImage(2, 1, TPixelLayout::Rgba8, [](int x, int) -> Rgba {
    return x == 0 ? Rgba{9, 8, 7, 128} : Rgba{1, 2, 3, 0};
  }));
  TImageTool::PlaceImage(graphic, 3, 1, 1, 0, TRect{0, 0, 2, 1}, colTransparent);
  EXPECT_EQ(PixelOf(graphic.Image(), 0, 0), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(PixelOf(graphic.Image(), 1, 0), (Rgba{9, 8, 7, 128}));
  EXPECT_EQ(PixelOf(graphic.Image(), 2, 0), (Rgba{1, 2, 3, 0}));
}

// Gives each test its own scratch folder, since the framework builds a new fixture per test; file
// names can therefore repeat between tests, and the folder listings hold just what one test wrote.
class ImageToolFiles : public ::testing::Test {
 protected:
  // Options not set here keep their defaults; tests change them on the returned tool before the
  // run.
  TImageTool Tool(TImageFit fit, int width, int height, TColor background = clNone) {
    TImageTool tool;
    tool.Options.ResizeFit = fit;
    tool.Options.TargetWidth = width;
    tool.Options.TargetHeight = height;
    tool.Options.BackgroundColor = background;
    return tool;
  }
  // Load, resize, save; gives the output's path.
  std::string Run(TImageTool& tool, const std::string& source, const std::string& outputName) {
    // The resize works on the loaded image and the save writes its result, so the order is fixed.
    // The tool comes in by reference, and the caller can set further options before this call.
    tool.LoadFromFile(source);
    tool.ResizeImage();
    const std::string output = Folder.File(outputName);
    tool.SaveToFile(output);
    return output;
  }
  TScratchFolder Folder;
};

TEST_F(ImageToolFiles, TransparencySurvivesResamplingWithoutBackground) {
  const std::string source = Folder.File("edge.png");
  WriteImageFile<TPortableNetworkGraphic>(source, TransparentEdgeImage());
  TImageTool tool = Tool(ifInside, 8, 8);
  const auto decoded = DecodeWithQt(Run(tool, source, "out.png"));
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->Width, 8);
  ASSERT_EQ(decoded->Height, 8);
  // At half size each output column covers two source columns: 0 and 2 come from the transparent
  // part (0..1 and 4..5), 4 from the half-transparent one (8..9) and 7 from the opaque one
  // (14..15). Column 2 lies next to the edge and must still be exactly transparent.
  EXPECT_EQ(decoded->Pixel(0, 3)[3], 0);
  EXPECT_EQ(decoded->Pixel(2, 3)[3], 0);
  EXPECT_NEAR(decoded->Pixel(4, 3)[3], 128, 1);
  EXPECT_EQ(DecodedPixel(*decoded, 7, 3), (Rgba{255, 0, 0, 255}));
}

TEST_F(ImageToolFiles, WhiteBackgroundFlattensEdgesAndMakesTheOutputOpaque) {
  const std::string source = Folder.File("edge.png");
  WriteImageFile<TPortableNetworkGraphic>(source, TransparentEdgeImage());
  TImageTool tool = Tool(ifInside, 8, 8, White);
  const auto decoded = DecodeWithQt(Run(tool, source, "out.png"));
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->Width, 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) ASSERT_EQ(decoded->Pixel(x, y)[3], 255) << x << "," << y;
  // The source here is blue at alpha 0, so pure white proves that the hidden colour has no weight.
  EXPECT_EQ(DecodedPixel(*decoded, 0, 3), (Rgba{255, 255, 255, 255}));
  const Rgba blended = DecodedPixel(*decoded, 4, 3);  // half-transparent green over white
  EXPECT_NEAR(blended[0], 127, 1);
  EXPECT_EQ(blended[1], 255);
  EXPECT_NEAR(blended[2], 127, 1);
  EXPECT_EQ(DecodedPixel(*decoded, 7, 3), (Rgba{255, 0, 0, 255}));
}

TEST_F(ImageToolFiles, PaddingWithoutBackgroundIsTransparentWithAlphaAndBlackWithout) {
  const std::string png = Folder.File("square.png");
  WriteImageFile<TPortableNetworkGraphic>(png, MakeImage(16, 16, TPixelLayout::Rgba8, [](int, int) -> Rgba {
                                            return {200, 150, 100, 255};
                                          }));
  const std::string jpeg = Folder.File("square.jpg");
  WriteImageFile<TJpegImage>(jpeg, MakeImage(16, 16, TPixelLayout::Rgb8, [](int, int) -> Rgba {
                               return {200, 150, 100, 255};
                             }));
  // The PNG source has an alpha channel, so its padding can be transparent; the JPEG has none, and
  // its padding falls back to opaque black.
  const struct {
    std::string source;
    Rgba padding;
    int tolerance;
  } cases[] = {{png, {0, 0, 0, 0}, 0}, {jpeg, {0, 0, 0, 255}, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    TImageTool tool = Tool(ifInsidePad, 48, 16);
    // Both sources are written as PNG, so that the output adds no loss of its own and can carry
    // the alpha.
    tool.Options.OutputFormat = ImageFormatPng;
    const auto decoded = DecodeWithQt(Run(tool, c.source, "padded.png"));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->Width, 48);
    ASSERT_EQ(decoded->Height, 16);
    // The 16-pixel square sits centred in 48 columns, at 16..31. These are the outermost padding
    // columns and the ones that touch the picture; column 24 below is inside it.
    for (int x : {0, 15, 32, 47})
      for (int channel = 0; channel < 4; ++channel)
        EXPECT_NEAR(decoded->Pixel(x, 8)[channel], c.padding[channel], c.tolerance) << x;
    EXPECT_NEAR(decoded->Pixel(24, 8)[0], 200, 3);
    EXPECT_EQ(decoded->Pixel(24, 8)[3], 255);
  }
}

TEST_F(ImageToolFiles, UntouchedJpegIsCopiedByteForByteWhateverTheQuality) {
  const std::string source = Folder.File("photo.jpg");
  WriteImageFile<TJpegImage>(source, Gradient(20, 10, TPixelLayout::Rgb8));
  // In each case the computed size equals the source's 20 x 10: the larger box would scale up, but
  // NoUpscale holds it at 1, and the crop has nothing to cut off.
  const struct {
    const char* name;
    TImageFit fit;
    int width, height;
    bool noUpscale, percentage;
  } cases[] = {
      {"100 percent", ifStretch, 100, 100, false, true},
      {"inside, larger, no upscale", ifInside, 400, 400, true, false},
      {"stretch to its own size", ifStretch, 20, 10, false, false},
      {"outside and crop at its own ratio", ifOutsideCrop, 20, 10, false, false},
  };
  // Levels 0 and 10 lie at the two ends of the quality range, so a re-encode that slipped in would
  // not match the source at both.
  for (const auto& c : cases)
    for (uint8_t level : {0, 10}) {
      SCOPED_TRACE(std::string(c.name) + ", level " + std::to_string(level));
      TImageTool tool = Tool(c.fit, c.width, c.height);
      tool.Options.NoUpscale = c.noUpscale;
      tool.Options.PercentageSize = c.percentage;
      tool.Options.JpegQuality = level;
      EXPECT_EQ(FileBytes(Run(tool, source, "copy.jpg")), FileBytes(source));
    }
  // An opaque background flattens, which re-encodes at the chosen quality.
  TImageTool tool = Tool(ifStretch, 100, 100, White);
  tool.Options.PercentageSize = true;
  // Level 5 means quality 50, where the scale is 100 percent and the expected tables are the
  // standard ones as they stand.
  tool.Options.JpegQuality = 5;
  const auto output = FileBytes(Run(tool, source, "flat.jpg"));
  EXPECT_NE(output, FileBytes(source));
  EXPECT_EQ(QuantisationTables(output), StandardTables(50));
}

// The level times ten is the JPEG quality, except that level 0 gives 1, the lowest quality there
// is. The cases cover a resized JPEG and a BMP that changes format only, since the quality has to
// arrive on both ways.
TEST_F(ImageToolFiles, JpegQualityLevelReachesTheEncoder) {
  const std::string jpeg = Folder.File("photo.JPG");
  WriteImageFile<TJpegImage>(jpeg, Gradient(32, 24, TPixelLayout::Rgb8));
  const std::string bmp = Folder.File("scan.bmp");
  WriteImageFile<TBitmap>(bmp, Gradient(32, 24, TPixelLayout::Rgb8));
  const struct {
    std::string source;
    int32_t outputFormat;
    uint8_t level;
    int width;
    int quality;
  } cases[] = {
      {jpeg, ImageFormatNone, 0, 16, 1},  // resized, kept as JPEG
      {jpeg, ImageFormatNone, 10, 16, 100},
      {bmp, ImageFormatJpeg, 7, 32, 70},  // not resized: the new graphic encodes
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source + " level " + std::to_string(c.level));
    TImageTool tool = Tool(ifWidth, c.width, 1);
    tool.Options.OutputFormat = c.outputFormat;
    tool.Options.JpegQuality = c.level;
    const std::string output = Run(tool, c.source, "out.jpg");
    const auto bytes = FileBytes(output);
    EXPECT_EQ(QuantisationTables(bytes), StandardTables(c.quality));
    const auto decoded = DecodeWithQt(output);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->Width, c.width);
  }
  // The BMP's pixels encoded by the JPEG graphic itself at quality 70 give the same file.
  TJpegImage reference;
  // Encodes the same pixels without the tool. Equal bytes then show more than equal tables:
  // neither the trip through the BMP nor the change of graphic class altered a pixel or another
  // encoder setting.
  reference.SetImage(Gradient(32, 24, TPixelLayout::Rgb8));
  reference.CompressionQuality = 70;
  TMemoryStream encoded;
  reference.SaveToStream(encoded);
  // Stretching to the source's own size leaves the pixels alone, so the conversion to JPEG is the
  // one step that acts on them.
  TImageTool tool = Tool(ifStretch, 32, 24);
  tool.Options.OutputFormat = ImageFormatJpeg;
  tool.Options.JpegQuality = 7;
  EXPECT_EQ(FileBytes(Run(tool, bmp, "again.jpg")), encoded.Bytes());
}

TEST_F(ImageToolFiles, EveryOutputFormatTakesOverThePixels) {
  const std::string source = Folder.File("source.png");
  WriteImageFile<TPortableNetworkGraphic>(source, Gradient(12, 9, TPixelLayout::Rgb8));
  const struct {
    int32_t format;
    std::vector<uint8_t> signature;
  } cases[] = {{ImageFormatBmp, {'B', 'M'}},
               {ImageFormatGif, {'G', 'I', 'F', '8'}},
               {ImageFormatPng, {0x89, 'P', 'N', 'G'}},
               {ImageFormatJpeg, {0xFF, 0xD8, 0xFF}},
               {ImageFormatTiff, {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    TImageTool tool = Tool(ifStretch, 6, 3);
    tool.Options.OutputFormat = c.format;
    const std::string output = Run(tool, source, "out" + KnownImageFormats().GetDefaultExtension(c.format));
    const auto bytes = FileBytes(output);
    // TIFF has no signature in the table and is judged by tiffinfo's report of the size instead;
    // the loop then skips the checks made with Qt.
    if (c.format == ImageFormatTiff) {
      const auto info = testing::RunCommand("tiffinfo " + testing::ShellQuote(output) + " 2>&1");
      ASSERT_TRUE(info);
      EXPECT_NE(info->find("Image Width: 6 Image Length: 3"), std::string::npos) << *info;
      continue;
    }
    // Must stop the test on a short file, because std::equal below reads as many bytes as the
    // signature has.
    ASSERT_GE(bytes.size(), c.signature.size());
    EXPECT_TRUE(std::equal(c.signature.begin(), c.signature.end(), bytes.begin()));
    const auto decoded = DecodeWithQt(output);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->Width, 6);
    EXPECT_EQ(decoded->Height, 3);
  }
}

TEST_F(ImageToolFiles, NothingChangesWhenTheFitKeepsTheImage) {
  const std::string source = Folder.File("photo.png");
  WriteImageFile<TPortableNetworkGraphic>(source, Gradient(20, 10, TPixelLayout::Rgba8));
  const struct {
    const char* name;
    TImageFit fit;
    int width, height;
    bool noUpscale;
    bool unchanged;
  } cases[] = {
      {"stretch to its own size", ifStretch, 20, 10, false, true},
      {"inside a larger box, no upscale", ifInside, 50, 50, true, true},
      {"outside at its own ratio", ifOutside, 20, 10, false, true},
      {"inside and pad at its own size", ifInsidePad, 20, 10, false, true},
      {"inside and pad into a larger box", ifInsidePad, 30, 10, true, false},
      {"stretch to another size", ifStretch, 21, 10, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TImageTool tool = Tool(c.fit, c.width, c.height);
    tool.Options.NoUpscale = c.noUpscale;
    tool.LoadFromFile(source);
    tool.ResizeImage();
    // The loaded bytes survive only while nothing has altered the image, so they tell a resize
    // that was skipped from one that gave equal pixels. In the larger padded box NoUpscale keeps
    // the picture at 20 x 10, but the added columns still make it a new image.
    EXPECT_EQ(tool.Image->HasLoadedBytes(), c.unchanged);
  }
}

TEST_F(ImageToolFiles, OutsideAndCropOfOneExtraRowDropsTheBottomRowWithoutResampling) {
  const std::string source = Folder.File("tall.bmp");
  // Green is the row number, so a shift by a single row shows. Blue wraps at 256 (up to 99 * 3 +
  // 100 * 5 = 797), which does no harm because source and expectation use the same function.
  const auto pixel = [](int x, int y) -> Rgba {
    return {static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(x * 3 + y * 5), 255};
  };
  // At 100 x 101 the width already fits the target of 100 x 100, so the scale is 1 and one row is
  // left over. Rows 0..99 must come through bit for bit; resampling 101 rows into 100 would mix
  // neighbours.
  WriteImageFile<TBitmap>(source, MakeImage(100, 101, TPixelLayout::Rgb8, pixel));
  // The image is opaque, so a background colour must not change the result, although it asks for
  // flattening.
  for (TColor background : {clNone, White}) {
    SCOPED_TRACE(background);
    TImageTool tool = Tool(ifOutsideCrop, 100, 100, background);
    tool.LoadFromFile(source);
    tool.ResizeImage();
    const TRasterImage& result = tool.Image->Image();
    ASSERT_EQ(result.Width(), 100);
    ASSERT_EQ(result.Height(), 100);
    const TRasterImage expected = MakeImage(100, 100, TPixelLayout::Rgb8, pixel);
    EXPECT_EQ(std::memcmp(result.Data(), expected.Data(), expected.ByteSize()), 0);
  }
}

TEST_F(ImageToolFiles, LoadFailures) {
  const std::string notes = Folder.File("notes.txt");
  testing::WriteText(notes, "not an image at all");
  TImageTool tool = Tool(ifInside, 10, 10);
  // A failed load still records the file name, so that the caller can report it, but leaves no
  // image and does not touch the counter.
  EXPECT_EQ(MessageOf<EImageError>([&] { tool.LoadFromFile(notes); }), "Unknown image format: " + notes);
  EXPECT_EQ(tool.Counter, 0);
  EXPECT_EQ(tool.SourceFileName, notes);
  EXPECT_EQ(tool.Image, nullptr);

  const std::string missing = Folder.File("missing.png");
  EXPECT_EQ(MessageOf<EStreamError>([&] { tool.LoadFromFile(missing); }),
            "Unable to open file \"" + missing + "\": No such file or directory");
  EXPECT_EQ(tool.SourceFileName, missing);

  // A known extension is trusted; the class's own reader then rejects the data.
  const std::string fake = Folder.File("fake.png");
  testing::WriteText(fake, "not an image at all");
  EXPECT_EQ(MessageOf<Exception>([&] { tool.LoadFromFile(fake); }), "Wrong image format");
  // The format is set before the data is decoded, so it stays set after the reader has refused the
  // file.
  EXPECT_EQ(tool.SourceFormat, ImageFormatPng);
}

TEST_F(ImageToolFiles, InputsThatAreNoRegularFilesOrTooLargeFailBeforeReading) {
  // A FIFO would block the open until a writer came; /dev/zero would be read until memory ran out.
  const std::string fifo = Folder.File("pipe.png");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string zero = Folder.File("zero.jpg");
  // The link has an image extension and points to a device: the check has to judge the file the
  // link leads to, not its name.
  std::filesystem::create_symlink("/dev/zero", zero);
  TImageTool tool = Tool(ifInside, 10, 10);
  for (const std::string& input : {fifo, zero})
    EXPECT_EQ(MessageOf<EStreamError>([&] { tool.LoadFromFile(input); }),
              "Unable to open file \"" + input + "\": Not a regular file");

  // A regular file larger than any image within the decoders' limits (a sparse one here).
  const std::string huge = Folder.File("huge.bmp");
  testing::WriteText(huge, "BM");
  // 3 << 30 is 3221225472 bytes, above the limit of 2684354560. The cast comes first because the
  // shift would overflow an int. Extending the file this way writes no data, so the test stays
  // fast.
  std::filesystem::resize_file(huge, uintmax_t{3} << 30);
  EXPECT_EQ(MessageOf<EImageError>([&] { tool.LoadFromFile(huge); }),
            "File \"" + huge + "\" is too large to be an image (3221225472 bytes; at most 2684354560 bytes are read)");
  EXPECT_EQ(tool.Image, nullptr);
}

TEST_F(ImageToolFiles, AnOutputBeyondTheSizeLimitsFailsBeforeItIsAllocated) {
  struct Case {
    int width, height;
    const char* size;
  };
  // At 10000 percent each side grows a hundredfold. The second case breaks only the side limit
  // (70000 wide, but 7 million pixels), the third only the pixel limit (both sides below 65535,
  // but 280 million pixels).
  for (const Case& c : {Case{1000, 1000, "100000x100000"}, Case{700, 1, "70000x100"}, Case{200, 140, "20000x14000"}}) {
    SCOPED_TRACE(c.size);
    const std::string source = Folder.File("small.png");
    WriteImageFile<TPortableNetworkGraphic>(source, MakeImage(c.width, c.height, TPixelLayout::Rgb8, [](int, int) {
                                              return Rgba{1, 2, 3, 255};
                                            }));
    TImageTool tool = Tool(ifStretch, 10000, 10000);
    tool.Options.PercentageSize = true;
    tool.LoadFromFile(source);
    EXPECT_EQ(MessageOf<EImageError>([&] { tool.ResizeImage(); }),
              std::string("Output image size ") + c.size +
                  " exceeds the supported limit (65535 pixels per side, 268435456 pixels in all)");
    // The size is checked before the image is replaced, so the loaded picture is still there after
    // the error.
    EXPECT_EQ(tool.Image->Width(), c.width);  // untouched
  }
}

TEST_F(ImageToolFiles, CounterCountsEveryResizeEvenWhenLaterStepsFail) {
  const std::string first = Folder.File("first.png");
  const std::string second = Folder.File("second.png");
  WriteImageFile<TPortableNetworkGraphic>(first, Gradient(8, 8, TPixelLayout::Rgb8));
  WriteImageFile<TPortableNetworkGraphic>(second, Gradient(8, 8, TPixelLayout::Rgb8));
  TImageTool tool = Tool(static_cast<TImageFit>(0), 4, 4);  // no fit: the resize fails after counting
  tool.LoadFromFile(first);
  EXPECT_EQ(MessageOf<EImageError>([&] { tool.ResizeImage(); }), "Unknown image fit (0)");
  // The count goes up before the fit is examined, so a resize that fails uses up a number too.
  EXPECT_EQ(tool.Counter, 1);

  tool.Options.ResizeFit = ifStretch;
  tool.LoadFromFile(first);
  tool.ResizeImage();
  EXPECT_EQ(tool.Counter, 2);
  const std::string unwritable = Folder.File("missing/first.png");
  EXPECT_EQ(MessageOf<EStreamError>([&] { tool.SaveToFile(unwritable); }),
            "Unable to create file \"" + unwritable + "\": No such file or directory");

  tool.LoadFromFile(second);
  tool.ResizeImage();
  tool.Options.TargetPattern = "%COUNTER%";
  // The third resize gives 3: the failed resize and the failed save both kept their numbers. The
  // pattern names no folder or extension, so the result lies beside the source and ends in .png.
  EXPECT_EQ(tool.GetTargetFileName(), Folder.File("3.png"));
}

TEST_F(ImageToolFiles, FailedSaveLeavesTargetAndSourceAsTheyWere) {
  const std::string source = Folder.File("scan.bmp");
  WriteImageFile<TBitmap>(source, Gradient(8, 8, TPixelLayout::Rgb8));
  const auto sourceBytes = FileBytes(source);
  const std::string target = Folder.File("scan-small.bmp");
  const std::string earlier = "an earlier output";
  testing::WriteText(target, earlier);
  // Saves once over an earlier output and once over the source itself; in both cases the old file
  // must outlive the failure.
  for (const std::string& output : {target, source}) {
    SCOPED_TRACE(output);
    TImageTool tool = Tool(ifStretch, 4, 4);
    tool.LoadFromFile(source);
    tool.ResizeImage();
    // Set after the resize, so that loading and resizing succeed and only the encoder fails. The
    // reference cast would throw if the resized image were not still a bitmap.
    dynamic_cast<TBitmap&>(*tool.Image).BitDepth = 3;  // the encoder refuses it, mid-save
    EXPECT_EQ(MessageOf<Exception>([&] { tool.SaveToFile(output); }), "Invalid color depth");
    EXPECT_EQ(FileBytes(source), sourceBytes);
    EXPECT_EQ(FileBytes(target), std::vector<uint8_t>(earlier.begin(), earlier.end()));
    // Two entries mean that no temporary file stayed behind. The comparison depends on order: '-'
    // sorts before '.'.
    EXPECT_EQ(Folder.Entries(), (std::vector<std::string>{"scan-small.bmp", "scan.bmp"}));
  }
}

TEST_F(ImageToolFiles, BeforeCommitSeesTheCompleteOutputBeforeItAppears) {
  const std::string source = Folder.File("photo.png");
  WriteImageFile<TPortableNetworkGraphic>(source, Gradient(8, 8, TPixelLayout::Rgb8));
  TImageTool tool = Tool(ifStretch, 4, 2);
  tool.LoadFromFile(source);
  tool.ResizeImage();
  const std::string target = Folder.File("small.png");
  std::vector<uint8_t> seen;
  tool.SaveToFile(target, [&](const std::string& temporary) {
    EXPECT_FALSE(std::filesystem::exists(target));
    // The temporary file lies in the target's own folder, so putting it in place is a rename
    // within one file system and never exposes a half-written target.
    EXPECT_EQ(std::filesystem::path(temporary).parent_path(), Folder.Path());
    const auto decoded = DecodeWithQt(temporary);
    // A failed assertion here leaves only the hook, not the test; seen then stays empty, and the
    // check after the save reports it.
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->Width, 4);
    seen = FileBytes(temporary);
  });
  EXPECT_FALSE(seen.empty());
  // Equal bytes show that nothing is written after the hook has run, so whatever the hook does to
  // the file is done to the final output.
  EXPECT_EQ(FileBytes(target), seen);

  // A failing hook leaves no output at all.
  const std::string other = Folder.File("other.png");
  // The hook runs when the temporary file is complete, so its exception has to remove that file as
  // well as prevent the rename.
  EXPECT_THROW(tool.SaveToFile(other, [](const std::string&) { throw Exception("dates"); }), Exception);
  EXPECT_EQ(Folder.Entries(), (std::vector<std::string>{"photo.png", "small.png"}));
}

TEST_F(ImageToolFiles, AnOutputThatMustReplaceNothingAsksAboutAFileThatAppearedMeanwhile) {
  const std::string source = Folder.File("photo.png");
  WriteImageFile<TPortableNetworkGraphic>(source, Gradient(8, 8, TPixelLayout::Rgb8));
  const std::string target = Folder.File("small.png");
  for (const bool replace : {false, true}) {
    SCOPED_TRACE(replace ? "replaced after all" : "declined");
    // The round before leaves a target behind; without this the file would exist from the start
    // and not appear during the save.
    std::filesystem::remove(target);
    TImageTool tool = Tool(ifStretch, 4, 2);
    tool.LoadFromFile(source);
    tool.ResizeImage();
    int asked = 0;
    // Another job's output lands between the check and the rename.
    const bool written = tool.SaveToFile(
        target, [&](const std::string&) { testing::WriteText(target, "other job"); },
        [&] {
          ++asked;
          return replace;
        });
    // The return value tells whether the output was put in place, so declining is a normal result
    // and not an exception.
    EXPECT_EQ(written, replace);
    EXPECT_EQ(asked, 1);
    if (replace) {
      const auto decoded = DecodeWithQt(target);
      ASSERT_TRUE(decoded);
      EXPECT_EQ(decoded->Width, 4);
    } else {
      // After a refusal the other job's file must keep its content; the new output is dropped.
      EXPECT_EQ(FileBytes(target), std::vector<uint8_t>({'o', 't', 'h', 'e', 'r', ' ', 'j', 'o', 'b'}));
    }
    // Neither answer may leave the temporary file behind.
    EXPECT_EQ(Folder.Entries(), (std::vector<std::string>{"photo.png", "small.png"}));
  }
}

}  // namespace
}  // namespace vantrel
