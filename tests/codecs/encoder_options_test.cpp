// What the encoders' choices (TEncodeOptions) put in the files: checked by the formats'
// own tools (jpegtran, optipng, tiffcp, dwebp) and by Pillow and ImageMagick, which share
// no code with our writers' settings.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "codecs/JpegImage.h"
#include "codecs/PortableNetworkGraphic.h"
#include "codecs/TiffImage.h"
#include "codecs/WebPImage.h"
#include "platform/Stream.h"
#include "codecs/lossy_codec_support.h"
#include "support/IccProfile.h"
#include "support/IndependentDecoder.h"
#include "support/ScratchFolder.h"

namespace vantrel {
namespace {

using testing::DecodeWithDwebp;
using testing::DecodeWithPillow;
using testing::DecodeWithQt;
using testing::RunCommand;
using testing::ShellQuote;
using testing::TDecodedImage;
using testing::TScratchFolder;

// Something like a photo: soft gradients and shapes with fine grain on top, so that
// neither the entropy coder nor the filters meet a trivially easy picture.
TRasterImage PhotoLikePicture(int width, int height, TPixelLayout layout) {
  TRasterImage image(width, height, layout);
  // A fixed seed gives the same picture for the same size and layout on every run, so the size
  // limits in the tests below are reproducible.
  uint32_t seed = 12345;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // A linear congruential generator modulo 2^32. Unsigned overflow wraps by definition, and
      // the grain is taken from the top byte because the low bits of such a generator repeat after
      // short periods.
      seed = seed * 1664525u + 1013904223u;
      const int grain = static_cast<int>((seed >> 24) % 9) - 4;
      const bool sky = y < height / 2 + (x % 97) / 6;
      // The disc's radius is an eighth of the width: at 320x240 the centre is (106, 60) and the
      // limit 320 * 320 / 64 = 1600, which is 40 squared.
      const bool disc = (x - width / 3) * (x - width / 3) + (y - height / 4) * (y - height / 4) < width * width / 64;
      int r = sky ? 90 + 100 * y / height : 60 + 80 * x / width;
      int g = sky ? 140 + 60 * y / height : 110 + 40 * ((x / 7 + y / 5) % 4);
      int b = sky ? 220 - 40 * y / height : 50 + 30 * y / height;
      if (disc) r = 250, g = 220, b = 120;
      uint8_t* p = image.Row(y) + static_cast<size_t>(x) * image.Channels();
      p[0] = static_cast<uint8_t>(std::clamp(r + grain, 0, 255));
      p[1] = static_cast<uint8_t>(std::clamp(g + grain, 0, 255));
      p[2] = static_cast<uint8_t>(std::clamp(b + grain, 0, 255));
      // Alpha goes in steps across the width. At 97 pixels, columns 0 to 23 are fully transparent,
      // 24 to 47 get 128 and the rest are opaque. The colour bytes are filled in even where alpha
      // is 0, which the lossless WebP test depends on.
      if (image.HasAlpha()) p[3] = static_cast<uint8_t>(x < width / 4 ? 0 : x < width / 2 ? 128 : 255);
    }
  return image;
}

using testing::Encoded;

std::string Saved(const TScratchFolder& folder, const std::string& name, const std::vector<uint8_t>& bytes) {
  // The stream is a temporary, destroyed at the end of this statement, so the file is flushed and
  // closed before the path reaches a tool that opens it.
  std::ofstream(folder.File(name), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return folder.File(name);
}

// Signed on purpose: a difference of two sizes may be negative, where the unsigned result of
// file_size would wrap to a huge number.
int64_t FileSize(const std::string& path) {
  return static_cast<int64_t>(std::filesystem::file_size(path));
}

// The picture as RGBA bytes (opaque where it has no alpha), to compare with a decoder's.
std::vector<uint8_t> RgbaOf(const TRasterImage& image) {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      const uint8_t* p = image.Row(y) + static_cast<size_t>(x) * image.Channels();
      // Both arms of the conditional are uint8_t. A plain 255 would make the expression an int,
      // which a braced list of bytes rejects as narrowing.
      rgba.insert(rgba.end(), {p[0], p[1], p[2], image.HasAlpha() ? p[3] : uint8_t{255}});
    }
  return rgba;
}

// Looks for the byte pair without parsing segments, starting behind the two-byte start-of-image
// marker. Inside entropy-coded data an 0xFF is followed by a stuffed 0 or a restart marker, so a
// frame marker cannot turn up there.
bool HasMarker(const std::vector<uint8_t>& jpeg, uint8_t marker) {
  for (size_t i = 2; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == marker) return true;
  return false;
}

// Compares our file with a lossless rewrite of itself: jpegtran keeps the coefficients and
// recomputes only the Huffman tables, so any bytes it saves are bytes our tables wasted.
TEST(JpegEncoding, HuffmanTablesAreMadeForThePictureAndBaselineStaysBaseline) {
  TScratchFolder folder;
  for (const int quality : {50, 90}) {
    TEncodeOptions options;
    options.Quality = quality;
    const std::vector<uint8_t> ours = Encoded<TJpegImage>(PhotoLikePicture(320, 240, TPixelLayout::Rgb8), options);
    EXPECT_TRUE(HasMarker(ours, 0xC0)) << "baseline frame";
    // 0xC2 starts a progressive frame. Its absence matters here because a progressive file could
    // pass the size check for reasons other than its tables.
    EXPECT_FALSE(HasMarker(ours, 0xC2));
    const std::string path = Saved(folder, "ours.jpg", ours);
    // With -copy all the metadata stays in the rewritten file, otherwise dropping it would count
    // as a saving.
    ASSERT_TRUE(RunCommand("jpegtran -optimize -copy all -outfile " + ShellQuote(folder.File("opt.jpg")) + " " +
                           ShellQuote(path)));
    // jpegtran's own optimised tables can save next to nothing more.
    EXPECT_LT(FileSize(path) - FileSize(folder.File("opt.jpg")), FileSize(path) / 200) << "quality " << quality;
  }
}

// Crosses what the source was with what the options ask for: Source follows the image's own flag,
// while Always and Never override it. Two separate tools then read the frame type and the sampling
// back from the file.
TEST(JpegEncoding, ProgressiveAndChromaAsAsked) {
  struct TCase {
    const char* Name;
    bool SourceProgressive;
    TJpegProgressive Progressive;
    TJpegSubsampling Subsampling;
    bool ExpectProgressive;
    const char* ExpectSampling;  // ImageMagick's jpeg:sampling-factor
    int PillowSampling;          // 0: 4:4:4, 2: 4:2:0
  };
  const TCase cases[] = {
      {"baseline source", false, TJpegProgressive::Source, TJpegSubsampling::Yuv420, false, "2x2,1x1,1x1", 2},
      {"progressive source", true, TJpegProgressive::Source, TJpegSubsampling::Yuv420, true, "2x2,1x1,1x1", 2},
      {"always", false, TJpegProgressive::Always, TJpegSubsampling::Yuv420, true, "2x2,1x1,1x1", 2},
      {"never", true, TJpegProgressive::Never, TJpegSubsampling::Yuv420, false, "2x2,1x1,1x1", 2},
      {"4:4:4 baseline", false, TJpegProgressive::Source, TJpegSubsampling::Yuv444, false, "1x1,1x1,1x1", 0},
      {"4:4:4 progressive", false, TJpegProgressive::Always, TJpegSubsampling::Yuv444, true, "1x1,1x1,1x1", 0},
  };
  TScratchFolder folder;
  for (const TCase& c : cases) {
    TEncodeOptions options;
    options.JpegProgressive = c.Progressive;
    options.JpegSubsampling = c.Subsampling;
    // The callback sets the flag on the image object itself, which stands for having been loaded
    // from a progressive or baseline file.
    const std::string path =
        Saved(folder, "case.jpg",
              Encoded<TJpegImage>(PhotoLikePicture(64, 48, TPixelLayout::Rgb8), options,
                                  [&](TJpegImage& jpeg) { jpeg.ProgressiveEncoding = c.SourceProgressive; }));
    const auto magick = RunCommand("identify -format '%[interlace] %[jpeg:sampling-factor]' " + ShellQuote(path));
    ASSERT_TRUE(magick) << c.Name;
    // The format string has no line break, so the output is compared whole, for example "JPEG
    // 2x2,1x1,1x1" for the "always" case.
    EXPECT_EQ(*magick, std::string(c.ExpectProgressive ? "JPEG " : "None ") + c.ExpectSampling) << c.Name;
    const auto pillow = RunCommand(
        "/usr/bin/python3 -c 'import sys; from PIL import Image, JpegImagePlugin as J; im = Image.open(sys.argv[1]); "
        "print(int(im.info.get(\"progressive\", 0)), J.get_sampling(im))' " +
        ShellQuote(path));
    ASSERT_TRUE(pillow) << c.Name;
    // Pillow sets the "progressive" entry only for progressive files, hence the default of 0 in
    // the script. The bool becomes "1" or "0" and print adds the line break, so "always" expects
    // "1 2" and a newline.
    EXPECT_EQ(*pillow, std::to_string(c.ExpectProgressive) + " " + std::to_string(c.PillowSampling) + "\n") << c.Name;
  }
}

// The colour type byte of the IHDR chunk.
int PngColourType(const std::vector<uint8_t>& png) {
  // Offset 25 is the signature (8), the chunk's length and type (4 + 4), width and height (4 + 4)
  // and the bit depth (1). Shorter data gives -1, which equals no colour type.
  return png.size() > 25 ? png[25] : -1;
}

TEST(PngEncoding, SmallKeepsThePixelsInFewerBytesThanFastAndAboutOptipngs) {
  TScratchFolder folder;
  const TRasterImage picture = PhotoLikePicture(320, 240, TPixelLayout::Rgb8);
  TEncodeOptions fast, small;
  small.PngCompression = TPngCompression::Small;
  const std::string fastPath = Saved(folder, "fast.png", Encoded<TPortableNetworkGraphic>(picture.Clone(), fast));
  const std::string smallPath = Saved(folder, "small.png", Encoded<TPortableNetworkGraphic>(picture.Clone(), small));
  // optipng starts from the fast file, so both competitors hold the same pixels and the comparison
  // is about filters and compression alone.
  ASSERT_TRUE(RunCommand("optipng -quiet -o2 -out " + ShellQuote(folder.File("optipng.png")) + " " +
                         ShellQuote(fastPath)));
  const auto decoded = DecodeWithQt(smallPath);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->Rgba, RgbaOf(picture));
  // Integer form of "at most 90 percent": if the fast file has 100000 bytes, the small one may
  // have 90000.
  EXPECT_LE(FileSize(smallPath) * 10, FileSize(fastPath) * 9);
  // Up to 5 percent larger than optipng's result is accepted, since the two search for filters and
  // settings differently.
  EXPECT_LE(FileSize(smallPath) * 100, FileSize(folder.File("optipng.png")) * 105);
}

