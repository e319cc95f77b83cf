#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "codecs/Bitmap.h"
#include "codecs/bmp_file_builder.h"
#include "platform/Stream.h"
#include "support/IndependentDecoder.h"
#include "support/ScratchFolder.h"

using namespace vantrel;
using namespace vantrel::testing;

// Files are spelled as TBmpSpec{.Field = ...}; GCC warns about every field left to its default.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// Pixels as 0xRRGGBBAA, top row first.
TRasterImage MakeImage(int width, int height, TPixelLayout layout, const std::vector<uint32_t>& pixels) {
  TRasterImage image(width, height, layout);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const uint32_t c = pixels[static_cast<size_t>(y) * width + x];
      uint8_t* p = image.Row(y) + static_cast<size_t>(x) * image.Channels();
      p[0] = static_cast<uint8_t>(c >> 24), p[1] = static_cast<uint8_t>(c >> 16), p[2] = static_cast<uint8_t>(c >> 8);
      if (image.HasAlpha()) p[3] = static_cast<uint8_t>(c);
    }
  return image;
}

// A width x height image of `colors` distinct colours (alpha varies too when colors > 2).
TRasterImage PatternImage(int width, int height, TPixelLayout layout, int colors) {
  std::vector<uint32_t> pixels;
  for (int i = 0; i < width * height; ++i) {
    const uint32_t k = static_cast<uint32_t>(i % colors);
    // Red and blue together tell k apart for k < 512, so the colours are distinct.
    const uint32_t r = k & 255, g = (255 - k * 11) & 255, b = ((k >> 8) * 97 + k * 5) & 255;
    pixels.push_back(r << 24 | g << 16 | b << 8 | (k > 1 ? k * 7 % 256 : 255));
  }
  return MakeImage(width, height, layout, pixels);
}

std::vector<uint8_t> EncodeBmp(const TRasterImage& image, int bitDepth) {
  TBitmap bitmap;
  bitmap.SetImage(image.Clone());
  bitmap.BitDepth = bitDepth;
  TMemoryStream stream;
  bitmap.SaveToStream(stream);
  return stream.TakeBytes();
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
uint32_t U16(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8;
}

// What a pixel becomes after a trip through 5 bits per channel.
uint8_t Through5Bits(uint8_t v) {
  return static_cast<uint8_t>(((v >> 3) * 255 + 15) / 31);
}

struct TTempDir : TScratchFolder {
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const auto file = File(name);
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return file;
  }
};

}  // namespace

TEST(BmpWriter, Writes24BitFileByteByByte) {
  // 3x2: rows of 9 bytes padded to 12, bottom row first.
  const auto bytes = EncodeBmp(
      MakeImage(3, 2, TPixelLayout::Rgb8, {0x010203FF, 0x040506FF, 0x070809FF, 0x0A0B0CFF, 0x0D0E0FFF, 0x101112FF}), 0);
  // clang-format off
  const std::vector<uint8_t> expected = {
      'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,                   // file header
      40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,     // size, width, height, planes, bits, BI_RGB
      24, 0, 0, 0, 100, 0, 0, 0, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // image size, ppm x/y, used, important
      0x0C, 0x0B, 0x0A, 0x0F, 0x0E, 0x0D, 0x12, 0x11, 0x10, 0, 0, 0,    // bottom row
      0x03, 0x02, 0x01, 0x06, 0x05, 0x04, 0x09, 0x08, 0x07, 0, 0, 0};   // top row
  // clang-format on
  EXPECT_EQ(bytes, expected);
}

