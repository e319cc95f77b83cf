#include "codecs/BmpReader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "codecs/BmpFormat.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "resampling/RowSource.h"

namespace vantrel {

namespace {

using bmp::GetI32;
using bmp::GetU16;
using bmp::GetU32;

struct TRgb {
  uint8_t R = 0, G = 0, B = 0;
};

// A colour channel given by a bit mask, scaled to 8 bits.
class TMaskChannel {
 public:
  TMaskChannel() = default;
  TMaskChannel(uint32_t mask, const char* name) : FMask(mask) {
    if (mask == 0) return;
    FShift = std::countr_zero(mask);
    FBits = std::popcount(mask);
    // Only one unbroken run of bits can be scaled to a channel value.
    if ((mask >> FShift) != (FBits == 32 ? UINT32_MAX : (uint32_t{1} << FBits) - 1))
      throw Exception(Format("Invalid BMP %s bit mask 0x%08X (the bits are not contiguous)", name, mask));
    if (FBits < 8) {
      const uint32_t max = (uint32_t{1} << FBits) - 1;
      for (uint32_t v = 0; v <= max; ++v) FScale[v] = static_cast<uint8_t>((v * 255 + max / 2) / max);
    }
  }

  uint32_t Mask() const { return FMask; }

  uint8_t Get(uint32_t pixel) const {
    if (FMask == 0) return 0;
    const uint32_t v = (pixel & FMask) >> FShift;
    return FBits >= 8 ? static_cast<uint8_t>(v >> (FBits - 8)) : FScale[v];
  }

