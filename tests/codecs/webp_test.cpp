/*
 * Checks TWebPImage in both directions against the WebP command-line tools. The writer tests
 * encode generated pictures in memory, look at the chunks with HasChunk, and compare the decoded
 * result with the source and with dwebp's reading of the same bytes. The reader tests turn PNG
 * files into WebP with cwebp, img2webp and webpmux and decode those. Lossless files are compared
 * with the source picture, lossy ones with dwebp, since their exact pixels are known only from a
 * decoder.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codecs/PortableNetworkGraphic.h"
#include "codecs/WebPImage.h"
#include "codecs/lossy_codec_support.h"
#include "platform/Exception.h"
#include "support/IndependentDecoder.h"
#include "support/ScratchFolder.h"

using namespace vantrel;
using namespace vantrel::testing;

namespace {

// Walks the top-level chunks of a RIFF file; chunks nested inside an animation frame are not seen.
// The loop needs a full 8-byte chunk header, so a cut tail or a size that points past the end
// finishes the search with false.
bool HasChunk(const std::vector<uint8_t>& webp, const char* type) {
  // The first 12 bytes are "RIFF", the file size and "WEBP"; the first chunk follows them.
  for (size_t at = 12; at + 8 <= webp.size();) {
    if (std::memcmp(webp.data() + at, type, 4) == 0) return true;
    // The size is little-endian. The top byte is widened before the shift, because as an int a
    // value of 128 or more moved up by 24 bits would not fit.
    const size_t size = webp[at + 4] | webp[at + 5] << 8 | webp[at + 6] << 16 | size_t{webp[at + 7]} << 24;
    // Payloads are padded to an even length and the size field leaves the padding out: a chunk of
    // 5 bytes takes 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  return false;
}

}  // namespace

// Written lossy, read back by dwebp within the tolerance of quality 90 on smooth ramps (mean
// difference at most 2 levels, no channel off by more than 16), alpha exactly (libwebp keeps
// alpha lossless); and our reader gives exactly what dwebp gives for the same file.
TEST(WebPWriter, ReadBackByDwebpWithinTolerance) {
  TScratchFolder folder;
  // Lossy WebP stores colour at half resolution, so odd sides and the single pixel test the
  // rounding at the right and bottom edges.
  const struct {
    const char* Name;
    int Width, Height;
    TPixelLayout Layout;
  } cases[] = {
      {"one-pixel", 1, 1, TPixelLayout::Rgb8},
      {"odd-rgb", 33, 17, TPixelLayout::Rgb8},
      {"odd-rgba", 33, 17, TPixelLayout::Rgba8},
      {"tall-rgba", 6, 40, TPixelLayout::Rgba8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TRasterImage source = SmoothPicture(c.Width, c.Height, c.Layout);
    const std::vector<uint8_t> bytes = EncodeAs<TWebPImage>(source.Clone(), 90);
    // The space belongs to the name: "VP8 " is the lossy bitstream, while "VP8L" would be the
    // lossless one.
    EXPECT_EQ(HasChunk(bytes, "VP8 "), true) << "lossy";
    const auto dwebp = DecodeWithDwebp(WriteBytes(folder.File(std::string(c.Name) + ".webp"), bytes));
    ASSERT_TRUE(dwebp);
    const TDifference colour = Difference(source, *dwebp, false);
    ASSERT_TRUE(colour.Sized);
    EXPECT_LE(colour.Mean, 2.0);
    EXPECT_LE(colour.Max, 16);
    // The index x * 4 + 3 is valid only for four-channel rows, hence the condition.
    if (source.HasAlpha()) {
      for (int y = 0; y < source.Height(); ++y)
        for (int x = 0; x < source.Width(); ++x)
          ASSERT_EQ(dwebp->Pixel(x, y)[3], source.Row(y)[x * 4 + 3]) << x << "," << y;
    }
    const TRasterImage ours = DecodeAs<TWebPImage>(bytes);
    EXPECT_EQ(ours.HasAlpha(), source.HasAlpha());
    EXPECT_EQ(Difference(ours, *dwebp, true).Max, 0);
  }
}

// An image with an alpha channel that is opaque everywhere has nothing to keep.
TEST(WebPWriter, OpaqueAlphaIsNotWritten) {
  TRasterImage opaque = SmoothPicture(8, 8, TPixelLayout::Rgba8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) opaque.Row(y)[x * 4 + 3] = 255;
  const std::vector<uint8_t> bytes = EncodeAs<TWebPImage>(std::move(opaque), 90);
  // A lossy file keeps its transparency in an ALPH chunk. Without it the reader returns an image
  // with no alpha channel, so the channel does not survive the round trip.
  EXPECT_FALSE(HasChunk(bytes, "ALPH"));
  EXPECT_FALSE(DecodeAs<TWebPImage>(bytes).HasAlpha());
}

TEST(WebPWriter, QualityReachesTheEncoder) {
  // Fine texture, which costs bytes at high quality.
  TRasterImage noisy(48, 48, TPixelLayout::Rgb8);
  // Neighbouring samples are 138 apart modulo 251 (0, 138, 25, 163), which makes a rough but
  // repeatable texture.
  for (size_t i = 0; i < noisy.ByteSize(); ++i) noisy.Data()[i] = static_cast<uint8_t>((i * 7919) % 251);
  const std::vector<uint8_t> low = EncodeAs<TWebPImage>(noisy.Clone(), 1);
  const std::vector<uint8_t> high = EncodeAs<TWebPImage>(noisy.Clone(), 100);
  // Size and error are both checked: quality 1 has to give less than half the bytes of quality 100
  // and also lie further from the source.
  EXPECT_LT(low.size() * 2, high.size());
  EXPECT_GT(Difference(noisy, AsDecoded(DecodeAs<TWebPImage>(low)), false).Mean,
            Difference(noisy, AsDecoded(DecodeAs<TWebPImage>(high)), false).Mean);
}

TEST(WebPWriter, SidesBeyondTheFormatsLimitFailWithTheSize) {
  TWebPImage webp;
  // A WebP side can be at most 16383 pixels; this is one more, with a height of 1 to keep the
  // picture small.
  webp.SetImage(SmoothPicture(16384, 1, TPixelLayout::Rgb8));
  TMemoryStream stream;
  try {
    webp.SaveToStream(stream);
    FAIL() << "written";
  } catch (const Exception& e) {
    EXPECT_NE(std::string(e.what()).find("16384x1"), std::string::npos) << e.what();
  }
  // The failure has to come before the first byte is written, so the caller's stream is left
  // empty.
  EXPECT_EQ(stream.Size(), 0);
}

// Files as the reference encoders make them: lossless and lossy, with alpha, and animations,
// of which the first frame is read, composed on the animation's canvas.
TEST(WebPReader, FilesOfTheReferenceEncoders) {
  TScratchFolder folder;
  const TRasterImage picture = SmoothPicture(24, 16, TPixelLayout::Rgb8);
  const TRasterImage translucent = SmoothPicture(24, 16, TPixelLayout::Rgba8);
  TRasterImage second = SmoothPicture(24, 16, TPixelLayout::Rgb8);
  // The negative of the first picture, so a reader that returned the second frame would be far
  // off.
  for (size_t i = 0; i < second.ByteSize(); ++i) second.Data()[i] = static_cast<uint8_t>(255 - second.Data()[i]);
  const std::string opaquePng = WritePng(folder, "opaque.png", picture.Clone());
  const std::string alphaPng = WritePng(folder, "alpha.png", translucent.Clone());
  const std::string secondPng = WritePng(folder, "second.png", second.Clone());
  const std::string small = WritePng(folder, "small.png", SmoothPicture(8, 6, TPixelLayout::Rgb8));
  // A failed assertion leaves only the lambda; the later commands still run, and the decoding
  // checks below fail in their turn.
  auto run = [&](const std::string& command) { ASSERT_TRUE(RunCommand(command + " >/dev/null 2>&1")) << command; };
  auto path = [&](const char* name) { return ShellQuote(folder.File(name)); };
  run("cwebp -quiet -lossless " + ShellQuote(opaquePng) + " -o " + path("lossless.webp"));
  run("cwebp -quiet -q 80 " + ShellQuote(opaquePng) + " -o " + path("lossy.webp"));
  run("cwebp -quiet -q 80 " + ShellQuote(alphaPng) + " -o " + path("lossy-alpha.webp"));
  run("cwebp -quiet -lossless " + ShellQuote(alphaPng) + " -o " + path("lossless-alpha.webp"));
  run("img2webp -lossless " + ShellQuote(opaquePng) + " " + ShellQuote(secondPng) + " -o " + path("animated.webp"));
  // A first frame smaller than the canvas that the second frame spans.
  run("cwebp -quiet -lossless " + ShellQuote(small) + " -o " + path("small.webp"));
  run("cwebp -quiet -lossless " + ShellQuote(secondPng) + " -o " + path("second.webp"));
  // The numbers after a frame are its duration and its x and y offset: 100 ms at (4, 2), then 100
  // ms at the origin. WebP stores frame offsets halved, so they have to be even.
  run("webpmux -frame " + path("small.webp") + " +100+4+2 -frame " + path("second.webp") + " +100 -o " +
      path("offset-frame.webp"));

  {
    SCOPED_TRACE("lossless");
    const TRasterImage ours = DecodeAs<TWebPImage>(ReadBytes(folder.File("lossless.webp")));
    EXPECT_FALSE(ours.HasAlpha());
    EXPECT_EQ(Difference(picture, AsDecoded(ours), true).Max, 0);
  }
  {
    SCOPED_TRACE("lossless with alpha");
    const TRasterImage ours = DecodeAs<TWebPImage>(ReadBytes(folder.File("lossless-alpha.webp")));
    EXPECT_TRUE(ours.HasAlpha());
    EXPECT_EQ(Difference(translucent, AsDecoded(ours), true).Max, 0);
  }
  for (const char* name : {"lossy.webp", "lossy-alpha.webp"}) {
    SCOPED_TRACE(name);
    const TRasterImage ours = DecodeAs<TWebPImage>(ReadBytes(folder.File(name)));
    const auto dwebp = DecodeWithDwebp(folder.File(name));
    ASSERT_TRUE(dwebp);
    EXPECT_EQ(ours.HasAlpha(), std::string(name) == "lossy-alpha.webp");
    EXPECT_EQ(Difference(ours, *dwebp, true).Max, 0);
  }
  {
    SCOPED_TRACE("animated: the first frame");
    const TRasterImage ours = DecodeAs<TWebPImage>(ReadBytes(folder.File("animated.webp")));
    EXPECT_FALSE(ours.HasAlpha());
    EXPECT_EQ(Difference(picture, AsDecoded(ours), true).Max, 0);
  }
  {
    SCOPED_TRACE("animated: a first frame smaller than the canvas");
    const TRasterImage ours = DecodeAs<TWebPImage>(ReadBytes(folder.File("offset-frame.webp")));
    ASSERT_EQ(ours.Width(), 24);
    ASSERT_EQ(ours.Height(), 16);
    ASSERT_TRUE(ours.HasAlpha());
    // The frame covers columns 4 to 11 and rows 2 to 7. The first and the last pixel of the canvas
    // lie outside and have to be transparent, though the frame itself has no alpha.
    EXPECT_EQ(ours.Row(0)[3], 0) << "outside the frame";
    EXPECT_EQ(ours.Row(15)[23 * 4 + 3], 0) << "outside the frame";
    const TRasterImage frame = SmoothPicture(8, 6, TPixelLayout::Rgb8);
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 8; ++x) {
        // Frame pixel (x, y) lands on the canvas at (x + 4, y + 2).
        const uint8_t* p = ours.Row(y + 2) + (x + 4) * 4;
        ASSERT_EQ(0, std::memcmp(p, frame.Row(y) + x * 3, 3)) << x << "," << y;
        ASSERT_EQ(p[3], 255);
      }
  }
}

TEST(WebPReader, ContentCheckWantsRiffWithWebP) {
  // The lengths are spelled out because a string built from the bare literal would end at its
  // first NUL. A declared size of 0 is accepted, so only the two names count, and 12 bytes are the
  // least that can hold them.
  const struct {
    std::string Bytes;
    bool IsWebP;
  } cases[] = {
      {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), true},  {std::string("RIFF\0\0\0\0WEBP", 12), true},
      {std::string("RIFF\x10\0\0\0WAVEfmt ", 16), false}, {std::string("RIFX\x10\0\0\0WEBPVP8 ", 16), false},
      {std::string("RIFF\x10\0\0\0WEB", 11), false},      {"", false},
  };
  for (const auto& c : cases) {
    TMemoryStream stream(std::vector<uint8_t>(c.Bytes.begin(), c.Bytes.end()));
    EXPECT_EQ(TWebPImage::IsStreamFormat(stream), c.IsWebP) << c.Bytes;
    EXPECT_EQ(stream.Position(), 0);
  }
}