TEST(PngEncoding, SmallWritesTheNarrowestColourTypeThatHoldsThePixels) {
  const auto paint = [](TPixelLayout layout, const std::function<void(uint8_t*, int, int)>& pixel) {
    TRasterImage image(40, 30, layout);
    for (int y = 0; y < image.Height(); ++y)
      for (int x = 0; x < image.Width(); ++x) pixel(image.Row(y) + static_cast<size_t>(x) * image.Channels(), x, y);
    return image;
  };
  // The alpha flag has to match the layout: in a three-byte pixel p[3] already lies outside the
  // pixel.
  const auto set = [](uint8_t* p, int r, int g, int b, int a, bool alpha) {
    p[0] = static_cast<uint8_t>(r), p[1] = static_cast<uint8_t>(g), p[2] = static_cast<uint8_t>(b);
    if (alpha) p[3] = static_cast<uint8_t>(a);
  };
  struct TCase {
    const char* Name;
    TRasterImage Image;
    bool WithProfile;
    int ExpectType;  // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
  };
  std::vector<TCase> cases;
  // Red and green alone tell all 40 * 30 = 1200 pixels apart, too many for a palette of 256. Alpha
  // is 255 throughout, so it can be dropped and RGB is left.
  cases.push_back({"many colours, opaque RGBA", paint(TPixelLayout::Rgba8, [&](uint8_t* p, int x, int y) {
                     set(p, x * 6, y * 8, (x * y) % 256, 255, true);
                   }), false, 2});
  // The largest value is 39 * 6 + 29 = 263, which the cast wraps to 7. All three channels wrap
  // alike, so the pixel stays grey.
  cases.push_back({"grey", paint(TPixelLayout::Rgb8, [&](uint8_t* p, int x, int y) {
                     set(p, x * 6 + y, x * 6 + y, x * 6 + y, 0, false);
                   }), false, 0});
  // The same pixels as above, but PNG does not allow an RGB profile in a greyscale file. There are
  // at most 256 different greys, so a palette, which counts as colour, still holds them.
  cases.push_back({"grey under an RGB profile", paint(TPixelLayout::Rgb8, [&](uint8_t* p, int x, int y) {
                     set(p, x * 6 + y, x * 6 + y, x * 6 + y, 0, false);
                   }), true, 3});
  // Four steps across and three down make 12 colours, well within a palette.
  cases.push_back({"few colours", paint(TPixelLayout::Rgb8, [&](uint8_t* p, int x, int y) {
                     set(p, (x / 10) * 60, (y / 10) * 90, 30, 0, false);
                   }), false, 3});
  // Grey varies by row and alpha by column, so there are 1200 different pairs and only grey with
  // alpha holds them.
  cases.push_back({"translucent grey", paint(TPixelLayout::Rgba8, [&](uint8_t* p, int x, int y) {
                     set(p, y * 8, y * 8, y * 8, x * 6, true);
                   }), false, 4});
  // Two colours would be few enough for a palette, but translucent pixels are expected to stay
  // RGBA.
  cases.push_back({"few colours, translucent", paint(TPixelLayout::Rgba8, [&](uint8_t* p, int x, int) {
                     set(p, 200, 10, 10, x < 20 ? 255 : 100, true);
                   }), false, 6});
  TScratchFolder folder;
  for (const TCase& c : cases) {
    TEncodeOptions options;
    options.PngCompression = TPngCompression::Small;
    const std::vector<uint8_t> png = Encoded<TPortableNetworkGraphic>(c.Image.Clone(), options, [&](TPortableNetworkGraphic& g) {
      if (c.WithProfile) g.EmbeddedMetadata.IccProfile = testing::DisplayP3LikeProfile();
    });
    EXPECT_EQ(PngColourType(png), c.ExpectType) << c.Name;
    const auto decoded = DecodeWithPillow(Saved(folder, "case.png", png));
    ASSERT_TRUE(decoded) << c.Name;
    EXPECT_EQ(decoded->Image.Rgba, RgbaOf(c.Image)) << c.Name;
    if (c.WithProfile) { EXPECT_NE(decoded->Info.find("icc_profile"), std::string::npos) << c.Name; }
  }
}