 private:
  uint32_t FMask = 0;
  int FShift = 0;
  int FBits = 0;
  std::array<uint8_t, 128> FScale{};
};

struct THeader {
  uint32_t PixelOffset = 0;
  uint32_t HeaderSize = 0;
  int64_t Width = 0;
  int64_t Height = 0;  // always positive; TopDown tells the row order
  bool TopDown = false;
  uint32_t Planes = 0;
  uint32_t BitCount = 0;
  uint32_t Compression = bmp::BI_RGB;
  uint32_t ColorsUsed = 0;
  uint32_t Masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  size_t PaletteStart = 0;
};

[[noreturn]] void ThrowTruncatedHeader() {
  throw Exception("BMP file is truncated in its header");
}

const char* CompressionName(uint32_t compression) {
  switch (compression) {
    case bmp::BI_JPEG:
      return "embedded JPEG";
    case bmp::BI_PNG:
      return "embedded PNG";
    default:
      return "unknown";
  }
}

THeader ReadHeader(std::span<const uint8_t> data) {
  if (data.size() < bmp::FileHeaderSize + 4) ThrowTruncatedHeader();
  THeader h;
  const uint8_t* d = data.data();
  h.PixelOffset = GetU32(d + 10);
  h.HeaderSize = GetU32(d + 14);
  switch (h.HeaderSize) {
    case bmp::CoreHeaderSize:
    case bmp::InfoHeaderSize:
    case bmp::V2HeaderSize:
    case bmp::V3HeaderSize:
    case bmp::V4HeaderSize:
    case bmp::V5HeaderSize:
      break;
    default:
      throw Exception(Format("Unsupported BMP header size (%u bytes)", h.HeaderSize));
  }
  if (data.size() < bmp::FileHeaderSize + h.HeaderSize) ThrowTruncatedHeader();
  const uint8_t* info = d + bmp::FileHeaderSize;
  h.PaletteStart = bmp::FileHeaderSize + h.HeaderSize;

  if (h.HeaderSize == bmp::CoreHeaderSize) {
    h.Width = GetU16(info + 4);
    h.Height = GetU16(info + 6);
    h.Planes = GetU16(info + 8);
    h.BitCount = GetU16(info + 10);
  } else {
    h.Width = GetI32(info + 4);
    h.Height = GetI32(info + 8);
    h.Planes = GetU16(info + 12);
    h.BitCount = GetU16(info + 14);
    h.Compression = GetU32(info + 16);
    h.ColorsUsed = GetU32(info + 32);
  }
  if (h.Height < 0) {
    h.TopDown = true;
    h.Height = -h.Height;
  }

  if (h.Compression == bmp::BI_BITFIELDS || h.Compression == bmp::BI_ALPHABITFIELDS) {
    const int maskCount = h.Compression == bmp::BI_ALPHABITFIELDS ? 4 : 3;
    const uint8_t* masks = info + bmp::InfoHeaderSize;
    if (h.HeaderSize == bmp::InfoHeaderSize) {
      // A plain information header is followed by the masks.
      h.PaletteStart += 4 * maskCount;
      if (data.size() < h.PaletteStart) ThrowTruncatedHeader();
    }
    const int inHeader = h.HeaderSize == bmp::InfoHeaderSize ? maskCount
                         : h.HeaderSize == bmp::V2HeaderSize ? std::min(maskCount, 3)
                                                             : 4;
    // ALPHABITFIELDS behind a 52-byte header cannot hold its alpha mask: a malformed file.
    if (inHeader < maskCount) throw Exception("Invalid BMP header: alpha bit mask missing");
    for (int i = 0; i < inHeader; ++i) h.Masks[i] = GetU32(masks + 4 * i);
  }
  return h;
}

void ValidateHeader(const THeader& h, uint64_t fileSize) {
  if (h.Width <= 0) throw Exception(Format("Invalid BMP width (%lld)", static_cast<long long>(h.Width)));
  if (h.Height == 0) throw Exception("Invalid BMP height (0)");
  if (h.Planes != 1) throw Exception(Format("Invalid BMP plane count (%u)", h.Planes));
  const uint32_t b = h.BitCount;
  const bool core = h.HeaderSize == bmp::CoreHeaderSize;
  if (!(b == 1 || b == 4 || b == 8 || b == 24 || (!core && (b == 16 || b == 32))))
    throw Exception(Format("Unsupported BMP bit depth (%u bits per pixel)", b));
  switch (h.Compression) {
    case bmp::BI_RGB:
      break;
    case bmp::BI_RLE8:
      if (b != 8) throw Exception(Format("Invalid BMP: RLE8 compression with %u bits per pixel", b));
      break;
    case bmp::BI_RLE4:
      if (b != 4) throw Exception(Format("Invalid BMP: RLE4 compression with %u bits per pixel", b));
      break;
    case bmp::BI_BITFIELDS:
    case bmp::BI_ALPHABITFIELDS:
      if (b != 16 && b != 32) throw Exception(Format("Invalid BMP: bit-field masks with %u bits per pixel", b));
      break;
    default:
      throw Exception(Format("Unsupported BMP compression %u (%s)", h.Compression, CompressionName(h.Compression)));
  }
  CheckDecodedImageSize(h.Width, h.Height);
  if (h.PixelOffset > fileSize)
    throw Exception(Format("BMP pixel data offset %u is past the end of the file (%llu bytes)", h.PixelOffset,
                           static_cast<unsigned long long>(fileSize)));
  if (h.PixelOffset < h.PaletteStart)
    throw Exception(Format("BMP pixel data offset %u lies inside the headers", h.PixelOffset));
}

struct TPalette {
  std::array<TRgb, 256> Colors{};
  uint32_t Size = 0;  // entries the file holds; a pixel may use only these
};

TPalette ReadPalette(const THeader& h, std::span<const uint8_t> data) {
  TPalette palette;
  if (h.BitCount > 8) return palette;
  const size_t entrySize = h.HeaderSize == bmp::CoreHeaderSize ? 3 : 4;
  const size_t maxEntries = size_t{1} << h.BitCount;
  const size_t room = (h.PixelOffset - h.PaletteStart) / entrySize;
  // More colours than the depth can address is tolerated when they are all there
  // (the extra ones are never used); more than the file holds is a broken header.
  if (h.ColorsUsed > maxEntries && h.ColorsUsed > room)
    throw Exception(Format("Invalid BMP palette size (%u colours for %u bits per pixel, room for %zu)", h.ColorsUsed,
                           h.BitCount, room));
  const size_t declared = h.ColorsUsed == 0 ? maxEntries : std::min<size_t>(h.ColorsUsed, maxEntries);
  // The palette ends where the pixels begin; a shorter one than declared is allowed.
  const size_t entries = std::min(declared, room);
  const uint8_t* p = data.data() + h.PaletteStart;
  for (size_t i = 0; i < entries; ++i, p += entrySize) palette.Colors[i] = {p[2], p[1], p[0]};
  palette.Size = static_cast<uint32_t>(entries);
  return palette;
}

class TDecoder {
 public:
  TDecoder(const THeader& h, std::span<const uint8_t> data)
      : H(h),
        Data(data),
        Palette(ReadPalette(h, data)),
        Width(static_cast<int>(h.Width)),
        Height(static_cast<int>(h.Height)) {
    if (h.Compression == bmp::BI_BITFIELDS || h.Compression == bmp::BI_ALPHABITFIELDS) {
      const uint32_t limit = h.BitCount == 16 ? 0xFFFFu : UINT32_MAX;
      static const char* const names[4] = {"red", "green", "blue", "alpha"};
      for (int i = 0; i < 4; ++i) {
        if (h.Masks[i] & ~limit)
          throw Exception(
              Format("Invalid BMP %s bit mask 0x%08X for %u bits per pixel", names[i], h.Masks[i], h.BitCount));
        Channels[i] = TMaskChannel(h.Masks[i], names[i]);
      }
    } else if (h.BitCount == 16) {
      Channels[0] = TMaskChannel(0x7C00, "red");
      Channels[1] = TMaskChannel(0x03E0, "green");
      Channels[2] = TMaskChannel(0x001F, "blue");
    }
  }

