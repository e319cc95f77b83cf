/*
 * Turns a raster image into an uncompressed BMP, sent to the stream as one header block followed
 * by one write per row. Depth, emptiness, palette size and file size are all checked before the
 * first write, so an image refused here leaves the stream untouched. At 8 bits and below, a first
 * pass over the pixels collects the palette and a second looks each pixel up in it; deeper formats
 * convert pixels directly. One row buffer is reused throughout.
 */
#include "codecs/BmpWriter.h"

#include <cstring>
#include <unordered_map>
#include <vector>

#include "codecs/BmpFormat.h"
#include "platform/Exception.h"
#include "platform/Format.h"

namespace vantrel {

namespace {

constexpr uint32_t PixelsPerMetre = 100;

uint32_t PackRgb(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
}

// The image's distinct colours in order of first appearance (top row first).
// Alpha plays no part: palette entries have none.
struct TPalette {
  std::vector<uint32_t> Colors;
  std::unordered_map<uint32_t, uint8_t> Index;
};

// The limit is tested only when a new colour turns up, so a 1-bit image with exactly two colours
// passes and the third distinct one throws. With at most 256 entries, every index fits the uint8_t
// in the map.
TPalette BuildPalette(const TRasterImage& image, int bitsPerPixel) {
  const size_t maxColors = size_t{1} << bitsPerPixel;
  const int channels = image.Channels();
  TPalette palette;
  for (int y = 0; y < image.Height(); ++y) {
    const uint8_t* p = image.Row(y);
    for (int x = 0; x < image.Width(); ++x, p += channels) {
      const uint32_t rgb = PackRgb(p);
      if (palette.Index.contains(rgb)) continue;
      if (palette.Colors.size() == maxColors)
        throw Exception(Format("Too many colors for a %d-bit BMP palette (more than %zu)", bitsPerPixel, maxColors));
      palette.Index.emplace(rgb, static_cast<uint8_t>(palette.Colors.size()));
      palette.Colors.push_back(rgb);
    }
  }
  return palette;
}

void PackIndexedRow(const uint8_t* pixels, int width, int channels, int bitsPerPixel, const TPalette& palette,
                    uint8_t* row) {
  const int perByte = 8 / bitsPerPixel;
  for (int x = 0; x < width; ++x, pixels += channels) {
    // The leftmost pixel takes the highest bits. At 4 bits, x = 0 gives shift 4 and x = 1 gives
    // shift 0; at 1 bit, x = 0 gives shift 7.
    const int shift = 8 - bitsPerPixel * (x % perByte + 1);
    // Pixels sharing a byte are ORed together, so the row must arrive zeroed. The lookup finds
    // every colour because the palette was built from this same image.
    row[x / perByte] |= static_cast<uint8_t>(palette.Index.at(PackRgb(pixels)) << shift);
  }
}

void PackDirectRow(const uint8_t* pixels, int width, int channels, int bitsPerPixel, uint8_t* row) {
  for (int x = 0; x < width; ++x, pixels += channels) {
    const uint8_t r = pixels[0], g = pixels[1], b = pixels[2];
    switch (bitsPerPixel) {
      case 16:
        // Keeps the top five bits of each channel and leaves bit 15 clear: 255, 128, 0 becomes 31,
        // 16, 0, stored as 0x7E00.
        bmp::PutU16(row, static_cast<uint32_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3)));
        row += 2;
        break;
      case 24:
        row[0] = b, row[1] = g, row[2] = r;
        row += 3;
        break;
      default:  // 32
        row[0] = b, row[1] = g, row[2] = r, row[3] = channels == 4 ? pixels[3] : 255;
        row += 4;
        break;
    }
  }
}

}  // namespace

void WriteBmp(const TRasterImage& image, int bitDepth, TStream& stream) {
  int bitsPerPixel = bitDepth == 0 ? (image.HasAlpha() ? 32 : 24) : bitDepth;
  switch (bitsPerPixel) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
      break;
    case 15:
      bitsPerPixel = 16;
      break;
    default:
      throw Exception("Invalid color depth");
  }
  // A file without pixels would be one that no reader accepts.
  if (image.Empty())
    throw Exception(Format("Cannot write an empty image (%dx%d) as BMP", image.Width(), image.Height()));

  const bool indexed = bitsPerPixel <= 8;
  TPalette palette;
  if (indexed) palette = BuildPalette(image, bitsPerPixel);

  const uint64_t stride = bmp::RowStride(static_cast<uint64_t>(image.Width()), static_cast<uint32_t>(bitsPerPixel));
  // Direct formats have an empty palette, so their pixels follow the headers at once; two colours
  // add 8 bytes.
  const uint64_t pixelOffset = bmp::FileHeaderSize + bmp::InfoHeaderSize + 4 * palette.Colors.size();
  const uint64_t imageSize = stride * static_cast<uint64_t>(image.Height());
  const uint64_t fileSize = pixelOffset + imageSize;
  // The sums are 64-bit so that an oversized file is caught here instead of wrapping in the
  // header's 32-bit fields.
  if (fileSize > UINT32_MAX)
    throw Exception(Format("Image %dx%d is too large for a BMP file", image.Width(), image.Height()));

  std::vector<uint8_t> header(pixelOffset, 0);
  uint8_t* h = header.data();
  h[0] = 'B', h[1] = 'M';
  bmp::PutU32(h + 2, static_cast<uint32_t>(fileSize));
  bmp::PutU32(h + 10, static_cast<uint32_t>(pixelOffset));
  uint8_t* info = h + bmp::FileHeaderSize;
  bmp::PutU32(info + 0, bmp::InfoHeaderSize);
  bmp::PutU32(info + 4, static_cast<uint32_t>(image.Width()));
  // A positive height marks the rows as bottom-up, which the row loop below must match.
  bmp::PutU32(info + 8, static_cast<uint32_t>(image.Height()));
  bmp::PutU16(info + 12, 1);
  bmp::PutU16(info + 14, static_cast<uint32_t>(bitsPerPixel));
  bmp::PutU32(info + 16, bmp::BI_RGB);
  bmp::PutU32(info + 20, static_cast<uint32_t>(imageSize));
  bmp::PutU32(info + 24, PixelsPerMetre);
  bmp::PutU32(info + 28, PixelsPerMetre);
  bmp::PutU32(info + 32, static_cast<uint32_t>(palette.Colors.size()));
  uint8_t* entry = info + bmp::InfoHeaderSize;
  for (uint32_t rgb : palette.Colors) {
    entry[0] = static_cast<uint8_t>(rgb), entry[1] = static_cast<uint8_t>(rgb >> 8);
    entry[2] = static_cast<uint8_t>(rgb >> 16), entry[3] = 0;
    entry += 4;
  }
  stream.WriteBytes(header);

  std::vector<uint8_t> row(stride);
  for (int y = image.Height() - 1; y >= 0; --y) {
    // Clears the previous row's bits before indexed packing, and keeps the padding at the end of
    // the stride zero.
    std::memset(row.data(), 0, row.size());
    if (indexed)
      PackIndexedRow(image.Row(y), image.Width(), image.Channels(), bitsPerPixel, palette, row.data());
    else
      PackDirectRow(image.Row(y), image.Width(), image.Channels(), bitsPerPixel, row.data());
    stream.WriteBytes(row);
  }
}

}  // namespace vantrel