TEST(TiffEncoding, EachCompressionKeepsThePixelsAndTheSamplesItShould) {
  struct TCase {
    TTiffCompression Compression;
    TPixelLayout Layout;
    const char* ExpectCompression;  // as Pillow names it
    const char* ExpectMode;
  };
  const TCase cases[] = {
      {TTiffCompression::None, TPixelLayout::Rgb8, "raw", "RGBA"},  // the long-standing four samples
      {TTiffCompression::None, TPixelLayout::Rgba8, "raw", "RGBA"},
      {TTiffCompression::Lzw, TPixelLayout::Rgb8, "tiff_lzw", "RGB"},
      {TTiffCompression::Lzw, TPixelLayout::Rgba8, "tiff_lzw", "RGBA"},
      {TTiffCompression::Deflate, TPixelLayout::Rgb8, "tiff_adobe_deflate", "RGB"},
      {TTiffCompression::Deflate, TPixelLayout::Rgba8, "tiff_adobe_deflate", "RGBA"},
  };
  TScratchFolder folder;
  for (const TCase& c : cases) {
    const std::string name = std::string(c.ExpectCompression) + (HasAlpha(c.Layout) ? " with alpha" : "");
    TEncodeOptions options;
    options.TiffCompression = c.Compression;
    const TRasterImage picture = PhotoLikePicture(61, 37, c.Layout);  // an odd width, for the predictor
    const std::string path = Saved(folder, "case.tif", Encoded<TTiffImage>(picture.Clone(), options));
    const auto decoded = DecodeWithPillow(path);
    ASSERT_TRUE(decoded) << name;
    EXPECT_EQ(decoded->Mode, c.ExpectMode) << name;
    // The semicolon ends the value, so a longer compression name that merely begins the same way
    // does not match.
    EXPECT_NE(decoded->Info.find(std::string("compression=") + c.ExpectCompression + ";"), std::string::npos)
        << name << ": " << decoded->Info;
    // RgbaOf fills in 255 for a picture without alpha, so one comparison serves files of three
    // samples and of four.
    EXPECT_EQ(decoded->Image.Rgba, RgbaOf(picture)) << name;
    if (c.Compression != TTiffCompression::None) {
      // Decoders undo the predictor silently, so equal pixels cannot show that it was used; the
      // tag has to be read from the file.
      const auto info = RunCommand("tiffinfo " + ShellQuote(path) + " 2>/dev/null");
      ASSERT_TRUE(info);
      EXPECT_NE(info->find("Predictor: horizontal differencing"), std::string::npos) << name;
    }
    // Our own reader gives the same pixels back.
    TTiffImage back;
    back.LoadFromBytes(ReadFileBytes(path));
    EXPECT_EQ(RgbaOf(back.Image()), RgbaOf(picture)) << name;
  }
}