TEST(BmpWriter, HeaderFieldsAndPaddingForEveryDepth) {
  struct TCase {
    int BitDepth;
    TPixelLayout Layout;
    uint32_t BitCount, Entries, Stride;
  };
  // A 5x3 image of two colours fits every depth.
  const TCase cases[] = {
      {1, TPixelLayout::Rgb8, 1, 2, 4},    {4, TPixelLayout::Rgba8, 4, 2, 4},    {8, TPixelLayout::Rgb8, 8, 2, 8},
      {15, TPixelLayout::Rgb8, 16, 0, 12}, {16, TPixelLayout::Rgba8, 16, 0, 12}, {24, TPixelLayout::Rgba8, 24, 0, 16},
      {32, TPixelLayout::Rgb8, 32, 0, 20}, {0, TPixelLayout::Rgb8, 24, 0, 16},   {0, TPixelLayout::Rgba8, 32, 0, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "depth " << c.BitDepth << " channels " << ChannelCount(c.Layout));
    const auto bytes = EncodeBmp(PatternImage(5, 3, c.Layout, 2), c.BitDepth);
    const uint32_t offset = 54 + 4 * c.Entries;
    ASSERT_EQ(bytes.size(), offset + 3 * c.Stride);
    EXPECT_EQ(U32(bytes, 2), bytes.size());
    EXPECT_EQ(U32(bytes, 6), 0u);
    EXPECT_EQ(U32(bytes, 10), offset);
    EXPECT_EQ(U32(bytes, 14), 40u);
    EXPECT_EQ(U32(bytes, 18), 5u);
    EXPECT_EQ(U32(bytes, 22), 3u);
    EXPECT_EQ(U16(bytes, 26), 1u);
    EXPECT_EQ(U16(bytes, 28), c.BitCount);
    EXPECT_EQ(U32(bytes, 30), 0u);
    EXPECT_EQ(U32(bytes, 34), 3 * c.Stride);
    EXPECT_EQ(U32(bytes, 38), 100u);
    EXPECT_EQ(U32(bytes, 42), 100u);
    EXPECT_EQ(U32(bytes, 46), c.Entries);
    EXPECT_EQ(U32(bytes, 50), 0u);
    const uint32_t used = (5 * c.BitCount + 7) / 8;
    for (uint32_t row = 0; row < 3; ++row)
      for (uint32_t i = used; i < c.Stride; ++i) EXPECT_EQ(bytes[offset + row * c.Stride + i], 0) << "row " << row;
  }
}

TEST(BmpWriter, PalettesHoldDistinctColoursInOrderOfFirstUse) {
  // Top row first in the image; the palette follows that order, the file stores the bottom row first.
  const auto image =
      MakeImage(3, 2, TPixelLayout::Rgba8, {0x112233FF, 0x445566FF, 0x11223300, 0x778899FF, 0x445566FF, 0x112233FF});
  const auto bytes8 = EncodeBmp(image, 8);
  ASSERT_EQ(U32(bytes8, 10), 54u + 12);
  const std::vector<uint8_t> palette(bytes8.begin() + 54, bytes8.begin() + 66);
  // Alpha is not part of a palette colour: 0x11223300 is the first colour again.
  EXPECT_EQ(palette, (std::vector<uint8_t>{0x33, 0x22, 0x11, 0, 0x66, 0x55, 0x44, 0, 0x99, 0x88, 0x77, 0}));
  EXPECT_EQ(std::vector<uint8_t>(bytes8.begin() + 66, bytes8.end()), (std::vector<uint8_t>{2, 1, 0, 0, 0, 1, 0, 0}));

  // 1 and 4 bits: first pixel in the highest bits; white is used first, so it is index 0.
  const auto two =
      MakeImage(10, 1, TPixelLayout::Rgb8, {0xFFFFFFFF, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0xFFFFFFFF, 0, 0, 0xFFFFFFFF});
  const auto bytes1 = EncodeBmp(two, 1);
  ASSERT_EQ(bytes1.size(), 54u + 8 + 4);
  EXPECT_EQ(std::vector<uint8_t>(bytes1.begin() + 62, bytes1.end()),
            (std::vector<uint8_t>{0b01100101, 0b10000000, 0, 0}));
  const auto bytes4 = EncodeBmp(two, 4);
  EXPECT_EQ(std::vector<uint8_t>(bytes4.begin() + 62, bytes4.end()),
            (std::vector<uint8_t>{0x01, 0x10, 0x01, 0x01, 0x10, 0, 0, 0}));
}

