/*
 * Feeds damaged BMP files to TBitmap and checks that each one decodes or ends in a
 * vantrel::Exception. Stored fixtures, each with one known fault, are matched with the message
 * they have to give. Small files built in memory by ValidFiles cover several header, depth and
 * compression forms; they are then cut at each length and changed byte by byte.
 * LoadsOrFailsCleanly is the judge for both of those tests, and it lets any other kind of
 * exception through to fail them.
 */
#include <gtest/gtest.h>

#include <string>

#include "codecs/Bitmap.h"
#include "codecs/bmp_file_builder.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

using namespace vantrel;
using namespace vantrel::testing;

// Files are spelled as TBmpSpec{.Field = ...}; GCC warns about every field left to its default.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

std::vector<uint8_t> Fixture(const std::string& name) {
  return ReadFileBytes(VANTREL_FIXTURES_DIR "/bmp/" + name);
}

// Decodes; a vantrel::Exception is an orderly failure and gives false, anything else fails the test.
bool LoadsOrFailsCleanly(const std::vector<uint8_t>& bytes) {
  TBitmap bitmap;
  try {
    bitmap.LoadFromBytes(bytes);
  } catch (const Exception&) {
    return false;
  }
  return true;
}

}  // namespace

TEST(BmpCorrupt, BrokenFilesFailWithTheirFault) {
  struct TCase {
    const char* File;
    const char* Message;  // part of the message
  };
  // The numbers in the messages are part of the check, since they show that the header was read
  // correctly. The most negative height is a case of its own: its magnitude, 2147483648, does not
  // fit a signed 32-bit integer, so it cannot simply be negated in that type.
  const TCase cases[] = {
      {"truncated-in-header.bmp", "truncated in its header"},
      {"truncated-in-masks.bmp", "truncated in its header"},
      {"unknown-header-size.bmp", "Unsupported BMP header size (64 bytes)"},
      {"zero-width.bmp", "Invalid BMP width (0)"},
      {"negative-width.bmp", "Invalid BMP width (-5)"},
      {"zero-height.bmp", "Invalid BMP height (0)"},
      {"two-planes.bmp", "Invalid BMP plane count (2)"},
      {"two-bit-depth.bmp", "Unsupported BMP bit depth (2 bits per pixel)"},
      {"core-32-bit.bmp", "Unsupported BMP bit depth (32 bits per pixel)"},
      {"embedded-jpeg.bmp", "Unsupported BMP compression 4 (embedded JPEG)"},
      {"embedded-png.bmp", "Unsupported BMP compression 5 (embedded PNG)"},
      {"unknown-compression.bmp", "Unsupported BMP compression 11"},
      {"rle8-with-24-bits.bmp", "RLE8 compression with 24 bits per pixel"},
      {"rle4-with-8-bits.bmp", "RLE4 compression with 8 bits per pixel"},
      {"bitfields-with-8-bits.bmp", "bit-field masks with 8 bits per pixel"},
      {"alphabitfields-in-v2-header.bmp", "alpha bit mask missing"},
      {"huge-declared-size.bmp", "Image size 100000x100000 exceeds the supported limit"},
      {"too-many-pixels.bmp", "Image size 20000x20000 exceeds the supported limit"},
      {"most-negative-height.bmp", "Image size 2x2147483648 exceeds the supported limit"},
      {"offset-past-end.bmp", "offset 100000 is past the end of the file"},
      {"offset-inside-headers.bmp", "offset 20 lies inside the headers"},
      {"non-contiguous-mask.bmp", "red bit mask 0x0000F801 (the bits are not contiguous)"},
      {"mask-wider-than-pixel.bmp", "red bit mask 0x00FF0000 for 16 bits per pixel"},
      {"truncated-pixel-data.bmp", "BMP pixel data is truncated (28 of 33 bytes)"},
      {"truncated-rle.bmp", "RLE data is truncated"},
      {"rle-absolute-past-data.bmp", "RLE data is truncated"},
      {"rle-without-end.bmp", "RLE data is truncated"},
      // Damage that used to be painted over: clipped runs, skipped deltas, black pixels.
      {"rle-run-past-row.bmp",
       "BMP RLE data is corrupt: a run of 255 pixels at column 0 of row 0 passes the end of the row (3 pixels)"},
      {"rle-run-past-image.bmp", "BMP RLE data is corrupt: it goes on past the last row"},
      {"rle-delta-past-image.bmp",
       "BMP RLE data is corrupt: a delta from column 1 of row 0 moves past the image (2x2)"},
      {"palette-index-past-table.bmp", "BMP palette index 2 is out of range (palette of 2 colours)"},
      {"rle-palette-index-past-table.bmp", "BMP palette index 2 is out of range (palette of 2 colours)"},
      {"palette-larger-than-file.bmp", "Invalid BMP palette size (100000 colours for 8 bits per pixel, room for 4)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    TBitmap bitmap;
    const std::string message = ThrownMessage([&] { bitmap.LoadFromBytes(Fixture(c.File)); });
    EXPECT_NE(message.find(c.Message), std::string::npos) << message;
    // A failed load must not leave the object claiming that it holds the file's bytes.
    EXPECT_FALSE(bitmap.HasLoadedBytes());
  }
}

namespace {

struct TValidFile {
  const char* Name;
  std::vector<uint8_t> Bytes;
  size_t ShortestReadable;  // a shorter file must fail; only the last row's padding may be missing
};

// Covers the forms that take different ways through a decoder: bottom-up and top-down rows,
// palettes, bit masks, and both run-length codings. The last argument of add is the padding of the
// final row, which is what a file may lack and still load.
std::vector<TValidFile> ValidFiles() {
  // Four entries, so the palette indexes used below stay within 0 to 3.
  const std::vector<uint32_t> grey = {0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF};
  std::vector<TValidFile> files;
  auto add = [&](const char* name, const TBmpSpec& spec, size_t lastRowPadding) {
    auto bytes = BuildBmp(spec);
    // Taken before the bytes are moved into the list.
    const size_t size = bytes.size();
    files.push_back({name, std::move(bytes), size - lastRowPadding});
  };
  // Rows are padded to a multiple of 4 bytes: three pixels of 3 bytes make 9, stored as 12, so 3
  // bytes of the last row carry nothing.
  add("24 bits", {.Width = 3, .Height = 3, .Pixels = std::vector<uint8_t>(36, 7)}, 3);
  add("core 8 bits",
      {.HeaderSize = 12,
       .Width = 5,
       .Height = 2,
       .BitCount = 8,
       .Palette = grey,
       .Pixels = {0, 1, 2, 3, 0, 0, 0, 0, 3, 2, 1, 0, 3, 0, 0, 0}},
      3);
  // The negative height marks rows stored from the top. Three 4-bit pixels take 2 bytes, and 0x12,
  // 0x30 holds the indexes 1, 2, 3 and an unused half byte.
  add("4 bits top-down",
      {.Width = 3, .Height = -2, .BitCount = 4, .Palette = grey, .Pixels = {0x12, 0x30, 0, 0, 0x31, 0x20, 0, 0}}, 2);
  // Two 32-bit pixels fill 8 bytes exactly, so there is no padding and the loss of a single byte
  // has to fail.
  add("V5 32-bit bit fields",
      {.HeaderSize = 124,
       .Width = 2,
       .Height = 2,
       .BitCount = 32,
       .Compression = 3,
       .Masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000},
       .Pixels = std::vector<uint8_t>(16, 0x80)},
      0);
  add("565 masks after the header",
      {.Width = 1,
       .Height = 2,
       .BitCount = 16,
       .Compression = 3,
       .Masks = {0xF800, 0x07E0, 0x001F},
       .Pixels = {0x1F, 0, 0, 0, 0xE0, 0x07, 0, 0}},
      2);
  // The data is a run of two 1s, three literal pixels with a fill byte, an end of line, a delta of
  // one column and one row, a single pixel, and the end mark. As the end mark comes last, any cut
  // has to fail.
  add("RLE8",
      {.Width = 5,
       .Height = 3,
       .BitCount = 8,
       .Compression = 1,
       .Palette = grey,
       .Pixels = {2, 1, 0, 3, 2, 3, 1, 0, 0, 0, 0, 2, 1, 1, 1, 3, 0, 1}},
      0);
  // A run alternates between the two halves of its byte, so 5, 0x12 gives 1, 2, 1, 2, 1. The
  // second row is five literal pixels in 3 bytes and a fill byte.
  add("RLE4",
      {.Width = 5,
       .Height = 2,
       .BitCount = 4,
       .Compression = 2,
       .Palette = grey,
       .Pixels = {5, 0x12, 0, 0, 0, 5, 0x32, 0x10, 0x20, 0, 0, 1}},
      0);
  return files;
}

}  // namespace

