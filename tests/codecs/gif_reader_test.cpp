/*
 * Loads GIF byte streams into TGIFImageEx and compares the decoded pixels, or the exception text,
 * with values worked out by hand. Files are mostly assembled block by block with TGifFileBuilder,
 * so that one block, colour table or cut-off point can be varied at a time. ReadGif loads the
 * bytes and packs the picture into 32-bit values, the same form that Opaque and Clear give for a
 * palette entry. A file with no usable frame gives an empty picture, while a truncated or foreign
 * one throws.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "codecs/GifImage.h"
#include "codecs/gif_file_builder.h"
#include "platform/Exception.h"

using namespace vantrel;
using namespace vantrel::testing;

namespace {

// Stays at 0x0 with no pixels when the file held no usable frame, which tests tell apart from a
// load that throws.
struct TGifRead {
  int Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;  // 0xRRGGBBAA, top row first

  // No bounds check: an x past the width reads from the next row, so tests assert the size before
  // they look at single pixels.
  uint32_t At(int x, int y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
};

// Exceptions from loading pass through to the caller. The layout expectation is skipped for an
// empty picture, where there are no pixels to interpret.
TGifRead ReadGif(const std::vector<uint8_t>& bytes) {
  TGIFImageEx gif;
  gif.LoadFromBytes(bytes);
  const TRasterImage& image = gif.Image();
  EXPECT_TRUE(image.Empty() || image.Layout() == TPixelLayout::Rgba8);
  TGifRead read{image.Width(), image.Height(), {}};
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      // Four bytes per pixel holds only for Rgba8, which is why the layout is checked above.
      const uint8_t* p = image.Row(y) + static_cast<size_t>(x) * 4;
      // Each byte is widened before the shift; as a plain int, a red of 200 shifted by 24 would
      // run into the sign bit. Red 200 with full alpha gives 0xC80000FF.
      read.Pixels.push_back(uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]);
    }
  return read;
}

// The entries differ from each other, so a wrong index shows as a wrong colour. Index 1 packs to
// 0xC80000FF and index 2 to 0x00C800FF.
const std::vector<TGifRgb> FourColours = {{10, 20, 30}, {200, 0, 0}, {0, 200, 0}, {0, 0, 200}};
constexpr uint32_t Opaque(const TGifRgb& c) {
  return uint32_t{c[0]} << 24 | uint32_t{c[1]} << 16 | uint32_t{c[2]} << 8 | 0xFF;
}
// Only alpha is cleared: a transparent pixel is expected to keep the red, green and blue of its
// entry, so {0, 0, 200} becomes 0x0000C800.
constexpr uint32_t Clear(const TGifRgb& c) {
  return Opaque(c) & 0xFFFFFF00;
}

// Indices gets width x height entries here and does not follow later changes to Width or Height.
// Tests use that to declare one size and code another.
TGifTestFrame Solid(int left, int top, int width, int height, uint8_t index) {
  return {.Left = left,
          .Top = top,
          .Width = width,
          .Height = height,
          .Indices = std::vector<uint8_t>(static_cast<size_t>(width) * height, index)};
}

}  // namespace

TEST(GifContentCheck, AcceptsOnlyTheTwoSignaturesAndRestoresThePosition) {
  struct TCase {
    std::string Bytes;
    bool Accepted;
  };
  // The strings with an explicit length keep their zero byte. Built from a plain literal they
  // would stop at it and test a short input instead of six bytes with one wrong character.
  const TCase cases[] = {
      {"GIF87a", true},
      {"GIF89a", true},
      {"GIF89a\x01\x00rest", true},
      {"gif89a", false},
      {"GIF89A", false},
      {"GIF88a", false},
      {"GIF90a", false},
      {"GIF89", false},
      {std::string("GIF8\0a", 6), false},
      {std::string("GIF89\0", 6), false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Bytes);
    // Two leading bytes so that a check reading from the wrong place would show.
    std::vector<uint8_t> bytes = {'x', 'y'};
    bytes.insert(bytes.end(), c.Bytes.begin(), c.Bytes.end());
    TMemoryStream stream(bytes);
    stream.SetPosition(2);
    EXPECT_EQ(TGIFImageEx::IsStreamFormat(stream), c.Accepted);
    // The position must come back for refused input too, including the cases that run out of bytes
    // before six are read.
    EXPECT_EQ(stream.Position(), 2);
  }
}

TEST(GifContentCheck, LoadingSomethingElseFailsWithWrongImageFormat) {
  TGIFImageEx gif;
  // Longer than a 13-byte GIF header, so the error has to come from the signature and not from a
  // lack of bytes.
  const std::string png = "\x89PNG\r\n\x1a\n0000000000000";
  try {
    gif.LoadFromBytes(std::vector<uint8_t>(png.begin(), png.end()));
    FAIL() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Wrong image format");
  }
}

TEST(GifReader, SmallFrameOnALargeScreenIsFilledByBackgroundOrTransparentEntry) {
  // 100x100 screen, one 10x10 frame at (20, 20): index 1 except one pixel of index 3.
  for (const bool transparent : {false, true}) {
    SCOPED_TRACE(transparent ? "transparent index 3" : "background index 2");
    TGifTestFrame frame = Solid(20, 20, 10, 10, 1);
    // Row 5, column 5 of the frame, which is (25, 25) on the screen.
    frame.Indices[5 * 10 + 5] = 3;
    TGifFileBuilder file;
    file.Header(100, 100, FourColours, /*backgroundIndex=*/2);
    // The control block has to precede the frame it applies to.
    if (transparent) file.Control(3);
    file.Frame(frame).Trailer();
    const TGifRead read = ReadGif(file.Result());
    ASSERT_EQ(read.Width, 100);
    ASSERT_EQ(read.Height, 100);
    // With a transparent entry the fill is that entry at alpha 0, and background index 2 is not
    // used; without one the fill is the opaque background colour.
    const uint32_t outside = transparent ? Clear(FourColours[3]) : Opaque(FourColours[2]);
    // The frame covers 20 to 29 in both directions, so 19 and 30 are the nearest pixels outside
    // each of its four sides.
    for (const auto& [x, y] : {std::pair{0, 0}, {19, 25}, {30, 25}, {25, 19}, {25, 30}, {99, 99}})
      EXPECT_EQ(read.At(x, y), outside) << x << "," << y;
    EXPECT_EQ(read.At(20, 20), Opaque(FourColours[1]));
    EXPECT_EQ(read.At(29, 29), Opaque(FourColours[1]));
    // A transparent frame pixel shows the fill; an opaque one of index 3 is copied.
    EXPECT_EQ(read.At(25, 25), transparent ? outside : Opaque(FourColours[3]));
  }
}

