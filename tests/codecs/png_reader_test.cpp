/*
 * Checks the PNG reader against files assembled byte by byte, with no PNG library writing them.
 * From one table row, naming colour type, bit depth, interlacing and transparency, a builder makes
 * both the file and the RGBA that a reader must give. Both come from the same sample formula, so
 * they describe the same picture. The reader's pixels are compared with that RGBA, and Qt then
 * decodes the same file to confirm the expectation. A last test covers the signature check.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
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

// A PNG of any standard kind, assembled here byte by byte (zlib for the deflate
// stream, nothing of libpng), with the RGBA a reader must give for every pixel.
struct TPngKind {
  const char* Name;
  uint8_t ColorType;  // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  uint8_t BitDepth;
  bool Interlaced;
  bool Transparency;  // a tRNS chunk
};

struct THandMadePng {
  std::vector<uint8_t> Bytes;
  int Width = 0, Height = 0;
  bool Alpha = false;
  std::vector<uint8_t> Rgba;  // expected
};

int SampleCount(uint8_t colorType) {
  switch (colorType) {
    case 2:
      return 3;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 1;
  }
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

// The length counts the data alone, while the CRC also covers the four type bytes, so start is
// taken after the length is written. An empty chunk such as IEND takes 12 bytes: length 0, type
// and CRC.
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  Put32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  Put32(out, crc32(0, out.data() + start, static_cast<uInt>(4 + data.size())));
}

THandMadePng MakePng(const TPngKind& kind, int width, int height) {
  const int samples = SampleCount(kind.ColorType);
  const uint32_t maxValue = (1u << kind.BitDepth) - 1;
  // An 8-bit palette has 200 colours instead of 256, so its PLTE is shorter than the indexes could
  // reach; a 2-bit one has all 4.
  const int paletteSize = kind.ColorType == 3 ? std::min(1 << kind.BitDepth, 200) : 0;
  // A fixed scramble of position and channel: the key, the expected RGBA and the scanlines each
  // call it and must get the same value for the same pixel. After the shift 25 bits remain, enough
  // for 16-bit samples, and the remainder keeps indexes inside the palette.
  auto sample = [&](int x, int y, int c) -> uint32_t {
    const uint32_t v = static_cast<uint32_t>(x * 7919 + y * 104729 + c * 15485863 + x * y * 31) * 2654435761u >> 7;
    return kind.ColorType == 3 ? v % paletteSize : v & maxValue;
  };
  std::vector<uint8_t> palette, paletteAlpha;
  for (int i = 0; i < paletteSize; ++i)
    palette.insert(palette.end(),
                   {static_cast<uint8_t>(i * 3), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 11)});
  // The first three entries get alpha 0, 100 and 200; a tRNS shorter than the palette leaves the
  // later entries opaque.
  if (kind.Transparency && kind.ColorType == 3)
    for (int i = 0; i < std::min(paletteSize, 3); ++i) paletteAlpha.push_back(static_cast<uint8_t>(i * 100));
  // The transparent colour is the one of pixel (1, 0), so that it occurs.
  std::vector<uint32_t> key;
  for (int c = 0; c < samples; ++c) key.push_back(sample(1, 0, c));

  THandMadePng png;
  png.Width = width, png.Height = height;
  png.Alpha = kind.Transparency || kind.ColorType == 4 || kind.ColorType == 6;
  // Low depths are stretched to the full range: 2-bit values 0 to 3 become 0, 85, 170 and 255. A
  // 16-bit sample keeps its high byte, so 0xABCD becomes 0xAB.
  auto to8 = [&](uint32_t v) { return static_cast<uint8_t>(kind.BitDepth == 16 ? v >> 8 : v * 255 / maxValue); };
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::vector<uint32_t> s;
      for (int c = 0; c < samples; ++c) s.push_back(sample(x, y, c));
      uint8_t r, g, b, a = 255;
      if (kind.ColorType == 3) {
        r = palette[s[0] * 3], g = palette[s[0] * 3 + 1], b = palette[s[0] * 3 + 2];
        if (s[0] < paletteAlpha.size()) a = paletteAlpha[s[0]];
      } else if (kind.ColorType == 0 || kind.ColorType == 4) {
        r = g = b = to8(s[0]);
        if (kind.ColorType == 4) a = to8(s[1]);
      } else {
        r = to8(s[0]), g = to8(s[1]), b = to8(s[2]);
        if (kind.ColorType == 6) a = to8(s[3]);
      }
      // The key is compared at the file's own depth, before the reduction: a 16-bit pixel that
      // shares only its high bytes with the key stays opaque.
      if (kind.Transparency && kind.ColorType != 3 && s == key) a = 0;
      png.Rgba.insert(png.Rgba.end(), {r, g, b, a});
    }

  // Scanlines, filter 0, of the whole image or of the seven Adam7 passes.
  struct TPass {
    int X0, Y0, DX, DY;
  };
  const std::vector<TPass> passes = kind.Interlaced
                                        ? std::vector<TPass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                                        : std::vector<TPass>{{0, 0, 1, 1}};
  std::vector<uint8_t> raw;
  for (const TPass& pass : passes) {
    // A pass without pixels writes nothing, not even filter bytes. An image 1 pixel wide has no
    // second pass, which starts at column 4.
    if (pass.X0 >= width || pass.Y0 >= height) continue;
    for (int y = pass.Y0; y < height; y += pass.DY) {
      raw.push_back(0);
      uint32_t bits = 0;
      int count = 0;
      for (int x = pass.X0; x < width; x += pass.DX)
        for (int c = 0; c < samples; ++c) {
          const uint32_t v = sample(x, y, c);
          if (kind.BitDepth == 16) {
            raw.push_back(static_cast<uint8_t>(v >> 8)), raw.push_back(static_cast<uint8_t>(v));
          } else if (kind.BitDepth == 8) {
            raw.push_back(static_cast<uint8_t>(v));
          } else {
            // Samples below 8 bits fill a byte from its high end. Depths 1, 2 and 4 divide 8, so
            // count reaches exactly 8.
            bits = (bits << kind.BitDepth) | v, count += kind.BitDepth;
            if (count == 8) raw.push_back(static_cast<uint8_t>(bits)), bits = 0, count = 0;
          }
        }
      // Left-aligns the last partial byte: 13 one-bit pixels make one full byte and 5 bits, which
      // move up by 3. The next row starts on a fresh byte.
      if (count) raw.push_back(static_cast<uint8_t>(bits << (8 - count)));
    }
  }
  std::vector<uint8_t> idat(compressBound(raw.size()));
  // Goes in as the buffer's capacity and comes back as the compressed length, hence the resize.
  uLongf idatSize = idat.size();
  EXPECT_EQ(compress(idat.data(), &idatSize, raw.data(), raw.size()), Z_OK);
  idat.resize(idatSize);

  std::vector<uint8_t>& out = png.Bytes;
  out = {137, 'P', 'N', 'G', '\r', '\n', 26, '\n'};
  std::vector<uint8_t> ihdr;
  Put32(ihdr, width), Put32(ihdr, height);
  ihdr.insert(ihdr.end(), {kind.BitDepth, kind.ColorType, 0, 0, static_cast<uint8_t>(kind.Interlaced)});
  PutChunk(out, "IHDR", ihdr);
  // PLTE has to come before tRNS, and both before the first IDAT.
  if (kind.ColorType == 3) PutChunk(out, "PLTE", palette);
  if (kind.Transparency) {
    std::vector<uint8_t> trns = paletteAlpha;
    // A colour key takes two bytes a sample whatever the depth, so an 8-bit RGB key is 6 bytes
    // long.
    if (kind.ColorType != 3)
      for (uint32_t v : key) trns.push_back(static_cast<uint8_t>(v >> 8)), trns.push_back(static_cast<uint8_t>(v));
    PutChunk(out, "tRNS", trns);
  }
  // Split the image data over two chunks, as many writers do.
  const size_t half = idat.size() / 2;
  PutChunk(out, "IDAT", std::vector<uint8_t>(idat.begin(), idat.begin() + half));
  PutChunk(out, "IDAT", std::vector<uint8_t>(idat.begin() + half, idat.end()));
  PutChunk(out, "IEND", {});
  return png;
}

// MakePng does not check its kind, so a new row must be a combination PNG permits: palettes up to
// 8 bits, RGB and the alpha types at 8 or 16, transparency only for types 0, 2 and 3.
const TPngKind Kinds[] = {
    {"palette-1", 3, 1, false, false},       {"palette-2", 3, 2, false, false},
    {"palette-4", 3, 4, false, false},       {"palette-8", 3, 8, false, false},
    {"palette-8-trns", 3, 8, false, true},   {"palette-2-interlaced", 3, 2, true, false},
    {"grey-1", 0, 1, false, false},          {"grey-2", 0, 2, false, false},
    {"grey-4", 0, 4, false, false},          {"grey-8", 0, 8, false, false},
    {"grey-16", 0, 16, false, false},        {"grey-8-trns", 0, 8, false, true},
    {"grey-16-trns", 0, 16, false, true},    {"grey-alpha-8", 4, 8, false, false},
    {"grey-alpha-16", 4, 16, false, false},  {"rgb-8", 2, 8, false, false},
    {"rgb-16", 2, 16, false, false},         {"rgb-8-trns", 2, 8, false, true},
    {"rgb-8-interlaced", 2, 8, true, false}, {"rgba-8", 6, 8, false, false},
    {"rgba-16", 6, 16, false, false},        {"rgba-16-interlaced", 6, 16, true, false},
};

}  // namespace

TEST(PngReader, EveryStandardKindGivesEightBitRgbOrRgba) {
  const vantrel::testing::TScratchFolder scratch;
  const auto& folder = scratch.Path();
  for (const TPngKind& kind : Kinds) {
    SCOPED_TRACE(kind.Name);
    const THandMadePng file = MakePng(kind, 13, 11);
    TPortableNetworkGraphic png;
    // A fatal assertion leaves the whole test, so the kinds after a failing one are not run.
    ASSERT_NO_THROW(png.LoadFromBytes(file.Bytes));
    ASSERT_EQ(png.Width(), file.Width);
    ASSERT_EQ(png.Height(), file.Height);
    EXPECT_EQ(png.Image().Layout(), file.Alpha ? TPixelLayout::Rgba8 : TPixelLayout::Rgb8);
    int wrong = 0;
    for (int y = 0; y < file.Height; ++y)
      for (int x = 0; x < file.Width; ++x) {
        const uint8_t* p = png.Image().Row(y) + x * png.Image().Channels();
        const uint8_t* e = &file.Rgba[(y * file.Width + x) * 4];
        const bool same = p[0] == e[0] && p[1] == e[1] && p[2] == e[2] && (!file.Alpha || p[3] == e[3]);
        // Counts each wrong pixel but reports only the first three of a kind.
        if (!same && wrong++ < 3) ADD_FAILURE() << "pixel " << x << "," << y;
      }
    EXPECT_EQ(wrong, 0);

    // The hand-made file itself is checked by Qt, so that the table proves something.
    // Qt may round 16-bit samples to the nearest 8-bit value instead of taking the high byte;
    const auto path = (folder / (std::string(kind.Name) + ".png")).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.Bytes.data()), file.Bytes.size());
    const auto qt = DecodeWithQt(path);
    ASSERT_TRUE(qt);
    ASSERT_EQ(qt->Rgba.size(), file.Rgba.size());
    // The high byte and the nearest value are at most 1 apart: 0x12FF is 0x12 by the one and 0x13
    // by the other.
    const int tolerance = kind.BitDepth == 16 ? 1 : 0;
    // Qt may also drop the colour of fully transparent pixels, which nobody sees.
    for (size_t i = 0; i < file.Rgba.size(); ++i)
      if (std::abs(qt->Rgba[i] - file.Rgba[i]) > tolerance && (i % 4 == 3 || file.Rgba[i | 3] != 0)) {
        // The index i | 3 is the alpha of the same pixel, 11 for byte 9, so alpha is compared even
        // where colour is excused.
        ADD_FAILURE() << "Qt disagrees at byte " << i << ": " << int(qt->Rgba[i]) << " vs " << int(file.Rgba[i]);
        break;
      }
  }
}

TEST(PngReader, ContentCheckIsTheSignature) {
  THandMadePng file = MakePng({"rgb", 2, 8, false, false}, 2, 2);
  TMemoryStream good(file.Bytes);
  good.SetPosition(0);
  EXPECT_TRUE(TPortableNetworkGraphic::IsStreamFormat(good));
  // Looking at the signature must leave the stream where it was.
  EXPECT_EQ(good.Position(), 0);
  // Only the P of the signature changes; the chunks and their CRCs stay right, so they cannot
  // cause the error.
  file.Bytes[1] = 'Q';
  TPortableNetworkGraphic png;
  try {
    png.LoadFromBytes(file.Bytes);
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), "Wrong image format");
  }
}
