#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/AvifImage.h"
#include "codecs/HeifImage.h"
#include "codecs/PortableNetworkGraphic.h"
#include "codecs/lossy_codec_support.h"
#include "platform/Exception.h"
#include "support/IndependentDecoder.h"
#include "support/ScratchFolder.h"

using namespace vantrel;
using namespace vantrel::testing;

namespace {

// The brands of the file's "ftyp" box, the major one first.
std::vector<std::string> Brands(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> brands;
  if (bytes.size() < 16 || std::memcmp(bytes.data() + 4, "ftyp", 4) != 0) return brands;
  const size_t size = size_t{bytes[0]} << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
  brands.emplace_back(reinterpret_cast<const char*>(bytes.data()) + 8, 4);
  for (size_t at = 16; at + 4 <= size && at + 4 <= bytes.size(); at += 4)
    brands.emplace_back(reinterpret_cast<const char*>(bytes.data()) + at, 4);
  return brands;
}

bool Contains(const std::vector<std::string>& list, const char* item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

struct TWriteCase {
  const char* Name;
  int Width, Height;
  TPixelLayout Layout;
};

// Small pictures: HEVC and AV1 encoding is slow.
const TWriteCase WriteCases[] = {
    {"one-pixel", 1, 1, TPixelLayout::Rgb8},
    {"odd-rgb", 33, 17, TPixelLayout::Rgb8},
    {"odd-rgba", 33, 17, TPixelLayout::Rgba8},
};

// Written lossy, read back by heif-convert within the tolerance of quality 90 on smooth ramps
// (mean difference at most 3 levels, no channel off by more than 24, colours premultiplied by
// alpha); our reader gives what heif-convert gives for the same file, to one level.
template <typename T>
void CheckReadBackByHeifConvert(const char* extension, const char* brand) {
  TScratchFolder folder;
  for (const TWriteCase& c : WriteCases) {
    SCOPED_TRACE(c.Name);
    const TRasterImage source = SmoothPicture(c.Width, c.Height, c.Layout);
    const std::vector<uint8_t> bytes = EncodeAs<T>(source.Clone(), 90);
    EXPECT_TRUE(Contains(Brands(bytes), brand));
    TMemoryStream check(bytes);
    EXPECT_TRUE(T::IsStreamFormat(check));
    const auto reference = DecodeWithHeifConvert(WriteBytes(folder.File(std::string(c.Name) + extension), bytes));
    ASSERT_TRUE(reference);
    const TDifference difference = Difference(source, *reference, true);
    ASSERT_TRUE(difference.Sized);
    EXPECT_LE(difference.Mean, 3.0);
    EXPECT_LE(difference.Max, 24);
    const TRasterImage ours = DecodeAs<T>(bytes);
    EXPECT_EQ(ours.HasAlpha(), source.HasAlpha());
    EXPECT_LE(Difference(ours, *reference, true).Max, 1);
  }
}

}  // namespace

TEST(HeifWriter, ReadBackByHeifConvertWithinTolerance) {
  CheckReadBackByHeifConvert<THeifImage>(".heic", "heic");
}

// The HEVC encoder refuses long thin pictures with only "Invalid image size": the error names
// its limit, while one just within it is written and read back at its size.
TEST(HeifWriter, ElongatedPicturesNameTheEncodersLimit) {
  const struct {
    int Width, Height;
    bool Written;
  } cases[] = {{8192, 2, false}, {2, 8192, false}, {10000, 16, false}, {4000, 2, true}, {4400, 32, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + "x" + std::to_string(c.Height));
    const TRasterImage source = SmoothPicture(c.Width, c.Height, TPixelLayout::Rgb8);
    try {
      const std::vector<uint8_t> bytes = EncodeAs<THeifImage>(source.Clone(), 50);
      EXPECT_TRUE(c.Written);
      const TRasterImage back = DecodeAs<THeifImage>(bytes);
      EXPECT_EQ(back.Width(), c.Width);
      EXPECT_EQ(back.Height(), c.Height);
    } catch (const Exception& error) {
      EXPECT_FALSE(c.Written) << error.what();
      EXPECT_NE(std::string(error.what()).find("more than 4216 pixels only with at least 32 pixels on the other side"),
                std::string::npos)
          << error.what();
    }
  }
}

TEST(AvifWriter, ReadBackByHeifConvertWithinTolerance) {
  CheckReadBackByHeifConvert<TAvifImage>(".avif", "avif");
}

namespace {

std::string Fixture(const std::string& name) {
  return std::string(VANTREL_FIXTURES_DIR) + "/" + name;
}

bool IsRed(const TRasterImage& image, int x, int y) {
  const uint8_t* p = image.Row(y) + static_cast<size_t>(x) * image.Channels();
  return p[0] > 170 && p[1] < 90 && p[2] < 90;
}

}  // namespace

// Files of libheif's and libavif's own encoders: 8, 10 and 12 bits, alpha, an EXIF
// orientation without a rotation of the picture, which is shown as stored (the HEIF
// rotation, not the EXIF tag, turns a picture), and two pictures in one file, of which the
// primary one is read. The red mark at the top left shows that
// nothing was turned; each file reads as heif-convert reads it (to one level, two for
// the deep ones, which heif-convert writes as 16-bit PNG).
TEST(HeifReader, FilesOfTheReferenceEncoders) {
  TScratchFolder folder;
  const struct {
    const char* File;
    bool Avif;
    bool Alpha;
    int Tolerance;
  } cases[] = {
      {"heif/plain.heic", false, false, 1},        {"heif/alpha.heic", false, true, 1},
      {"heif/10-bit.heic", false, false, 2},       {"heif/exif-orientation-6.heic", false, false, 1},
      {"heif/burst-of-two.heic", false, false, 1}, {"avif/8-bit.avif", true, false, 1},
      {"avif/10-bit.avif", true, false, 2},        {"avif/12-bit.avif", true, false, 2},
      {"avif/alpha.avif", true, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const std::vector<uint8_t> bytes = ReadBytes(Fixture(c.File));
    const TRasterImage ours = c.Avif ? DecodeAs<TAvifImage>(bytes) : DecodeAs<THeifImage>(bytes);
    ASSERT_EQ(ours.Width(), 24);
    ASSERT_EQ(ours.Height(), 16);
    EXPECT_EQ(ours.HasAlpha(), c.Alpha);
    EXPECT_TRUE(IsRed(ours, 1, 1));
    EXPECT_FALSE(IsRed(ours, 22, 14));
    const std::string copy = folder.File(std::string(c.File).substr(5));
    std::filesystem::copy_file(Fixture(c.File), copy);
    const auto reference = DecodeWithHeifConvert(copy);
    ASSERT_TRUE(reference);
    EXPECT_LE(Difference(ours, *reference, true).Max, c.Tolerance);
  }
}

// A portrait photo as phones store it: a grid of 2 x 2 tiles of 64 x 64 cropped to 128 x 96,
// turned a quarter clockwise by its rotation, with an EXIF block saying the same. It is read
// upright (96 x 128), whole, as heif-convert reads it; the EXIF block comes along, and its
// orientation must not turn the picture again.
TEST(HeifReader, PhoneGridIsComposedAndTurnedUpright) {
  THeifImage heif;
  heif.LoadFromBytes(ReadBytes(Fixture("heif/phone-grid-2x2-irot.heic")));
  const TRasterImage& image = heif.Image();
  ASSERT_EQ(image.Width(), 96);
  ASSERT_EQ(image.Height(), 128);
  // Tiles red, green / blue, yellow; turned clockwise, the left column shows the cropped
  // bottom row of tiles.
  auto dominant = [&](int x, int y) {
    const uint8_t* p = image.Row(y) + static_cast<size_t>(x) * 3;
    return std::string(p[0] > 150 ? "r" : "") + (p[1] > 150 ? "g" : "") + (p[2] > 150 ? "b" : "");
  };
  EXPECT_EQ(dominant(80, 10), "r");
  EXPECT_EQ(dominant(80, 110), "g");
  EXPECT_EQ(dominant(10, 10), "b");
  EXPECT_EQ(dominant(10, 110), "rg");
  TScratchFolder folder;
  std::filesystem::copy_file(Fixture("heif/phone-grid-2x2-irot.heic"), folder.File("phone.heic"));
  const auto reference = DecodeWithHeifConvert(folder.File("phone.heic"));
  ASSERT_TRUE(reference);
  EXPECT_LE(Difference(image, *reference, true).Max, 1);
  ASSERT_FALSE(heif.EmbeddedMetadata.Exif.empty());
  EXPECT_EQ(heif.EmbeddedMetadata.Orientation, 1);
}

TEST(HeifReader, ContentCheckWantsTheBrandsOfEachFormat) {
  const std::vector<uint8_t> heic = ReadBytes(Fixture("heif/plain.heic"));
  const std::vector<uint8_t> avif = ReadBytes(Fixture("avif/8-bit.avif"));
  TMemoryStream heicStream(heic), avifStream(avif);
  EXPECT_TRUE(THeifImage::IsStreamFormat(heicStream));
  EXPECT_FALSE(TAvifImage::IsStreamFormat(heicStream));
  EXPECT_TRUE(TAvifImage::IsStreamFormat(avifStream));
  // Every AVIF file also has the general still-image brand: the HEIF class reads it too.
  EXPECT_TRUE(THeifImage::IsStreamFormat(avifStream));
  EXPECT_EQ(DecodeAs<THeifImage>(avif).Width(), 24);
  TAvifImage wrong;
  EXPECT_THROW(wrong.LoadFromBytes(heic), Exception);
}