TEST(GifReader, AnimatedFileGivesItsFirstFrameAndSavesUnchangedBytes) {
  TGifFileBuilder file;
  // This frame covers the whole 4x3 screen with index 1, so an index 2 or 3 pixel below would mean
  // that a later frame was drawn.
  file.Header(4, 3, FourColours).Loop(0).Control(std::nullopt, 50).Frame(Solid(0, 0, 4, 3, 1));
  file.Comment("second frame follows").Control(0, 50).Frame(Solid(1, 1, 2, 2, 2));
  file.Loop(3, "ANIMEXTS1.0").Frame(Solid(0, 0, 4, 3, 3)).Trailer();
  TGIFImageEx gif;
  gif.LoadFromBytes(file.Result());
  // The pixels are read through a second object, so gif itself has only been loaded when it is
  // saved.
  const TGifRead read = ReadGif(file.Result());
  ASSERT_EQ(read.Pixels.size(), 12u);
  for (uint32_t pixel : read.Pixels) EXPECT_EQ(pixel, Opaque(FourColours[1]));
  // Untouched pixels: every frame of the file is written back as it was.
  TMemoryStream out;
  gif.SaveToStream(out);
  EXPECT_EQ(out.Bytes(), file.Result());
}

TEST(GifReader, InterlacedRowsArePutInPlace) {
  // Row y of the picture has index y % 4; 11 rows reach every pass.
  const int height = 11;
  TGifTestFrame frame{.Width = 3, .Height = height, .Interlaced = true};
  // Rows are appended in stored order: 0, 8, then 4, then 2, 6, 10, then 1, 3, 5, 7, 9. A reader
  // that left them in that order would show row 8, with index 0, at row 1, where index 1 is
  // expected.
  for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
    for (int y = start; y < height; y += step)
      for (int x = 0; x < 3; ++x) frame.Indices.push_back(static_cast<uint8_t>(y % 4));
  const TGifRead read = ReadGif(TGifFileBuilder().Header(3, height, FourColours).Frame(frame).Trailer().Result());
  ASSERT_EQ(read.Height, height);
  for (int y = 0; y < height; ++y) EXPECT_EQ(read.At(2, y), Opaque(FourColours[y % 4])) << "row " << y;
}