TEST(TiffEncoding, DeflateIsAsSmallAsTiffcpsZipWithPredictor) {
  TScratchFolder folder;
  const TRasterImage picture = PhotoLikePicture(320, 240, TPixelLayout::Rgb8);
  TEncodeOptions none, deflate;
  deflate.TiffCompression = TTiffCompression::Deflate;
  const std::string plain = Saved(folder, "plain.tif", Encoded<TTiffImage>(picture.Clone(), none));
  const std::string ours = Saved(folder, "ours.tif", Encoded<TTiffImage>(picture.Clone(), deflate));
  // tiffcp gets the same three samples to start from.
  ASSERT_TRUE(RunCommand("/usr/bin/python3 -c 'import sys; from PIL import Image; "
                         "Image.open(sys.argv[1]).convert(\"RGB\").save(sys.argv[2])' " +
                         ShellQuote(plain) + " " + ShellQuote(folder.File("rgb.tif"))));
  // zip:2 is Deflate with predictor 2, horizontal differencing, the same combination our writer is
  // expected to use.
  ASSERT_TRUE(RunCommand("tiffcp -c zip:2 " + ShellQuote(folder.File("rgb.tif")) + " " +
                         ShellQuote(folder.File("tiffcp.tif"))));
  EXPECT_LE(FileSize(ours) * 100, FileSize(folder.File("tiffcp.tif")) * 105);
  // Half cannot be reached by leaving out a fourth sample alone, which saves only a quarter:
  // 307200 bytes of pixels would become 230400, and the limit is 153600.
  EXPECT_LE(FileSize(ours) * 10, FileSize(plain) * 5) << "compression that compresses";
}

TEST(WebPEncoding, LosslessGivesDwebpTheExactPixelsAlphaAndHiddenColourIncluded) {
  TScratchFolder folder;
  for (const TPixelLayout layout : {TPixelLayout::Rgb8, TPixelLayout::Rgba8}) {
    const TRasterImage picture = PhotoLikePicture(97, 41, layout);  // fully transparent quarter keeps its colour
    TEncodeOptions lossless, lossy;
    lossless.Lossless = true;
    const auto exact = DecodeWithDwebp(Saved(folder, "lossless.webp", Encoded<TWebPImage>(picture.Clone(), lossless)));
    ASSERT_TRUE(exact);
    // The comparison includes the colour of fully transparent pixels, which a WebP encoder may
    // change to save space unless told to keep it exactly.
    EXPECT_EQ(exact->Rgba, RgbaOf(picture)) << HasAlpha(layout);
    // What the option changes: the lossy default does not give these pixels back.
    const auto approximate = DecodeWithDwebp(Saved(folder, "lossy.webp", Encoded<TWebPImage>(picture.Clone(), lossy)));
    ASSERT_TRUE(approximate);
    EXPECT_NE(approximate->Rgba, RgbaOf(picture));
  }
}

}  // namespace
}  // namespace vantrel
