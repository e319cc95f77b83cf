#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/PortableNetworkGraphic.h"
#include "platform/Exception.h"

using namespace vantrel;

namespace {

std::string FixturePath(const std::string& name) {
  return std::string(VANTREL_FIXTURES_DIR) + "/png/" + name;
}

// The message of the error a load ends in, or "" when it loads.
std::string LoadError(const std::vector<uint8_t>& bytes) {
  TPortableNetworkGraphic png;
  try {
    png.LoadFromBytes(bytes);
  } catch (const Exception& e) {
    return e.what()[0] ? e.what() : "(empty message)";
  }
  return "";
}

std::vector<uint8_t> ValidPng(TPixelLayout layout, std::optional<TPngColorType> type) {
  TRasterImage image(9, 7, layout);
  for (size_t i = 0; i < image.ByteSize(); ++i) image.Data()[i] = static_cast<uint8_t>(i * 37 % 11 * 23);
  TPortableNetworkGraphic png;
  png.SetImage(std::move(image));
  png.ColorType = type;
  TMemoryStream stream;
  png.SaveToStream(stream);
  return stream.TakeBytes();
}

}  // namespace

// Each broken file ends in an exception naming the fault; none crashes, hangs or
// touches memory outside its buffers (this suite runs under ASan and UBSan).
TEST(PngCorrupt, BrokenFixturesFailWithAMessage) {
  const struct {
    const char* File;
    const char* MessagePart;
  } cases[] = {
      {"truncated-in-header.png", "end of PNG data"},
      {"truncated-in-idat.png", "end of PNG data"},
      {"missing-iend.png", "end of PNG data"},
      {"bad-crc-ihdr.png", "CRC"},
      {"bad-crc-idat.png", "CRC"},
      {"huge-declared-size.png", "width exceeds"},
      {"over-pixel-limit.png", "20000x20000"},
      {"zero-width.png", "width is zero"},
      {"bad-bit-depth.png", "bit depth"},
      {"bad-zlib-data.png", ""},
      {"bad-filter-type.png", "filter"},
      {"short-image-data.png", "image data"},
      {"missing-idat.png", "IEND: out of place"},
      {"missing-plte.png", "PLTE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const std::string message = LoadError(ReadFileBytes(FixturePath(c.File)));
    EXPECT_NE(message, "") << "loaded";
    EXPECT_NE(message.find(c.MessagePart), std::string::npos) << message;
  }
}

// Palette indexes beyond the table are not an error to libpng; the load must stay
// inside its buffers and give an image of the declared size.
TEST(PngCorrupt, PaletteIndexPastTableStaysInBounds) {
  TPortableNetworkGraphic png;
  try {
    png.LoadFromBytes(ReadFileBytes(FixturePath("palette-index-past-table.png")));
  } catch (const Exception& e) {
    SUCCEED() << e.what();
    return;
  }
  EXPECT_EQ(png.Width(), 4);
  EXPECT_EQ(png.Height(), 3);
}

// A valid file cut at any length fails, since the end chunk is then missing.
TEST(PngCorrupt, EveryTruncationFails) {
  for (const auto& bytes :
       {ValidPng(TPixelLayout::Rgba8, std::nullopt), ValidPng(TPixelLayout::Rgb8, TPngColorType::Indexed)})
    for (size_t length = 0; length < bytes.size(); ++length)
      EXPECT_NE(LoadError(std::vector<uint8_t>(bytes.begin(), bytes.begin() + length)), "") << "length " << length;
}

// Any damaged byte is caught by a CRC, the zlib check or a header rule.
TEST(PngCorrupt, EveryDamagedByteFails) {
  const std::vector<uint8_t> bytes = ValidPng(TPixelLayout::Rgb8, std::nullopt);
  for (size_t at = 0; at < bytes.size(); ++at) {
    std::vector<uint8_t> damaged = bytes;
    damaged[at] ^= 0x55;
    EXPECT_NE(LoadError(damaged), "") << "byte " << at;
  }
}