TEST(GifReader, GraphicControlAppliesOnlyToTheImageOfItsGroup) {
  // The first frame, marked transparent, fails to decode; the second has no
  // control block of its own and so must come out opaque.
  TGifTestFrame broken = Solid(0, 0, 2, 2, 1);
  broken.RawLzw = std::vector<uint8_t>{0xFF, 0xFF, 0xFF};
  TGifTestFrame second = Solid(0, 0, 2, 2, 1);
  // Index 0 is the entry that the first frame's control block marks transparent. If that setting
  // carried over, pixel (0, 0) would come out with alpha 0.
  second.Indices[0] = 0;
  const auto bytes =
      TGifFileBuilder().Header(2, 2, FourColours).Control(0).Frame(broken).Frame(second).Trailer().Result();
  const TGifRead read = ReadGif(bytes);
  ASSERT_EQ(read.Pixels.size(), 4u);
  EXPECT_EQ(read.At(0, 0), Opaque(FourColours[0]));
  EXPECT_EQ(read.At(1, 1), Opaque(FourColours[1]));
}

TEST(GifReader, FramePlacementOnTheScreen) {
  // Screen 10x8 filled by background index 0; frames of index 1.
  struct TCase {
    const char* Name;
    int Left, Top, Width, Height;
    // Differs from the declared size where that is zero or exceeds the screen: the reader then
    // takes the frame as 10x8, and the data must hold that many pixels.
    int DataWidth, DataHeight;  // pixels actually coded
    int ExpectWidth;            // 0: the frame was dropped and the file ends with it
    std::vector<std::pair<int, int>> Covered, Uncovered;
  };
  // Clipping example: a 6-wide frame at column 7 covers 7 to 12, of which 7 to 9 are on the
  // screen. A frame at column 11 shows nothing, yet it is accepted and the picture is all
  // background; at column 12 it is dropped and the picture is empty. The height follows the same
  // limit, with row 9 kept and row 10 dropped.
  const TCase cases[] = {
      {"inside", 2, 3, 4, 2, 4, 2, 10, {{2, 3}, {5, 4}}, {{1, 3}, {6, 3}, {2, 5}}},
      {"clipped at the right and bottom edges", 7, 6, 6, 2, 6, 2, 10, {{7, 6}, {9, 7}}, {{6, 6}, {9, 5}}},
      {"zero size means the screen's", 0, 0, 0, 0, 10, 8, 10, {{0, 0}, {9, 7}}, {}},
      {"larger than the screen means the screen's", 3, 2, 11, 9, 10, 8, 10, {{3, 2}, {9, 7}}, {{2, 2}, {3, 1}}},
      {"one pixel beyond the width is kept", 11, 0, 2, 2, 2, 2, 10, {}, {{9, 0}, {9, 1}}},
      {"one pixel beyond the height is kept", 0, 9, 2, 2, 2, 2, 10, {}, {{0, 7}, {1, 7}}},
      {"two pixels beyond the width is dropped", 12, 0, 2, 2, 2, 2, 0, {}, {}},
      {"two pixels beyond the height is dropped", 0, 10, 2, 2, 2, 2, 0, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TGifTestFrame frame = Solid(c.Left, c.Top, c.DataWidth, c.DataHeight, 1);
    // Changed only after Solid has sized Indices, so the coded data keeps its own dimensions.
    frame.Width = c.Width;
    frame.Height = c.Height;
    // A second, valid frame after it: a dropped frame leaves its code size byte
    // to be read as a block identifier, which ends the file before this one.
    const auto bytes =
        TGifFileBuilder().Header(10, 8, FourColours).Frame(frame).Frame(Solid(0, 0, 10, 8, 2)).Trailer().Result();
    const TGifRead read = ReadGif(bytes);
    ASSERT_EQ(read.Width, c.ExpectWidth);
    if (c.ExpectWidth == 0) {
      EXPECT_EQ(read.Height, 0);
      continue;
    }
    // The second frame would paint the whole screen with index 2, which matches neither list, so
    // these checks also prove that the first frame was the one used.
    for (const auto& [x, y] : c.Covered) EXPECT_EQ(read.At(x, y), Opaque(FourColours[1])) << x << "," << y;
    for (const auto& [x, y] : c.Uncovered) EXPECT_EQ(read.At(x, y), Opaque(FourColours[0])) << x << "," << y;
  }
}

TEST(GifReader, ColourTableChoice) {
  const std::vector<TGifRgb> local = {{1, 2, 3}, {4, 5, 6}};
  struct TCase {
    const char* Name;
    std::vector<TGifRgb> Global, Local;
    uint8_t LocalSizeBits;  // declared table size when no local table is present
    std::vector<uint8_t> Indices;
    std::vector<uint32_t> Expected;
  };
  // Size bits of 1 declare 2^(1+1) = 4 entries, so the grey ramp rises in steps of 255 / 3 = 85:
  // 0x00, 0x55, 0xAA, 0xFF.
  const TCase cases[] = {
      {"local table wins", FourColours, local, 0, {0, 1}, {Opaque(local[0]), Opaque(local[1])}},
      {"global table", FourColours, {}, 0, {3, 1}, {Opaque(FourColours[3]), Opaque(FourColours[1])}},
      {"index past the table is opaque black", FourColours, {}, 0, {7, 200}, {0x000000FF, 0x000000FF}},
      {"no table: grey ramp over the declared size",
       {},
       {},
       1,
       {0, 1, 2, 3},
       {0x000000FF, 0x555555FF, 0xAAAAAAFF, 0xFFFFFFFF}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // One row with one pixel per index, so Expected lines up with Indices.
    const int width = static_cast<int>(c.Indices.size());
    TGifTestFrame frame{.Width = width, .Height = 1, .Indices = c.Indices, .LocalTable = c.Local};
    TGifFileBuilder file;
    file.Header(width, 1, c.Global);
    // The descriptor is written byte by byte here. Its last byte is the LZW code size and must
    // equal the 8 passed to LiteralLzw, or the codes would be read at the wrong width.
    if (c.Local.empty() && c.LocalSizeBits) {
      // Frame with size bits set but no table flag.
      file.Byte(0x2C).Word(0).Word(0).Word(width).Word(1).Byte(c.LocalSizeBits).Byte(8);
      file.SubBlocks(LiteralLzw(c.Indices, 8));
    } else {
      file.Frame(frame);
    }
    EXPECT_EQ(ReadGif(file.Trailer().Result()).Pixels, c.Expected);
  }
}

TEST(GifReader, BlockStructure) {
  const TGifTestFrame frame = Solid(0, 0, 2, 1, 1);
  const uint32_t colour = Opaque(FourColours[1]);
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
    // Zero means that the file loads without an exception but yields no picture.
    size_t ExpectPixels;
  };
  // Returns the builder by value, so each case appends to its own file.
  auto header = [] { return TGifFileBuilder().Header(2, 1, FourColours); };
  std::vector<TCase> cases;
  cases.push_back(
      {"stray bytes before the first block", header().Bytes({0, 7, 0x99}).Frame(frame).Trailer().Result(), 2});
  // Each extension is a chain of length-prefixed sub-blocks closed by a zero: 12 then 2 bytes for
  // plain text, 11 then 2 for the application block. Misjudging one length would lose the frame
  // behind it.
  cases.push_back({"comment, plain text and unknown application blocks",
                   header()
                       .Comment("hello")
                       .Bytes({0x21, 0x01, 12, 0, 0, 0, 0, 2, 0, 1, 0, 8, 8, 1, 0, 2, 'h', 'i', 0})
                       .Bytes({0x21, 0xFF, 11, 'X', 'X', 'X', 'X', 'X', 'X', 'X', 'X', '1', '.', '0', 2, 9, 9, 0})
                       .Frame(frame)
                       .Trailer()
                       .Result(),
                   2});
  cases.push_back({"no trailer", header().Frame(frame).Result(), 2});
  cases.push_back({"header and trailer only", header().Trailer().Result(), 0});
  // Unlike the first case, the stray byte follows a block. It is not skipped, so the valid frame
  // behind it is never reached.
  cases.push_back({"a stray byte between blocks ends the file",
                   header().Comment("x").Byte(0x00).Frame(frame).Trailer().Result(), 0});
  cases.push_back({"an LZW error drops the frame, the next one is used",
                   header()
                       .Frame({.Width = 2, .Height = 1, .RawLzw = std::vector<uint8_t>{0x00, 0xFF, 0xFF}})
                       .Frame(frame)
                       .Trailer()
                       .Result(),
                   2});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TGifRead read = ReadGif(c.Bytes);
    ASSERT_EQ(read.Pixels.size(), c.ExpectPixels);
    for (uint32_t pixel : read.Pixels) EXPECT_EQ(pixel, colour);
  }
}