  TRasterImage Run() {
    if (Compressed()) return DecodeRle();
    return DecodeUncompressed();
  }

  bool Compressed() const { return H.Compression == bmp::BI_RLE8 || H.Compression == bmp::BI_RLE4; }

  // Uncompressed files: checks that the pixel data is all there and finds whether the
  // pixels have alpha.
  void PrepareRows() {
    Stride = bmp::RowStride(static_cast<uint64_t>(Width), H.BitCount);
    // The last row's padding may be missing: its pixels are all there.
    const uint64_t needed =
        Stride * static_cast<uint64_t>(Height - 1) + (static_cast<uint64_t>(Width) * H.BitCount + 7) / 8;
    const uint64_t available = Data.size() - H.PixelOffset;
    if (available < needed)
      throw Exception(Format("BMP pixel data is truncated (%llu of %llu bytes)",
                             static_cast<unsigned long long>(available), static_cast<unsigned long long>(needed)));
    Alpha = false;
    if (H.BitCount == 32) {
      if (MaskedPixels()) {
        Alpha = Channels[3].Mask() != 0;
      } else {
        // Plain 32-bit files mostly leave the fourth byte zero: only a non-zero one means alpha.
        for (int f = 0; f < Height && !Alpha; ++f) {
          const uint8_t* p = FileRow(f) + 3;
          for (int x = 0; x < Width; ++x, p += 4)
            if (*p) {
              Alpha = true;
              break;
            }
        }
      }
    }
  }

  TPixelLayout RowLayout() const { return Alpha ? TPixelLayout::Rgba8 : TPixelLayout::Rgb8; }

  // Row y of the image, top first (after PrepareRows).
  void DecodeImageRow(int y, uint8_t* out) const { DecodeRow(FileRow(H.TopDown ? y : Height - 1 - y), out, Alpha); }

  // A palette shorter than the depth can address: every index checked in the file's row
  // order, so that the first bad one fails as it fails the whole decode.
  void CheckIndices() const {
    if (H.BitCount > 8 || Palette.Size >= (uint32_t{1} << H.BitCount)) return;
    std::vector<uint8_t> scratch(static_cast<size_t>(Width) * 3);
    for (int f = 0; f < Height; ++f) DecodeRow(FileRow(f), scratch.data(), false);
  }

 private:
  const THeader& H;
  std::span<const uint8_t> Data;
  TPalette Palette;
  TMaskChannel Channels[4];
  int Width;
  int Height;

  bool MaskedPixels() const {
    return H.Compression == bmp::BI_BITFIELDS || H.Compression == bmp::BI_ALPHABITFIELDS || H.BitCount == 16;
  }

  // Row y of the image (top first) from file row order.
  int ImageRow(int64_t fileRow) const { return static_cast<int>(H.TopDown ? fileRow : Height - 1 - fileRow); }

  uint64_t Stride = 0;
  bool Alpha = false;

  const uint8_t* FileRow(int f) const { return Data.data() + H.PixelOffset + Stride * static_cast<uint64_t>(f); }

  TRasterImage DecodeUncompressed() {
    PrepareRows();
    TRasterImage image(Width, Height, RowLayout());
    for (int f = 0; f < Height; ++f) DecodeRow(FileRow(f), image.Row(ImageRow(f)), Alpha);
    return image;
  }

