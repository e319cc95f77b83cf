// The image tool writing WebP, AVIF and HEIF: every fit, alpha, and the quality level,
// checked with the formats' own decoders against the same resize written as PNG.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/PortableNetworkGraphic.h"
#include "codecs/WebPImage.h"
#include "core/ImageFit.h"
#include "core/ImageFormats.h"
#include "core/ImageTool.h"
#include "core/core_test_support.h"
#include "support/IndependentDecoder.h"

namespace vantrel {
namespace {

using testing::TScratchFolder;

// 40 x 30: the left quarter transparent, a soft ramp elsewhere.
TRasterImage Source() {
  return testing::MakeImage(40, 30, TPixelLayout::Rgba8, [](int x, int y) {
    return std::array<uint8_t, 4>{uint8_t(60 + x * 4), uint8_t(200 - y * 5), 120, uint8_t(x < 10 ? 0 : 255)};
  });
}

std::optional<testing::TDecodedImage> DecodeAs(int32_t format, const std::string& path) {
  if (format == ImageFormatWebP) return testing::DecodeWithDwebp(path);
  if (format == ImageFormatPng) return testing::DecodeWithQt(path);
  return testing::DecodeWithHeifConvert(path);
}

// Resizes the source file with the fit to 24 x 24 and writes it in the format.
std::string Resize(const std::string& source, int32_t fit, int32_t format, const std::string& output,
                   uint8_t quality = 9) {
  TImageTool tool;
  tool.Options.ResizeFit = static_cast<TImageFit>(fit);
  tool.Options.TargetWidth = 24;
  tool.Options.TargetHeight = 24;
  tool.Options.OutputFormat = format;
  tool.Options.JpegQuality = quality;
  tool.LoadFromFile(source);
  tool.ResizeImage();
  tool.SaveToFile(output);
  return output;
}

// Each fit gives the size and the transparency that the same resize gives as PNG, and
// colours within the lossy tolerance (at level 9, quality 90: mean difference at most 4
// levels, colours premultiplied by alpha; alpha within 8 levels everywhere).
void CheckEveryFit(int32_t format, const char* extension) {
  TScratchFolder folder;
  const std::string source = folder.File("source.png");
  testing::WriteImageFile<TPortableNetworkGraphic>(source, Source());
  for (int32_t fit = ImageFitFirst; fit <= ImageFitLast; ++fit) {
    SCOPED_TRACE("fit " + std::to_string(fit));
    const std::string stem = folder.File("fit" + std::to_string(fit));
    const auto expected = DecodeAs(ImageFormatPng, Resize(source, fit, ImageFormatPng, stem + ".png"));
    const auto written = DecodeAs(format, Resize(source, fit, format, stem + extension));
    ASSERT_TRUE(expected);
    ASSERT_TRUE(written);
    ASSERT_EQ(written->Width, expected->Width);
    ASSERT_EQ(written->Height, expected->Height);
    long long sum = 0;
    int alphaOff = 0;
    for (size_t i = 0; i < expected->Rgba.size(); i += 4) {
      const int a = expected->Rgba[i + 3], b = written->Rgba[i + 3];
      alphaOff = std::max(alphaOff, std::abs(a - b));
      for (int c = 0; c < 3; ++c) sum += std::abs(expected->Rgba[i + c] * a - written->Rgba[i + c] * b) / 255;
    }
    EXPECT_LE(alphaOff, 8);
    EXPECT_LE(static_cast<double>(sum) / (expected->Rgba.size() / 4 * 3), 4.0);
    ASSERT_EQ(expected->Pixel(0, expected->Height / 2)[3], 0);
    EXPECT_LE(written->Pixel(0, written->Height / 2)[3], 8) << "the transparent left edge";
  }
}

TEST(ImageToolFormats, WebPOfEveryFit) {
  CheckEveryFit(ImageFormatWebP, ".webp");
}
TEST(ImageToolFormats, AvifOfEveryFit) {
  CheckEveryFit(ImageFormatAvif, ".avif");
}
TEST(ImageToolFormats, HeifOfEveryFit) {
  CheckEveryFit(ImageFormatHeif, ".heic");
}

// The JPEG quality level reaches every lossy encoder: level 0 makes a much smaller file.
TEST(ImageToolFormats, QualityLevelReachesEachEncoder) {
  TScratchFolder folder;
  const std::string source = folder.File("noisy.png");
  testing::WriteImageFile<TPortableNetworkGraphic>(
      source, testing::MakeImage(64, 64, TPixelLayout::Rgb8, [](int x, int y) {
        return std::array<uint8_t, 4>{uint8_t((x * 7919 + y * 104729) % 251), uint8_t((x * y * 31) % 253),
                                      uint8_t((x + y) * 9), 255};
      }));
  for (const int32_t format : {ImageFormatWebP, ImageFormatAvif, ImageFormatHeif}) {
    SCOPED_TRACE(format);
    const auto size = [&](uint8_t level) {
      const std::string out = folder.File("q" + std::to_string(level) + "-" + std::to_string(format));
      return testing::FileBytes(Resize(source, ifStretch, format, out, level)).size();
    };
    EXPECT_LT(size(0) * 2, size(10));
  }
}

// A WebP's EXIF orientation turns the picture as a JPEG's does, and the plan made from the
// header alone knows it; a HEIF's turn is its own rotation (see the grid in the header tests).
TEST(ImageToolFormats, WebPExifOrientationTurnsThePictureAndThePlan) {
  TScratchFolder folder;
  // TIFF-structured EXIF: one IFD entry, Orientation (0x0112), SHORT, 6 (turn clockwise).
  const std::vector<uint8_t> exif = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3,
                                     0,   1,   0,  0, 0, 6, 0, 0, 0, 0, 0,    0,    0};
  TWebPImage webp;
  webp.SetImage(Source());
  webp.EmbeddedMetadata.Exif = exif;
  TFileStream stream = TFileStream::Create(folder.File("turned.webp"));
  webp.SaveToStream(stream);
  stream.Close();
  TImageTool decoding;
  decoding.LoadFromFile(folder.File("turned.webp"));
  EXPECT_EQ(decoding.ImageSize(), (TPoint{30, 40}));
  TImageTool planning;
  planning.LoadHeaderFromFile(folder.File("turned.webp"));
  EXPECT_EQ(planning.ImageSize(), (TPoint{30, 40}));
}

}  // namespace
}  // namespace vantrel