TEST(BmpWriter, DirectColourPixelForms) {
  const auto rgba = MakeImage(1, 1, TPixelLayout::Rgba8, {0xFF8007C4});
  // 15 and 16 bits: x1555, red in bits 10-14, the top bit clear.
  for (int depth : {15, 16}) {
    const auto bytes = EncodeBmp(rgba, depth);
    EXPECT_EQ(U16(bytes, 54), (31u << 10) | (16u << 5) | 0u) << depth;
  }
  // 32 bits keeps the alpha byte; an image without alpha writes it opaque.
  const auto withAlpha = EncodeBmp(rgba, 32);
  EXPECT_EQ(std::vector<uint8_t>(withAlpha.begin() + 54, withAlpha.end()),
            (std::vector<uint8_t>{0x07, 0x80, 0xFF, 0xC4}));
  const auto opaque = EncodeBmp(MakeImage(1, 1, TPixelLayout::Rgb8, {0xFF8007C4}), 32);
  EXPECT_EQ(std::vector<uint8_t>(opaque.begin() + 54, opaque.end()), (std::vector<uint8_t>{0x07, 0x80, 0xFF, 0xFF}));
}

TEST(BmpWriter, RejectsInvalidDepthsAndTooManyColours) {
  const auto image = PatternImage(4, 4, TPixelLayout::Rgb8, 3);
  for (int depth : {-1, 2, 3, 7, 12, 48}) {
    EXPECT_EQ(ThrownMessage([&] { EncodeBmp(image, depth); }), "Invalid color depth") << depth;
  }
  struct TCase {
    int BitDepth, Colors;
  };
  for (const auto& c : {TCase{1, 3}, TCase{4, 17}, TCase{8, 257}}) {
    const auto many = PatternImage(32, 32, TPixelLayout::Rgb8, c.Colors);
    EXPECT_NE(ThrownMessage([&] { EncodeBmp(many, c.BitDepth); }).find("Too many colors"), std::string::npos)
        << c.BitDepth;
    // One colour fewer fits.
    EXPECT_NO_THROW(EncodeBmp(PatternImage(32, 32, TPixelLayout::Rgb8, c.Colors - 1), c.BitDepth)) << c.BitDepth;
  }
  EXPECT_NE(ThrownMessage([&] { EncodeBmp(TRasterImage(0, 3, TPixelLayout::Rgb8), 0); }), "");
}

namespace {

struct TDepthCase {
  int BitDepth;
  TPixelLayout Layout;
  int Colors;
};
// Odd width so that every depth needs row padding.
const TDepthCase DepthCases[] = {
    {1, TPixelLayout::Rgb8, 2},     {4, TPixelLayout::Rgb8, 16},    {8, TPixelLayout::Rgba8, 200},
    {15, TPixelLayout::Rgb8, 500},  {16, TPixelLayout::Rgb8, 500},  {24, TPixelLayout::Rgb8, 500},
    {24, TPixelLayout::Rgba8, 500}, {32, TPixelLayout::Rgba8, 500}, {32, TPixelLayout::Rgb8, 500},
};

// The RGBA that a written pixel stands for.
std::array<uint8_t, 4> Expected(const TRasterImage& image, int x, int y, int bitDepth) {
  const uint8_t* p = image.Row(y) + static_cast<size_t>(x) * image.Channels();
  std::array<uint8_t, 4> e = {p[0], p[1], p[2], 255};
  if (bitDepth == 15 || bitDepth == 16) e = {Through5Bits(p[0]), Through5Bits(p[1]), Through5Bits(p[2]), 255};
  if (bitDepth == 32 && image.HasAlpha()) e[3] = p[3];
  return e;
}

}  // namespace