  const TRgb& Color(uint32_t index) const {
    if (index >= Palette.Size)
      throw Exception(Format("BMP palette index %u is out of range (palette of %u colours)", index, Palette.Size));
    return Palette.Colors[index];
  }

  void DecodeRow(const uint8_t* src, uint8_t* out, bool alpha) const {
    auto putIndex = [&](uint32_t index) {
      const TRgb& c = Color(index);
      out[0] = c.R, out[1] = c.G, out[2] = c.B;
      out += 3;
    };
    switch (H.BitCount) {
      case 1:
        for (int x = 0; x < Width; ++x) putIndex((src[x >> 3] >> (7 - (x & 7))) & 1);
        return;
      case 4:
        for (int x = 0; x < Width; ++x) putIndex((src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15);
        return;
      case 8:
        for (int x = 0; x < Width; ++x) putIndex(src[x]);
        return;
      case 24:
        for (int x = 0; x < Width; ++x, src += 3, out += 3) out[0] = src[2], out[1] = src[1], out[2] = src[0];
        return;
      default:
        break;
    }
    const int channels = alpha ? 4 : 3;
    if (H.BitCount == 32 && !MaskedPixels()) {
      for (int x = 0; x < Width; ++x, src += 4, out += channels) {
        out[0] = src[2], out[1] = src[1], out[2] = src[0];
        if (alpha) out[3] = src[3];
      }
      return;
    }
    const int bytes = static_cast<int>(H.BitCount / 8);
    for (int x = 0; x < Width; ++x, src += bytes, out += channels) {
      const uint32_t v = bytes == 2 ? GetU16(src) : GetU32(src);
      out[0] = Channels[0].Get(v), out[1] = Channels[1].Get(v), out[2] = Channels[2].Get(v);
      if (alpha) out[3] = Channels[3].Get(v);
    }
  }

  TRasterImage DecodeRle() {
    TRasterImage image(Width, Height, TPixelLayout::Rgb8);
    // Pixels the runs skip (deltas, early ends of lines or of the bitmap) keep entry 0.
    const TRgb background = Palette.Colors[0];
    for (int y = 0; y < Height; ++y) {
      uint8_t* p = image.Row(y);
      for (int x = 0; x < Width; ++x, p += 3) p[0] = background.R, p[1] = background.G, p[2] = background.B;
    }

    const bool rle4 = H.Compression == bmp::BI_RLE4;
    const uint8_t* d = Data.data();
    size_t pos = H.PixelOffset;
    const size_t end = Data.size();
    int64_t x = 0, y = 0;  // y counts file rows
    uint8_t* row = image.Row(ImageRow(0));
    auto need = [&](size_t count) {
      if (end - pos < count) throw Exception("BMP RLE data is truncated");
    };
    // A run that does not fit its row means the data is damaged: drawing it clipped
    // (or wrapped) would only paint the damage into the picture.
    auto startRun = [&](int count) {
      if (x + count > Width)
        throw Exception(
            Format("BMP RLE data is corrupt: a run of %d pixels at column %lld of row %lld passes the "
                   "end of the row (%d pixels)",
                   count, static_cast<long long>(x), static_cast<long long>(y), Width));
    };
    auto put = [&](uint8_t index) {
      const TRgb& c = Color(index);
      uint8_t* p = row + 3 * x;
      p[0] = c.R, p[1] = c.G, p[2] = c.B;
      ++x;
    };

    while (y < Height) {
      need(2);
      const uint8_t count = d[pos], value = d[pos + 1];
      pos += 2;
      if (count > 0) {
        startRun(count);
        if (rle4) {
          for (int i = 0; i < count; ++i) put((i & 1) ? value & 15 : value >> 4);
        } else {
          for (int i = 0; i < count; ++i) put(value);
        }
        continue;
      }
      switch (value) {
        case 0:  // end of line
          x = 0;
          ++y;
          break;
        case 1:  // end of bitmap
          return image;
        case 2: {  // delta: move right and up (down the file's rows)
          need(2);
          const int64_t toX = x + d[pos], toY = y + d[pos + 1];
          pos += 2;
          if (toX > Width || toY >= Height)
            throw Exception(
                Format("BMP RLE data is corrupt: a delta from column %lld of row %lld moves past the "
                       "image (%dx%d)",
                       static_cast<long long>(x), static_cast<long long>(y), Width, Height));
          x = toX, y = toY;
          break;
        }
        default: {  // absolute run of `value` pixels, padded to a 16-bit boundary
          const size_t bytes = rle4 ? (value + 1u) / 2 : value;
          need(bytes);
          startRun(value);
          for (int i = 0; i < value; ++i)
            put(rle4 ? ((i & 1) ? d[pos + i / 2] & 15 : d[pos + i / 2] >> 4) : d[pos + i]);
          pos += std::min(bytes + (bytes & 1), end - pos);
          break;
        }
      }
      if (y < Height) row = image.Row(ImageRow(y));
    }
    // Every row is done. The data may simply end, or end the bitmap, or pad with
    // ends of lines; pixels or moves beyond the last row are damage.
    while (end - pos >= 2) {
      const uint8_t count = d[pos], value = d[pos + 1];
      pos += 2;
      if (count == 0 && value == 1) break;
      if (count != 0 || value != 0) throw Exception("BMP RLE data is corrupt: it goes on past the last row");
    }
    return image;
  }
};

// An uncompressed file's rows, decoded one at a time from the file in memory.
class TBmpRows final : public TRowSource {
 public:
  TBmpRows(const THeader& header, std::span<const uint8_t> data) : FHeader(header), FDecoder(FHeader, data) {
    FDecoder.PrepareRows();
    FDecoder.CheckIndices();
    FRow.resize(RowBytes());
  }
  int Width() const override { return static_cast<int>(FHeader.Width); }
  int Height() const override { return static_cast<int>(FHeader.Height); }
  TPixelLayout Layout() const override { return FDecoder.RowLayout(); }
  const uint8_t* NextRow() override {
    if (FNext >= Height()) throw Exception("BMP row requested past the end of the image");
    FDecoder.DecodeImageRow(FNext++, FRow.data());
    return FRow.data();
  }

