/*
 * Feeds hand-built BMP bytes to TBitmap and checks the decoded pixels, or the message when a file
 * is refused. The tests describe files as TBmpSpec values, BuildBmp turns them into bytes, and
 * Read loads these and flattens the picture into one number per pixel, so that pictures with and
 * without alpha compare alike. Opaque brings expected colours into the same form. The tests share
 * no changing state, so they can run in any order. The last one gives the same bytes to Qt as well
 * and compares the two decodings channel by channel.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "codecs/Bitmap.h"
#include "codecs/bmp_file_builder.h"
#include "platform/Exception.h"
#include "support/IndependentDecoder.h"
#include "support/ScratchFolder.h"

using namespace vantrel;
using namespace vantrel::testing;

// Files are spelled as TBmpSpec{.Field = ...}; GCC warns about every field left to its default.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

struct TRead {
  int Width = 0, Height = 0;
  bool Alpha = false;
  std::vector<uint32_t> Pixels;  // 0xRRGGBBAA, top row first; 0xFF alpha for Rgb8
};

// Loads the bytes and copies the picture out pixel by pixel. Nothing is caught here, so an
// exception from loading reaches the caller; the test of broken palettes depends on that.
TRead Read(const std::vector<uint8_t>& bytes) {
  TBitmap bitmap;
  bitmap.LoadFromBytes(bytes);
  const TRasterImage& image = bitmap.Image();
  TRead read{image.Width(), image.Height(), image.HasAlpha(), {}};
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      // Steps by the channel count and asks for each row anew, so the copy does not assume that
      // rows follow one another without gaps.
      const uint8_t* p = image.Row(y) + static_cast<size_t>(x) * image.Channels();
      // The cast matters: p[0] would otherwise be promoted to a signed int, which a value of 128
      // or more shifted by 24 overflows. The fourth byte is read only with alpha, since an RGB
      // pixel has none and the last one would be read past its end.
      read.Pixels.push_back(static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 |
                            (image.HasAlpha() ? p[3] : 255));
    }
  return read;
}

// The picture used for the header kinds: 3x2, top row first.
const std::vector<uint32_t> SixColours = {0x102030, 0x405060, 0x708090, 0xA0B0C0, 0xD0E0F0, 0xFF0001};

// Moves the colour up one byte and puts full alpha below it: 0x102030 becomes 0x102030FF.
std::vector<uint32_t> Opaque(const std::vector<uint32_t>& rgb) {
  std::vector<uint32_t> out;
  for (uint32_t c : rgb) out.push_back(c << 8 | 0xFF);
  return out;
}

}  // namespace

// Stores one picture under different headers, depths and row orders; the expected pixels never
// change, so a difference points at the header handling.
TEST(BmpReader, EveryHeaderKindInBothRowOrders) {
  struct TCase {
    uint32_t HeaderSize;
    uint16_t BitCount;
    bool TopDown;
  };
  // The 12-byte header appears bottom-up only: its height is a 16-bit field, and the format has no
  // negative height there.
  const TCase cases[] = {{12, 24, false}, {12, 8, false},  {40, 24, false},  {40, 8, true},   {52, 24, false},
                         {56, 24, true},  {108, 8, false}, {124, 24, false}, {124, 24, true}, {124, 8, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "header " << c.HeaderSize << " bits " << c.BitCount << " top-down "
                                      << c.TopDown);
    // A negative height marks the rows as stored top first. The reader must still report a height
    // of 2, which is checked below.
    TBmpSpec spec{.HeaderSize = c.HeaderSize, .Width = 3, .Height = c.TopDown ? -2 : 2, .BitCount = c.BitCount};
    std::vector<std::vector<uint8_t>> rows(2);
    for (int y = 0; y < 2; ++y) {
      // y counts picture rows from the top, while rows is in file order. Bottom-up, picture row 0
      // goes to rows[1], the last row in the file.
      auto& row = rows[c.TopDown ? y : 1 - y];
      for (int x = 0; x < 3; ++x) {
        const uint32_t rgb = SixColours[y * 3 + x];
        // With 8 bits the pixel's position doubles as its palette index, so pixel (2, 1) stores 5
        // and finds SixColours[5]. With 24 bits the bytes go out as blue, green, red.
        if (c.BitCount == 8)
          row.push_back(static_cast<uint8_t>(y * 3 + x));
        else
          row.insert(row.end(),
                     {static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb >> 16)});
      }
    }
    // ColorsUsed stays 0, which for 8 bits would mean 256 colours; the pixel offset right after
    // the sixth entry is what ends the palette.
    if (c.BitCount == 8) spec.Palette = SixColours;
    spec.Pixels = PaddedRows(rows);
    const TRead read = Read(BuildBmp(spec));
    EXPECT_EQ(read.Width, 3);
    EXPECT_EQ(read.Height, 2);
    EXPECT_FALSE(read.Alpha);
    EXPECT_EQ(read.Pixels, Opaque(SixColours));
  }
}

TEST(BmpReader, PalettedPixelsAndShortPalettes) {
  struct TCase {
    const char* Name;
    TBmpSpec Spec;
    std::vector<uint32_t> Expected;  // 0xRRGGBB, one row
  };
  // In the first case the bits 10011010 01 give white for each 1 and black for each 0; the last
  // six bits of the second byte are padding. In the 4-bit case 0x21 0x00 gives the indices 2, 1,
  // 0, and the final low nibble is unused.
  const TCase cases[] = {
      {"1 bit, first pixel in the top bit",
       {.Width = 10, .BitCount = 1, .Palette = {0x000000, 0xFFFFFF}, .Pixels = {0b10011010, 0b01000000, 0, 0}},
       {0xFFFFFF, 0, 0, 0xFFFFFF, 0xFFFFFF, 0, 0xFFFFFF, 0, 0, 0xFFFFFF}},
      {"4 bits, high nibble first, odd width",
       {.Width = 3, .BitCount = 4, .Palette = {0x111111, 0x222222, 0x333333}, .Pixels = {0x21, 0x00, 0, 0}},
       {0x333333, 0x222222, 0x111111}},
      {"colours used: 2",
       {.Width = 3, .BitCount = 8, .ColorsUsed = 2, .Palette = {0x0000FF, 0x00FF00}, .Pixels = {1, 1, 0, 0}},
       {0x00FF00, 0x00FF00, 0x0000FF}},
      {"palette cut short by the pixel offset",
       {.Width = 3, .BitCount = 8, .Palette = {0xAA0000, 0x00BB00, 0x0000CC}, .Pixels = {2, 1, 0, 0}},
       {0x0000CC, 0x00BB00, 0xAA0000}},
      {"more colours than 2^bits, all present: the first 2^bits count",
       {.Width = 2,
        .BitCount = 1,
        .ColorsUsed = 3,
        .Palette = {0x123456, 0x654321, 0xFFFFFF},
        .Pixels = {0b01000000, 0, 0, 0}},
       {0x123456, 0x654321}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TRead read = Read(BuildBmp(c.Spec));
    EXPECT_FALSE(read.Alpha);
    EXPECT_EQ(read.Pixels, Opaque(c.Expected));
  }
}

TEST(BmpReader, IndicesPastThePaletteAndImpossiblePaletteSizesFail) {
  struct TCase {
    const char* Name;
    TBmpSpec Spec;
    const char* Message;
  };
  // Where several indices are bad, the first in the row is reported: the stored 2, 3, 255 must
  // name 3. In the last case the count itself is refused, because 300 exceeds both the 2 colours
  // of 1 bit and the 2 entries before the pixels.
  const TCase cases[] = {
      {"past colours used",
       {.Width = 3, .BitCount = 8, .ColorsUsed = 2, .Palette = {0x0000FF, 0x00FF00}, .Pixels = {1, 7, 0, 0}},
       "BMP palette index 7 is out of range (palette of 2 colours)"},
      {"past a palette cut short by the pixel offset",
       {.Width = 3, .BitCount = 8, .Palette = {0xAA0000, 0x00BB00, 0x0000CC}, .Pixels = {2, 3, 255, 0}},
       "BMP palette index 3 is out of range (palette of 3 colours)"},
      {"4 bits, low nibble past the palette",
       {.Width = 2, .BitCount = 4, .Palette = {0x111111, 0x222222}, .Pixels = {0x12, 0, 0, 0}},
       "BMP palette index 2 is out of range (palette of 2 colours)"},
      {"more colours than 2^bits and than the file holds",
       {.Width = 2, .BitCount = 1, .ColorsUsed = 300, .Palette = {0x123456, 0x654321}, .Pixels = {0b01000000, 0, 0, 0}},
       "Invalid BMP palette size (300 colours for 1 bits per pixel, room for 2)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      Read(BuildBmp(c.Spec));
      // Reached only when the load did not throw; without it, a reader accepting the file would
      // pass unnoticed.
      ADD_FAILURE() << "loaded";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
  }
}

TEST(BmpReader, BitFieldMasksAndAlphaRules) {
  // Spells a stored pixel in little-endian order: 0x0410 in 2 bytes becomes 0x10, 0x04.
  auto le = [](uint32_t v, int bytes) {
    std::vector<uint8_t> out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return out;
  };
  struct TCase {
    const char* Name;
    uint32_t HeaderSize;
    uint16_t BitCount;
    uint32_t Compression;
    std::vector<uint32_t> Masks;
    std::vector<uint32_t> Values;  // two stored pixels
    bool Alpha;
    std::vector<uint32_t> Expected;  // 0xRRGGBBAA
  };
  // Narrow channels are scaled to 0..255 with rounding. In 0x0410 under 565 masks, green is 32 of
  // 63, giving 129.5 and so 0x82, and blue is 16 of 31, giving 131.6 and so 0x84. For plain 32
  // bits the alpha decision covers the whole picture: one non-zero alpha byte makes the other
  // pixel's zero count as transparent.
  const TCase cases[] = {
      {"565 masks after a 40-byte header",
       40,
       16,
       3,
       {0xF800, 0x07E0, 0x001F},
       {0xF800, 0x0410},
       false,
       {0xFF0000FF, 0x008284FF}},
      {"565 masks inside a V5 header",
       124,
       16,
       3,
       {0xF800, 0x07E0, 0x001F, 0},
       {0x07E0, 0x001F},
       false,
       {0x00FF00FF, 0x0000FFFF}},
      {"16 bits without masks: 555", 40, 16, 0, {}, {0x7C00, 0xC210}, false, {0xFF0000FF, 0x848484FF}},
      {"16-bit alpha mask is not used",
       56,
       16,
       3,
       {0x0F00, 0x00F0, 0x000F, 0xF000},
       {0x0F80, 0x1234},
       false,
       {0xFF8800FF, 0x223344FF}},
      {"32-bit masks without alpha",
       40,
       32,
       3,
       {0xFF0000, 0xFF00, 0xFF},
       {0xAB123456, 0x00FFFFFF},
       false,
       {0x123456FF, 0xFFFFFFFF}},
      {"10-10-10 channels",
       40,
       32,
       3,
       {0x3FF00000, 0x000FFC00, 0x000003FF},
       {0x3FF80000, 0x00000201},
       false,
       {0xFF8000FF, 0x000080FF}},
      {"V3 alpha mask, even all zero",
       56,
       32,
       3,
       {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
       {0x80102030, 0x00405060},
       true,
       {0x10203080, 0x40506000}},
      {"ALPHABITFIELDS after a 40-byte header",
       40,
       32,
       6,
       {0xFF, 0xFF00, 0xFF0000, 0xFF000000},
       {0x40302010, 0xFF000000},
       true,
       {0x10203040, 0x000000FF}},
      {"plain 32 bits, all alpha bytes zero: no alpha",
       40,
       32,
       0,
       {},
       {0x00112233, 0x00445566},
       false,
       {0x112233FF, 0x445566FF}},
      {"plain 32 bits, one alpha byte set", 40, 32, 0, {}, {0x00112233, 0x01445566}, true, {0x11223300, 0x44556601}},
      {"V5 header, plain 32 bits: masks in the header are ignored",
       124,
       32,
       0,
       {0xFF, 0xFF00, 0xFF0000, 0},
       {0x7F112233, 0x00445566},
       true,
       {0x1122337F, 0x44556600}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TBmpSpec spec{
        .HeaderSize = c.HeaderSize, .Width = 2, .BitCount = c.BitCount, .Compression = c.Compression, .Masks = c.Masks};
    for (uint32_t v : c.Values) {
      const auto bytes = le(v, c.BitCount / 8);
      spec.Pixels.insert(spec.Pixels.end(), bytes.begin(), bytes.end());
    }
    // Height keeps its default of 1, so both pixels form a single row. They take 4 or 8 bytes,
    // already a multiple of 4.
    spec.Pixels = PaddedRows({spec.Pixels});
    const TRead read = Read(BuildBmp(spec));
    EXPECT_EQ(read.Alpha, c.Alpha);
    EXPECT_EQ(read.Pixels, c.Expected);
  }
}

TEST(BmpReader, Rle8RunsEscapesAndSkippedPixels) {
  // File rows from the bottom. Row 0: a run of two 1s, then an absolute run 2,3,1 that fills
  // the 5-pixel row (odd length, so one pad byte), end of line. Row 1: a delta right 1, up 1
  // skips the rest of it and lands on row 2 at x=1; one 3; end of bitmap.
  const std::vector<uint8_t> rle = {2, 1, 0, 3, 2, 3, 1, 0, 0, 0, 0, 2, 1, 1, 1, 3, 0, 1};
  const std::vector<uint32_t> palette = {0x101010, 0xFF0000, 0x00FF00, 0x0000FF};
  const uint32_t k = 0x101010, r = 0xFF0000, g = 0x00FF00, b = 0x0000FF;
  // The same bytes serve both heights: file row 0 is the bottom of the picture for 3 and the top
  // for -3.
  for (int height : {3, -3}) {
    SCOPED_TRACE(height);
    const TRead read = Read(
        BuildBmp({.Width = 5, .Height = height, .BitCount = 8, .Compression = 1, .Palette = palette, .Pixels = rle}));
    // Skipped pixels read as palette entry 0.
    std::vector<std::vector<uint32_t>> fileRows = {{r, r, g, b, r}, {k, k, k, k, k}, {k, b, k, k, k}};
    // Swapping the outer rows reverses all three, as the middle one stays in place.
    if (height > 0) std::swap(fileRows[0], fileRows[2]);
    std::vector<uint32_t> expected;
    for (const auto& row : fileRows) expected.insert(expected.end(), row.begin(), row.end());
    EXPECT_EQ(read.Pixels, Opaque(expected));
  }
}

// The count of an absolute run is in pixels, not bytes: 5 covers three bytes, the last low nibble
// unused. Taken as bytes, it would swallow the pad byte and the start of the end marker.
TEST(BmpReader, Rle4RunsAlternateNibbles) {
  // Row 0: a run of five alternating 1,2; end of line. Row 1: an absolute run of five nibbles
  // 3,2,1,0,2 (three bytes, one pad byte); end of bitmap.
  const std::vector<uint8_t> rle = {5, 0x12, 0, 0, 0, 5, 0x32, 0x10, 0x20, 0, 0, 1};
  const TRead read = Read(BuildBmp({.Width = 5,
                                    .Height = 2,
                                    .BitCount = 4,
                                    .Compression = 2,
                                    .Palette = {0x000000, 0x111111, 0x222222, 0x333333},
                                    .Pixels = rle}));
  EXPECT_EQ(read.Pixels, Opaque({0x333333, 0x222222, 0x111111, 0x000000, 0x222222,  // top: file row 1
                                 0x111111, 0x222222, 0x111111, 0x222222, 0x111111}));
}

// The hand-built forms above, read by Qt as well: our reading of them is not only our own.
// Qt assumes full palettes (so ColorsUsed is set), knows no 56-byte header, ignores plain
// 32-bit alpha and paints RLE-skipped pixels its own way, so the files avoid those.
TEST(BmpReader, QtReadsTheHandBuiltFormsAlike) {
  struct TCase {
    const char* Name;
    TBmpSpec Spec;
    int Tolerance;  // Qt widens 5- and 6-bit channels by shifting, we by rounding
  };
  // The tolerance of 8 for 565 covers the widest gap: a full 5-bit channel shifted is 31 * 8 =
  // 248, against 255 when rounded. The run-length cases write all five pixels of both rows,
  // leaving none skipped.
  const TCase cases[] = {
      {"core 24",
       {.HeaderSize = 12, .Width = 2, .Height = 2, .Pixels = PaddedRows({{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}})},
       0},
      {"V5 8 bits top-down",
       {.HeaderSize = 124,
        .Width = 3,
        .Height = -2,
        .BitCount = 8,
        .ColorsUsed = 6,
        .Palette = SixColours,
        .Pixels = PaddedRows({{0, 1, 2}, {5, 4, 3}})},
       0},
      {"V4 1 bit",
       {.HeaderSize = 108,
        .Width = 10,
        .BitCount = 1,
        .ColorsUsed = 2,
        .Palette = {0x123456, 0xFEDCBA},
        .Pixels = {0b10110010, 0b11000000, 0, 0}},
       0},
      {"565",
       {.Width = 3,
        .BitCount = 16,
        .Compression = 3,
        .Masks = {0xF800, 0x07E0, 0x001F},
        .Pixels = {0x00, 0xF8, 0x10, 0x04, 0xFF, 0xFF, 0, 0}},
       8},
      {"RLE8 runs and absolute",
       {.Width = 5,
        .Height = 2,
        .BitCount = 8,
        .Compression = 1,
        .ColorsUsed = 3,
        .Palette = {0x101010, 0xFF0000, 0x00FF00},
        .Pixels = {3, 1, 2, 2, 0, 0, 0, 5, 2, 1, 0, 1, 2, 0, 0, 1}},
       0},
      {"RLE4 runs and absolute",
       {.Width = 5,
        .Height = 2,
        .BitCount = 4,
        .Compression = 2,
        .ColorsUsed = 4,
        .Palette = {0x000000, 0x111111, 0x222222, 0x333333},
        .Pixels = {5, 0x12, 0, 0, 0, 5, 0x32, 0x10, 0x20, 0, 0, 1}},
       0},
  };
  const TScratchFolder scratch;
  const auto& dir = scratch.Path();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto bytes = BuildBmp(c.Spec);
    const auto file = (dir / "case.bmp").string();
    // The stream is a temporary, closed at the end of this statement, so the bytes are on file
    // before Qt opens it by name. Each case overwrites the previous file.
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto qt = DecodeWithQt(file);
    // Stops the test before an empty result is dereferenced. The size checks below likewise come
    // before the loop, which indexes Qt's pixels by our pixel count.
    ASSERT_TRUE(qt);
    const TRead ours = Read(bytes);
    ASSERT_EQ(qt->Width, ours.Width);
    ASSERT_EQ(qt->Height, ours.Height);
    // Channel 0 is red in the top byte (shift 24) and channel 3 alpha in the lowest (shift 0),
    // matching the byte order of Rgba.
    for (size_t i = 0; i < ours.Pixels.size(); ++i)
      for (int ch = 0; ch < 4; ++ch)
        EXPECT_LE(std::abs(qt->Rgba[i * 4 + ch] - static_cast<int>((ours.Pixels[i] >> (24 - 8 * ch)) & 255)),
                  c.Tolerance)
            << "pixel " << i << " channel " << ch;
  }
}
