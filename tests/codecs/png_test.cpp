/*
 * Checks written PNG files by taking their bytes apart and by reading them back. For the first, an
 * encoded pattern is split into chunks, the joined IDAT data is inflated, and the samples are
 * compared with what the table's colour type calls for. For the second, our reader and Qt decode
 * the same bytes and must give the source pixels, less what the colour type cannot hold. Further
 * tests fix the limit of an indexed palette and when saving returns the loaded bytes.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "codecs/PortableNetworkGraphic.h"
#include "platform/Exception.h"
#include "support/IndependentDecoder.h"
#include "support/ScratchFolder.h"

using namespace vantrel;
using vantrel::testing::DecodeWithQt;

namespace {

struct TChunk {
  std::string Type;
  std::vector<uint8_t> Data;
};

// The bytes are widened to unsigned before the shift; as an int, a first byte of 0x80 or more
// would run into the sign bit.
uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Splits a PNG into its chunks, checking the signature and every CRC on the way.
std::vector<TChunk> Chunks(const std::vector<uint8_t>& png) {
  static const uint8_t signature[] = {137, 'P', 'N', 'G', '\r', '\n', 26, '\n'};
  EXPECT_GE(png.size(), 8u);
  EXPECT_EQ(std::memcmp(png.data(), signature, 8), 0);
  std::vector<TChunk> chunks;
  // Length, type and CRC take 12 bytes even without data, so a shorter rest ends the walk. An IHDR
  // with 13 bytes of data moves at from 8 to 33.
  for (size_t at = 8; at + 12 <= png.size();) {
    const uint32_t length = BigEndian32(&png[at]);
    // A length running past the end stops the walk before the data and CRC are read; the chunks
    // found so far are returned.
    if (at + 12 + length > png.size()) break;
    TChunk chunk{std::string(reinterpret_cast<const char*>(&png[at + 4]), 4),
                 std::vector<uint8_t>(png.begin() + at + 8, png.begin() + at + 8 + length)};
    EXPECT_EQ(BigEndian32(&png[at + 8 + length]), crc32(0, &png[at + 4], 4 + length)) << chunk.Type;
    chunks.push_back(std::move(chunk));
    at += 12 + length;
  }
  return chunks;
}

std::vector<uint8_t> Inflate(const std::vector<uint8_t>& compressed, size_t expectedSize) {
  // The spare byte exposes data that is too long: one extra byte gives a larger size for the
  // caller to catch, and more than that makes uncompress fail with Z_BUF_ERROR.
  std::vector<uint8_t> out(expectedSize + 1);
  uLongf size = out.size();
  EXPECT_EQ(uncompress(out.data(), &size, compressed.data(), compressed.size()), Z_OK);
  out.resize(size);
  return out;
}

// A small image whose every pixel differs, so that misplaced rows or channels show.
TRasterImage Pattern(int width, int height, TPixelLayout layout) {
  TRasterImage image(width, height, layout);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = image.Row(y) + static_cast<size_t>(x) * image.Channels();
      // At 7 by 5, the largest size used here, nothing wraps: red reaches 244, green 203 and blue
      // 168, and alpha goes down to 15, so no pixel is fully transparent.
      p[0] = static_cast<uint8_t>(x * 40 + y), p[1] = static_cast<uint8_t>(y * 50 + 3),
      p[2] = static_cast<uint8_t>(x * y * 7);
      if (image.HasAlpha()) p[3] = static_cast<uint8_t>(255 - x * 20 - y * 30);
    }
  return image;
}

// Without a type the layout decides the colour type. The image is moved into the graphic, so a
// caller that still needs its pixels passes a clone.
std::vector<uint8_t> Encode(TRasterImage image, std::optional<TPngColorType> type = std::nullopt) {
  TPortableNetworkGraphic png;
  png.SetImage(std::move(image));
  png.ColorType = type;
  TMemoryStream stream;
  png.SaveToStream(stream);
  return stream.TakeBytes();
}

std::vector<uint8_t> Rgba(const TRasterImage& image, int x, int y) {
  const uint8_t* p = image.Row(y) + static_cast<size_t>(x) * image.Channels();
  return {p[0], p[1], p[2], image.HasAlpha() ? p[3] : uint8_t{255}};
}

// The weights add up to 1000 and the result is rounded, not cut: 40, 3, 0, the pattern's pixel (1,
// 0), gives 13.721 and so 14.
uint8_t Luma(const std::vector<uint8_t>& rgba) {
  return static_cast<uint8_t>(std::lround((299 * rgba[0] + 587 * rgba[1] + 114 * rgba[2]) / 1000.0));
}

class TTempFolder : public vantrel::testing::TScratchFolder {
 public:
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
    const auto path = File(name);
    // The unnamed stream closes at the end of this statement, so the file is complete before a
    // decoder gets its path.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }
};

// IhdrColorType and Channels must agree, since the rows are cut up by Channels: 1 for types 0 and
// 3, 2 for type 4, 3 for type 2 and 4 for type 6.
struct TWriteCase {
  const char* Name;
  TPixelLayout Layout;
  std::optional<TPngColorType> Type;
  uint8_t IhdrColorType;
  size_t Channels;  // samples per pixel in the file
};

const TWriteCase WriteCases[] = {
    {"rgb8-from-layout", TPixelLayout::Rgb8, std::nullopt, 2, 3},
    {"rgba8-from-layout", TPixelLayout::Rgba8, std::nullopt, 6, 4},
    {"grey", TPixelLayout::Rgb8, TPngColorType::Grey, 0, 1},
    {"grey-alpha", TPixelLayout::Rgba8, TPngColorType::GreyAlpha, 4, 2},
    {"rgba-from-rgb8", TPixelLayout::Rgb8, TPngColorType::Rgba, 6, 4},
    {"rgb-from-rgba8", TPixelLayout::Rgba8, TPngColorType::Rgb, 2, 3},
    {"indexed", TPixelLayout::Rgba8, TPngColorType::Indexed, 3, 1},
};

// What a file sample set should hold for one source pixel.
std::vector<uint8_t> ExpectedSamples(const TWriteCase& c, const std::vector<uint8_t>& rgba,
                                     const std::vector<uint8_t>& palette) {
  switch (c.IhdrColorType) {
    case 0:
      return {Luma(rgba)};
    case 4:
      return {Luma(rgba), rgba[3]};
    case 2:
      return {rgba[0], rgba[1], rgba[2]};
    case 6:
      return {rgba[0], rgba[1], rgba[2], rgba[3]};
    default:
      // Searches the palette found in the file, so its order is free as long as the indexes follow
      // it. Alpha plays no part, as an indexed file is expected without tRNS.
      for (size_t i = 0; i * 3 < palette.size(); ++i)
        if (palette[i * 3] == rgba[0] && palette[i * 3 + 1] == rgba[1] && palette[i * 3 + 2] == rgba[2])
          return {static_cast<uint8_t>(i)};
      ADD_FAILURE() << "colour missing from the palette";
      return {0};
  }
}

}  // namespace

// The written form: only IHDR, PLTE for indexed, IDAT and IEND; 8-bit samples of the
// chosen colour type, no interlace, filter byte 0 on every row, zlib's default level.
TEST(PngWriter, ChunksHeaderAndRowsOfEachColorType) {
  const int width = 7, height = 5;
  for (const TWriteCase& c : WriteCases) {
    SCOPED_TRACE(c.Name);
    const TRasterImage source = Pattern(width, height, c.Layout);
    const std::vector<TChunk> chunks = Chunks(Encode(source.Clone(), c.Type));

    std::vector<std::string> types;
    std::vector<uint8_t> idat, palette;
    for (const TChunk& chunk : chunks) {
      // Neighbouring chunks of one type count once, so IDAT may be split freely, but another chunk
      // between two IDATs would show.
      if (types.empty() || types.back() != chunk.Type) types.push_back(chunk.Type);
      if (chunk.Type == "IDAT") idat.insert(idat.end(), chunk.Data.begin(), chunk.Data.end());
      if (chunk.Type == "PLTE") palette = chunk.Data;
    }
    const std::vector<std::string> expectedTypes = c.IhdrColorType == 3
                                                       ? std::vector<std::string>{"IHDR", "PLTE", "IDAT", "IEND"}
                                                       : std::vector<std::string>{"IHDR", "IDAT", "IEND"};
    EXPECT_EQ(types, expectedTypes);

    ASSERT_EQ(chunks[0].Data.size(), 13u);
    const uint8_t* ihdr = chunks[0].Data.data();
    EXPECT_EQ(BigEndian32(ihdr), uint32_t(width));
    EXPECT_EQ(BigEndian32(ihdr + 4), uint32_t(height));
    EXPECT_EQ(ihdr[8], 8) << "bit depth";
    EXPECT_EQ(ihdr[9], c.IhdrColorType);
    EXPECT_EQ(ihdr[10], 0) << "compression";
    EXPECT_EQ(ihdr[11], 0) << "filter method";
    EXPECT_EQ(ihdr[12], 0) << "interlace";

    // zlib records its level class in the stream header: 2 is the default level.
    ASSERT_GE(idat.size(), 2u);
    EXPECT_EQ(idat[1] >> 6, 2);
    // One filter byte, then the samples: an RGB row 7 pixels wide is 22 bytes, and five rows are
    // 110.
    const size_t stride = 1 + width * c.Channels;
    const std::vector<uint8_t> raw = Inflate(idat, stride * height);
    ASSERT_EQ(raw.size(), stride * height);
    for (int y = 0; y < height; ++y) {
      EXPECT_EQ(raw[y * stride], 0) << "filter byte of row " << y;
      for (int x = 0; x < width; ++x) {
        // Filter 0 leaves the samples as they are, so they can be cut out directly: in RGB, pixel
        // 2 of row 1 is bytes 29 to 31.
        const std::vector<uint8_t> samples(raw.begin() + y * stride + 1 + x * c.Channels,
                                           raw.begin() + y * stride + 1 + (x + 1) * c.Channels);
        EXPECT_EQ(samples, ExpectedSamples(c, Rgba(source, x, y), palette)) << x << "," << y;
      }
    }
  }
}

// Our reader and Qt's read back what we write, with the same pixels.
TEST(PngWriter, ReadBackByOurReaderAndByQt) {
  TTempFolder folder;
  for (const TWriteCase& c : WriteCases) {
    SCOPED_TRACE(c.Name);
    const TRasterImage source = Pattern(6, 4, c.Layout);
    const std::vector<uint8_t> bytes = Encode(source.Clone(), c.Type);
    TPortableNetworkGraphic ours;
    ours.LoadFromBytes(bytes);
    const auto qt = DecodeWithQt(folder.Write(std::string(c.Name) + ".png", bytes));
    ASSERT_TRUE(qt);
    ASSERT_EQ(ours.Width(), 6);
    ASSERT_EQ(ours.Height(), 4);
    ASSERT_EQ(qt->Width, 6);
    // An indexed file counts as having no alpha although its source has one, so both readers must
    // give 255 there.
    const bool fileHasAlpha = c.IhdrColorType == 4 || c.IhdrColorType == 6;
    EXPECT_EQ(ours.Image().HasAlpha(), fileHasAlpha);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 6; ++x) {
        std::vector<uint8_t> expected = Rgba(source, x, y);
        // Luma is worked out before the three values are overwritten, so it still sees the source
        // colour.
        if (c.IhdrColorType == 0 || c.IhdrColorType == 4) expected[0] = expected[1] = expected[2] = Luma(expected);
        if (!fileHasAlpha) expected[3] = 255;
        EXPECT_EQ(Rgba(ours.Image(), x, y), expected) << x << "," << y;
        EXPECT_EQ(std::vector<uint8_t>(qt->Pixel(x, y), qt->Pixel(x, y) + 4), expected) << x << "," << y;
      }
  }
}

// Tries both sides of the limit: 256 colours are written and the last one reads back exactly,
// while 257 must raise an error.
TEST(PngWriter, IndexedTakesAtMost256Colours) {
  for (const int colours : {256, 257}) {
    TRasterImage image(colours, 1, TPixelLayout::Rgb8);
    // Red wraps after 255 and green takes the high part, so colour 256 is (0, 1, 9) and still
    // differs from colour 0, (0, 0, 9).
    for (int x = 0; x < colours; ++x) {
      uint8_t* p = image.Row(0) + x * 3;
      p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(x >> 8), p[2] = 9;
    }
    if (colours <= 256) {
      TPortableNetworkGraphic png;
      png.LoadFromBytes(Encode(std::move(image), TPngColorType::Indexed));
      EXPECT_EQ(png.Width(), colours);
      EXPECT_EQ(Rgba(png.Image(), colours - 1, 0), (std::vector<uint8_t>{255, 0, 9, 255}));
    } else {
      try {
        Encode(std::move(image), TPngColorType::Indexed);
        ADD_FAILURE() << "no error";
      } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Too many colors to use indexed PNG color type");
      }
    }
  }
}

// Until the pixels change, saving writes the loaded bytes; after, it encodes.
TEST(PngWriter, UnchangedGraphicWritesLoadedBytes) {
  // The file is grey but loads as Rgb8, which encodes to colour type 2 by default, so a copy of
  // the loaded bytes and a fresh encode can be told apart.
  std::vector<uint8_t> original = Encode(Pattern(3, 3, TPixelLayout::Rgb8), TPngColorType::Grey);
  TPortableNetworkGraphic png;
  png.LoadFromBytes(original);
  TMemoryStream unchanged;
  png.SaveToStream(unchanged);
  EXPECT_EQ(unchanged.Bytes(), original);
  // An identical clone is enough to count as a change.
  png.SetImage(png.Image().Clone());
  TMemoryStream encoded;
  png.SaveToStream(encoded);
  // Byte 9 of IHDR is the colour type; 0 here would mean the loaded file's type had been kept.
  EXPECT_EQ(Chunks(encoded.Bytes())[0].Data[9], 2) << "re-encoded from the Rgb8 layout";
}