TEST(GifReader, TruncatedFileFailsWithAClearMessage) {
  // 13 header, 12 table, 6 comment, 8 control, 10 descriptor, 6 local table,
  // then the code size and the data sub-blocks, the second frame, the trailer.
  const auto full = TGifFileBuilder()
                        .Header(2, 1, FourColours)
                        .Comment("ab")
                        .Control(std::nullopt)
                        .Frame({.Width = 2, .Height = 1, .Indices = {1, 0}, .LocalTable = {{1, 2, 3}, {4, 5, 6}}})
                        .Frame(Solid(0, 0, 2, 1, 1))
                        .Trailer()
                        .Result();
  // Offset 55, where the first frame's code size byte stands.
  const size_t firstData = 13 + 12 + 6 + 8 + 10 + 6;
  struct TCase {
    size_t Length;
    const char* Message;
  };
  // The blocks end at 13, 25, 31, 39, 49 and 55 bytes. Length 24 is thus one short of the global
  // table, 26 and 29 stop inside the comment, 38 is one short of the control block, and 42 lies in
  // the descriptor. Length 56 has the code size but no data. Dropping three bytes from the end
  // removes the trailer, the zero terminator and the last data byte.
  for (const auto& c : {TCase{6, "Truncated GIF file: the header is incomplete"},
                        TCase{12, "Truncated GIF file: the header is incomplete"},
                        TCase{13, "Truncated GIF file: the global colour table is incomplete"},
                        TCase{24, "Truncated GIF file: the global colour table is incomplete"},
                        TCase{26, "Truncated GIF file: an extension block is incomplete"},
                        TCase{29, "Truncated GIF file: an extension block is incomplete"},
                        TCase{38, "Truncated GIF file: an extension block is incomplete"},
                        TCase{42, "Truncated GIF file: an image descriptor is incomplete"},
                        TCase{firstData - 1, "Truncated GIF file: a local colour table is incomplete"},
                        TCase{firstData + 1, "Truncated GIF file: the image data is incomplete"},
                        TCase{firstData + 3, "Truncated GIF file: the image data is incomplete"},
                        // The first frame is whole; all images of a file are read, so a cut in the
                        // second still fails the file.
                        TCase{full.size() - 3, "Truncated GIF file: the image data is incomplete"}}) {
    TGIFImageEx gif;
    try {
      gif.LoadFromBytes(std::vector<uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(c.Length)));
      // Does not leave the test, so the remaining lengths are still tried.
      ADD_FAILURE() << "no error at length " << c.Length;
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.Message) << c.Length;
    }
  }
}