TEST(BmpCorrupt, EveryTruncationFailsCleanlyUnlessOnlyPaddingIsMissing) {
  for (const auto& file : ValidFiles()) {
    SCOPED_TRACE(file.Name);
    // The whole file has to load first; otherwise the failures of the shorter ones would prove
    // nothing.
    ASSERT_TRUE(LoadsOrFailsCleanly(file.Bytes));
    for (size_t length = 0; length < file.Bytes.size(); ++length) {
      const std::vector<uint8_t> cut(file.Bytes.begin(), file.Bytes.begin() + static_cast<std::ptrdiff_t>(length));
      // Checked in both directions: a cut into real data has to fail, and a cut within the last
      // padding has to load. The 24-bit file may lose up to 3 bytes.
      EXPECT_EQ(LoadsOrFailsCleanly(cut), length >= file.ShortestReadable) << "length " << length;
    }
  }
}

// Every single-byte change of a valid file either decodes or fails with our exception:
// under the sanitizers this also proves that no header value leads outside the data.
TEST(BmpCorrupt, SingleByteChangesNeverEscapeTheData) {
  for (const auto& file : ValidFiles()) {
    SCOPED_TRACE(file.Name);
    for (size_t at = 0; at < file.Bytes.size(); ++at)
      for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}, static_cast<uint8_t>(file.Bytes[at] ^ 0x80),
                            static_cast<uint8_t>(file.Bytes[at] + 1)}) {
        // A fresh copy each time, so that changes do not add up.
        auto changed = file.Bytes;
        changed[at] = value;
        // The result is ignored because either outcome is allowed; only a foreign exception, a
        // crash or a sanitizer report counts as failure.
        LoadsOrFailsCleanly(changed);
      }
  }
}
