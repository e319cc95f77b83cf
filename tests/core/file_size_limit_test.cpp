// A maximum file size: the quality search of the lossy encoders, the smaller sizes when
// even the lowest level does not fit, the lossless formats, and the files that cannot fit.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/AvifImage.h"
#include "codecs/HeifImage.h"
#include "codecs/JpegImage.h"
#include "codecs/PortableNetworkGraphic.h"
#include "codecs/WebPImage.h"
#include "core/FileSizeLimit.h"
#include "core/ImageError.h"
#include "core/ImageFormats.h"
#include "core/ImageTool.h"
#include "core/core_test_support.h"
#include "support/IndependentDecoder.h"

namespace vantrel {
namespace {

using testing::TScratchFolder;

// Detail at every scale, so that each quality level and each size costs other bytes.
TRasterImage Busy(int width, int height) {
  return testing::MakeImage(width, height, TPixelLayout::Rgb8, [](int x, int y) {
    return std::array<uint8_t, 4>{uint8_t((x * 7919 + y * 104729) % 251), uint8_t((x * y * 31) % 253),
                                  uint8_t((x + y) * 9), 255};
  });
}

std::vector<uint8_t> EncodeAt(TGraphic& graphic, int quality) {
  TEncodeOptions options;
  options.Quality = quality;
  TMemoryStream stream;
  graphic.SaveToStream(stream, options);
  return stream.TakeBytes();
}

template <typename T>
std::unique_ptr<TGraphic> GraphicOf(TRasterImage image) {
  auto graphic = std::make_unique<T>();
  graphic->SetImage(std::move(image));
  return graphic;
}

struct TLossyFormat {
  const char* Name;
  std::unique_ptr<TGraphic> (*Make)(TRasterImage);
};
const TLossyFormat LossyFormats[] = {
    {"JPEG", &GraphicOf<TJpegImage>},
    {"WebP", &GraphicOf<TWebPImage>},
    {"AVIF", &GraphicOf<TAvifImage>},
    {"HEIF", &GraphicOf<THeifImage>},
};

// The level written fits and the next one up does not, for maxima between the sizes of
// the lowest and the highest level; the search stays within a few encodes.
TEST(FileSizeLimit, LossyOutputsTakeTheHighestLevelThatFits) {
  for (const TLossyFormat& format : LossyFormats) {
    const std::unique_ptr<TGraphic> probe = format.Make(Busy(96, 64));
    const int64_t lowest = static_cast<int64_t>(EncodeAt(*probe, 1).size());
    const int64_t highest = static_cast<int64_t>(EncodeAt(*probe, 100).size());
    ASSERT_LT(lowest * 2, highest) << format.Name;
    for (const double share : {0.1, 0.5, 0.9}) {
      const int64_t maximum = lowest + static_cast<int64_t>((highest - lowest) * share);
      const std::string name = std::string(format.Name) + " within " + std::to_string(maximum);
      const std::unique_ptr<TGraphic> graphic = format.Make(Busy(96, 64));
      TEncodeOptions options;
      options.Quality = 100;
      const TLimitedEncoding result =
          EncodeWithinSize(*graphic, options, maximum, true, &TImageTool::ResampledImage);
      EXPECT_LE(static_cast<int64_t>(result.Bytes.size()), maximum) << name;
      EXPECT_FALSE(result.Scaled) << name;
      EXPECT_EQ(result.Size, (TPoint{96, 64})) << name;
      ASSERT_GE(result.Quality, 1) << name;
      ASSERT_LT(result.Quality, 100) << name;
      EXPECT_EQ(EncodeAt(*graphic, result.Quality), result.Bytes) << name << ": the bytes are those of the level";
      EXPECT_GT(static_cast<int64_t>(EncodeAt(*graphic, result.Quality + 1).size()), maximum) << name;
      EXPECT_LE(result.Tries, 10) << name;
    }
  }
}

TEST(FileSizeLimit, TheChosenLevelIsTheTopWhenItFits) {
  const std::unique_ptr<TGraphic> graphic = GraphicOf<TJpegImage>(Busy(32, 32));
  TEncodeOptions options;
  options.Quality = 60;
  const TLimitedEncoding result = EncodeWithinSize(*graphic, options, 1 << 20, true, &TImageTool::ResampledImage);
  EXPECT_EQ(result.Quality, 60);
  EXPECT_EQ(result.Tries, 1);
  EXPECT_EQ(result.Bytes, EncodeAt(*graphic, 60));
}

// Below what the lowest level needs, and for a lossless format, the picture is made
// smaller until it fits: the result is a real file of its new size.
TEST(FileSizeLimit, PicturesThatDoNotFitAreMadeSmaller) {
  struct TCase {
    const char* Name;
    std::unique_ptr<TGraphic> (*Make)(TRasterImage);
    bool Lossy;
    double Share;  // of the bytes at full size (the lowest level for a lossy format)
  };
  const TCase cases[] = {
      {"JPEG", &GraphicOf<TJpegImage>, true, 0.4},
      {"WebP", &GraphicOf<TWebPImage>, true, 0.3},
      {"PNG", &GraphicOf<TPortableNetworkGraphic>, false, 0.5},
      {"PNG, far smaller", &GraphicOf<TPortableNetworkGraphic>, false, 0.02},
  };
  TScratchFolder folder;
  for (const TCase& c : cases) {
    const std::unique_ptr<TGraphic> probe = c.Make(Busy(200, 150));
    const int64_t maximum = static_cast<int64_t>(EncodeAt(*probe, 1).size() * c.Share);
    const std::unique_ptr<TGraphic> graphic = c.Make(Busy(200, 150));
    TEncodeOptions options;
    options.Quality = 90;
    const TLimitedEncoding result = EncodeWithinSize(*graphic, options, maximum, c.Lossy, &TImageTool::ResampledImage);
    EXPECT_TRUE(result.Scaled) << c.Name;
    EXPECT_LE(static_cast<int64_t>(result.Bytes.size()), maximum) << c.Name;
    EXPECT_LT(result.Size.X, 200) << c.Name;
    EXPECT_NEAR(static_cast<double>(result.Size.X) / result.Size.Y, 200.0 / 150.0, 0.1) << c.Name;
    EXPECT_EQ(graphic->Width(), result.Size.X) << c.Name << ": the graphic holds what was written";
    // Not far smaller than needed: the square-root steps land near the maximum.
    EXPECT_GT(result.Size.X * 2, static_cast<int>(200 * std::sqrt(c.Share))) << c.Name;
    if (c.Lossy) {
      ASSERT_GE(result.Quality, 1) << c.Name;
      if (result.Quality < 90) {
        EXPECT_GT(static_cast<int64_t>(EncodeAt(*graphic, result.Quality + 1).size()), maximum) << c.Name;
      }
    } else {
      EXPECT_EQ(result.Quality, 0) << c.Name;
    }
    const std::string path = folder.File("scaled");
    testing::WriteText(path, std::string(result.Bytes.begin(), result.Bytes.end()));
    const auto decoded = c.Lossy && std::string(c.Name) == "WebP" ? testing::DecodeWithDwebp(path)
                                                                 : testing::DecodeWithQt(path);
    ASSERT_TRUE(decoded) << c.Name;
    EXPECT_EQ(decoded->Width, result.Size.X) << c.Name;
    EXPECT_EQ(decoded->Height, result.Size.Y) << c.Name;
  }
}

TEST(FileSizeLimit, AMaximumNoPictureMeetsFailsAndGivesNoBytes) {
  // The EXIF block alone is larger than the maximum: no size of the picture fits.
  const std::unique_ptr<TGraphic> graphic = GraphicOf<TPortableNetworkGraphic>(Busy(40, 30));
  graphic->EmbeddedMetadata.Exif.assign(4000, 0);  // not read, only carried
  TEncodeOptions options;
  try {
    EncodeWithinSize(*graphic, options, 60, false, &TImageTool::ResampledImage);
    FAIL() << "no exception";
  } catch (const EImageError& error) {
    EXPECT_NE(std::string(error.what()).find("does not fit in 60 bytes"), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("1x1 pixels"), std::string::npos) << error.what();
  }
}

// Through the tool: the file on disk fits, the outcome tells the level and the encodes,
// a smaller picture leaves a note and its size; an unchanged source within the maximum is
// copied as it is, one above it is encoded.
TEST(FileSizeLimit, TheToolWritesWithinTheMaximumAndTellsHow) {
  TScratchFolder folder;
  const std::string source = folder.File("busy.png");
  testing::WriteImageFile<TPortableNetworkGraphic>(source, Busy(160, 120));
  const auto save = [&](int32_t format, int32_t maxBytes, const std::string& name, int size = 120) {
    TImageTool tool;
    tool.Options.TargetWidth = size * 4 / 3;
    tool.Options.TargetHeight = size;
    tool.Options.OutputFormat = format;
    tool.Options.MaxFileSize = maxBytes;
    tool.LoadFromFile(source);
    tool.ResizeImage();
    tool.SaveToFile(folder.File(name));
    return tool;
  };
  {
    const TImageTool tool = save(ImageFormatJpeg, 6000, "fits.jpg");
    EXPECT_LE(std::filesystem::file_size(folder.File("fits.jpg")), 6000u);
    EXPECT_GT(tool.LastSave.Quality, 1);
    EXPECT_LT(tool.LastSave.Quality, 100);
    EXPECT_GT(tool.LastSave.Tries, 2);
    EXPECT_EQ(tool.LastSave.Size, (TPoint{160, 120}));
    EXPECT_TRUE(tool.MetadataNotes.empty());
  }
  {
    // Half of what the lowest level takes at full size.
    TImageTool lowest;
    lowest.Options.TargetWidth = 160;
    lowest.Options.TargetHeight = 120;
    lowest.Options.OutputFormat = ImageFormatJpeg;
    lowest.Options.JpegQuality = 0;
    lowest.LoadFromFile(source);
    lowest.ResizeImage();
    lowest.SaveToFile(folder.File("lowest.jpg"));
    const auto maximum = static_cast<int32_t>(std::filesystem::file_size(folder.File("lowest.jpg")) / 2);
    const TImageTool tool = save(ImageFormatJpeg, maximum, "smaller.jpg");
    EXPECT_LE(std::filesystem::file_size(folder.File("smaller.jpg")), static_cast<uintmax_t>(maximum));
    EXPECT_LT(tool.LastSave.Size.X, 160);
    ASSERT_EQ(tool.MetadataNotes.size(), 1u);
    EXPECT_EQ(tool.MetadataNotes[0], "Made smaller, to " + std::to_string(tool.LastSave.Size.X) + "x" +
                                         std::to_string(tool.LastSave.Size.Y) + " pixels, to fit in " +
                                         std::to_string(maximum) + " bytes");
  }
  {
    // Without a maximum: one encode at the chosen level.
    const TImageTool tool = save(ImageFormatJpeg, 0, "plain.jpg");
    EXPECT_EQ(tool.LastSave.Quality, 100);
    EXPECT_EQ(tool.LastSave.Tries, 1);
  }
  const int64_t sourceBytes = static_cast<int64_t>(std::filesystem::file_size(source));
  {
    const TImageTool tool = save(ImageFormatNone, static_cast<int32_t>(sourceBytes), "same.png");
    EXPECT_EQ(testing::FileBytes(folder.File("same.png")), testing::FileBytes(source)) << "copied as it is";
    EXPECT_EQ(tool.LastSave.Tries, 0);
  }
  {
    const TImageTool tool = save(ImageFormatNone, static_cast<int32_t>(sourceBytes / 2), "half.png");
    EXPECT_LE(static_cast<int64_t>(std::filesystem::file_size(folder.File("half.png"))), sourceBytes / 2);
    EXPECT_LT(tool.LastSave.Size.X, 160);
    EXPECT_EQ(tool.LastSave.Quality, 0);
  }
  {
    // A file that cannot fit is not written.
    EXPECT_THROW(save(ImageFormatPng, 30, "never.png"), EImageError);
    EXPECT_FALSE(std::filesystem::exists(folder.File("never.png")));
  }
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

TEST(FileSizeLimit, SizesAsPeopleWriteThemAndBack) {
  const struct {
    const char* Text;
    std::optional<int32_t> Bytes;
    const char* Shown;  // MaxFileSizeText of the bytes
  } cases[] = {
      {"200K", 204800, "200K"},      {"200k", 204800, "200K"},    {"1.5M", 1572864, "1.5M"},
      {"1.5 MB", 1572864, "1.5M"},   {"300000", 300000, "300000"}, {"2048", 2048, "2K"},
      {"", 0, ""},                   {"0", 0, ""},                 {"None", 0, ""},
      {"1.25M", 1310720, "1280K"},   {"2G", std::nullopt, ""},     {"-1K", std::nullopt, ""},
      {"200X", std::nullopt, ""},    {"K", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseMaxFileSize(c.Text), c.Bytes) << c.Text;
    if (c.Bytes) {
      EXPECT_EQ(MaxFileSizeText(*c.Bytes), c.Shown) << c.Text;
      EXPECT_EQ(ParseMaxFileSize(MaxFileSizeText(*c.Bytes)), c.Bytes) << c.Text << " read back";
    }
  }
}

}  // namespace
}  // namespace vantrel