 private:
  const THeader FHeader;
  TDecoder FDecoder;  // reads FHeader
  std::vector<uint8_t> FRow;
  int FNext = 0;
};

}  // namespace

std::unique_ptr<TRowSource> OpenBmpRows(std::span<const uint8_t> data) {
  const THeader header = ReadHeader(data);
  ValidateHeader(header, data.size());
  // Run-length data draws anywhere in the picture: decoded whole.
  if (header.Compression == bmp::BI_RLE8 || header.Compression == bmp::BI_RLE4) return nullptr;
  return std::make_unique<TBmpRows>(header, data);
}

TRasterImage ReadBmp(std::span<const uint8_t> data) {
  const THeader header = ReadHeader(data);
  ValidateHeader(header, data.size());
  return TDecoder(header, data).Run();
}

TDecodePlan ReadBmpHeader(std::span<const uint8_t> start, uint64_t fileSize) {
  const THeader h = ReadHeader(start);
  ValidateHeader(h, fileSize);
  TDecodePlan header;
  header.Width = header.FrameWidth = static_cast<int32_t>(h.Width);
  header.Height = header.FrameHeight = static_cast<int32_t>(h.Height);
  const bool masked = h.Compression == bmp::BI_BITFIELDS || h.Compression == bmp::BI_ALPHABITFIELDS;
  // Plain 32-bit pixels have alpha when any fourth byte is not zero: possibly.
  const bool alpha = h.BitCount == 32 && (!masked || h.Masks[3] != 0);
  header.Layout = alpha ? TPixelLayout::Rgba8 : TPixelLayout::Rgb8;
  if (h.BitCount <= 8) {
    header.BitsPerSample = static_cast<int>(h.BitCount);
    header.SamplesPerPixel = 1;
  } else if (h.BitCount == 16) {
    header.BitsPerSample = 5;
    header.SamplesPerPixel = 3;
  } else {
    header.BitsPerSample = 8;
    header.SamplesPerPixel = h.BitCount == 32 ? 4 : 3;
  }
  // Run-length data draws anywhere in the picture: decoded whole. Other rows are decoded
  // from the file in memory one at a time.
  const bool rle = h.Compression == bmp::BI_RLE8 || h.Compression == bmp::BI_RLE4;
  header.StreamsRows = !rle;
  header.StreamBytes = int64_t{header.Width} * ChannelCount(header.Layout);
  header.DecodeBytes = static_cast<int64_t>(header.DecodedBytes());
  return header;
}

}  // namespace vantrel