TEST(BmpWriter, EveryDepthReadsBackThroughOurReader) {
  for (const auto& c : DepthCases) {
    SCOPED_TRACE(::testing::Message() << "depth " << c.BitDepth << " channels " << ChannelCount(c.Layout));
    const auto image = PatternImage(37, 19, c.Layout, c.Colors);
    TBitmap bitmap;
    bitmap.LoadFromBytes(EncodeBmp(image, c.BitDepth));
    const TRasterImage& read = bitmap.Image();
    ASSERT_EQ(read.Width(), 37);
    ASSERT_EQ(read.Height(), 19);
    // Only 32 bits carries alpha; an opaque Rgb8 written at 32 bits has 255 there, which still reads as alpha.
    EXPECT_EQ(read.HasAlpha(), c.BitDepth == 32);
    for (int y = 0; y < 19; ++y)
      for (int x = 0; x < 37; ++x) {
        const auto e = Expected(image, x, y, c.BitDepth);
        const uint8_t* p = read.Row(y) + static_cast<size_t>(x) * read.Channels();
        ASSERT_EQ((std::array<uint8_t, 4>{p[0], p[1], p[2], read.HasAlpha() ? p[3] : uint8_t{255}}), e)
            << x << "," << y;
      }
  }
}

TEST(BmpWriter, QtDecodesEveryDepthWeWrite) {
  TTempDir dir;
  for (const auto& c : DepthCases) {
    SCOPED_TRACE(::testing::Message() << "depth " << c.BitDepth << " channels " << ChannelCount(c.Layout));
    const auto image = PatternImage(37, 19, c.Layout, c.Colors);
    const auto decoded = DecodeWithQt(dir.Write("out.bmp", EncodeBmp(image, c.BitDepth)));
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->Width, 37);
    ASSERT_EQ(decoded->Height, 19);
    for (int y = 0; y < 19; ++y)
      for (int x = 0; x < 37; ++x) {
        const auto e = Expected(image, x, y, c.BitDepth);
        const uint8_t* q = decoded->Pixel(x, y);
        // 5-bit channels may be widened differently (shift or rounding): within one step of 8.
        const int tolerance = c.BitDepth == 15 || c.BitDepth == 16 ? 8 : 0;
        // Qt takes the fourth byte of a 40-byte-header BI_RGB file as unused, so alpha is compared only
        // by our own reader and the byte checks above.
        const int channels = c.BitDepth == 32 ? 3 : 4;
        for (int ch = 0; ch < channels; ++ch)
          ASSERT_LE(std::abs(q[ch] - e[ch]), tolerance) << x << "," << y << " ch " << ch;
      }
  }
}

TEST(BmpGraphic, UnchangedPixelsSaveTheLoadedBytes) {
  // An RLE8 file (a form we never write): 2x1, one run of two index-1 pixels.
  TBmpSpec spec;
  spec.Width = 2, spec.BitCount = 8, spec.Compression = 1;
  spec.Palette = {0x000000, 0x336699};
  spec.Pixels = {2, 1, 0, 1};
  const auto rle = BuildBmp(spec);
  TBitmap bitmap;
  bitmap.LoadFromBytes(rle);
  TMemoryStream same;
  bitmap.SaveToStream(same);
  EXPECT_EQ(same.Bytes(), rle);

  bitmap.SetImage(bitmap.Image().Clone());
  TMemoryStream encoded;
  bitmap.SaveToStream(encoded);
  const auto bytes = encoded.TakeBytes();
  ASSERT_EQ(bytes.size(), 54u + 8);
  EXPECT_EQ(U32(bytes, 30), 0u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 54, bytes.end()),
            (std::vector<uint8_t>{0x99, 0x66, 0x33, 0x99, 0x66, 0x33, 0, 0}));
}

TEST(BmpGraphic, ContentCheckWantsBMAndRestoresThePosition) {
  struct TCase {
    std::vector<uint8_t> Bytes;
    bool Accepted;
  };
  const TCase cases[] = {{{'B', 'M', 0, 0}, true}, {{'B', 'M'}, true},     {{'B'}, false},
                         {{'b', 'm', 0}, false},   {{'M', 'B', 0}, false}, {{}, false}};
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = {'x'};
    bytes.insert(bytes.end(), c.Bytes.begin(), c.Bytes.end());
    TBytesViewStream stream(bytes);
    stream.SetPosition(1);
    EXPECT_EQ(TBitmap::IsStreamFormat(stream), c.Accepted) << c.Bytes.size();
    EXPECT_EQ(stream.Position(), 1);
  }
  TBitmap bitmap;
  EXPECT_EQ(ThrownMessage([&] { bitmap.LoadFromBytes({'G', 'I', 'F', '8'}); }), "Wrong image format");
}