TEST(GifReader, CodeSizesAboveEightDecode) {
  // The fixture starts at code size 11 (12-bit codes): indices 1, 2 / 2, 1.
  TGIFImageEx fixture;
  fixture.LoadFromBytes(ReadFileBytes(std::string(VANTREL_FIXTURES_DIR) + "/gif/lzw-code-size-11.gif"));
  // Decoding again from LoadedBytes works only if the object kept the whole file as it was read.
  const TGifRead read = ReadGif(std::vector<uint8_t>(fixture.LoadedBytes().begin(), fixture.LoadedBytes().end()));
  ASSERT_EQ(read.Width, 2);
  ASSERT_EQ(read.Height, 2);
  EXPECT_EQ(read.Pixels, (std::vector<uint32_t>{0xC80000FF, 0x00C800FF, 0x00C800FF, 0xC80000FF}));

  // The indices stay within 0 to 3, so only the code width changes. At size 9 the clear code is
  // 512 and codes start at 10 bits; at 11 they are 2048 and 12 bits.
  for (int codeSize = 9; codeSize <= 11; ++codeSize) {
    SCOPED_TRACE(codeSize);
    TGifTestFrame frame = Solid(0, 0, 3, 2, 0);
    frame.Indices = {0, 1, 2, 3, 2, 1};
    frame.MinCodeSize = codeSize;
    const TGifRead wide = ReadGif(TGifFileBuilder().Header(3, 2, FourColours).Frame(frame).Trailer().Result());
    EXPECT_EQ(wide.Pixels,
              (std::vector<uint32_t>{Opaque(FourColours[0]), Opaque(FourColours[1]), Opaque(FourColours[2]),
                                     Opaque(FourColours[3]), Opaque(FourColours[2]), Opaque(FourColours[1])}));
  }

  // A literal past every colour table (code size 9, index 300) reads as opaque black.
  std::vector<uint8_t> lzw;
  uint32_t buffer = 0;
  int bits = 0;
  // For code size 9 these are the clear code, literals 300 and 3, and the end code, packed ten
  // bits each with the lowest bits first.
  for (int code : {512, 300, 3, 513}) {
    buffer |= static_cast<uint32_t>(code) << bits;
    for (bits += 10; bits >= 8; bits -= 8, buffer >>= 8) lzw.push_back(static_cast<uint8_t>(buffer));
  }
  // Four ten-bit codes fill exactly five bytes, so this one is zero padding after the end code.
  lzw.push_back(static_cast<uint8_t>(buffer));
  TGifTestFrame past = Solid(0, 0, 2, 1, 0);
  past.MinCodeSize = 9;
  past.RawLzw = lzw;
  const TGifRead black = ReadGif(TGifFileBuilder().Header(2, 1, FourColours).Frame(past).Trailer().Result());
  // The second pixel shows that decoding stays in step after a literal that has no colour.
  EXPECT_EQ(black.Pixels, (std::vector<uint32_t>{0x000000FF, Opaque(FourColours[3])}));
}
