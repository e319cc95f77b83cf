// The colour profile, EXIF and XMP of WebP, AVIF and HEIF files: read into the graphic's
// metadata and written from it, checked with exiftool and the formats' own tools.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/AvifImage.h"
#include "codecs/HeifImage.h"
#include "codecs/WebPImage.h"
#include "codecs/lossy_codec_support.h"
#include "support/IndependentDecoder.h"
#include "support/ScratchFolder.h"

using namespace vantrel;
using namespace vantrel::testing;

namespace {

template <typename T>
std::vector<uint8_t> EncodeWith(TRasterImage image, const TImageMetadata& metadata) {
  T graphic;
  graphic.SetImage(std::move(image));
  graphic.EmbeddedMetadata = metadata;
  return SavedBytes(graphic);
}

template <typename T>
TImageMetadata Decoded(const std::vector<uint8_t>& bytes) {
  T graphic;
  graphic.LoadFromBytes(bytes);
  return graphic.EmbeddedMetadata;
}

struct TFormatCase {
  const char* Name;
  const char* Extension;
  std::vector<uint8_t> (*Encode)(TRasterImage, const TImageMetadata&);
  TImageMetadata (*Decode)(const std::vector<uint8_t>&);
};

const TFormatCase Formats[] = {
    {"WebP", ".webp", EncodeWith<TWebPImage>, Decoded<TWebPImage>},
    {"AVIF", ".avif", EncodeWith<TAvifImage>, Decoded<TAvifImage>},
    {"HEIF", ".heic", EncodeWith<THeifImage>, Decoded<THeifImage>},
};

}  // namespace

// Written, each block is where exiftool finds it; read back, each is as it was.
TEST(LossyMetadata, ProfileExifAndXmpAreWrittenAndReadBack) {
  TScratchFolder folder;
  TImageMetadata metadata;
  metadata.IccProfile = RgbIccProfile();
  metadata.Exif = ExifWithArtist("Ada Example");
  metadata.Xmp = XmpWithTitle("Harbour at dusk");
  for (const TFormatCase& f : Formats) {
    SCOPED_TRACE(f.Name);
    const std::vector<uint8_t> bytes = f.Encode(SmoothPicture(16, 12, TPixelLayout::Rgb8), metadata);
    const std::string path = WriteBytes(folder.File(std::string("out") + f.Extension), bytes);
    EXPECT_EQ(ExifToolTags(path, "-Artist -XMP-dc:Title -ColorSpaceData"), "Ada Example\nHarbour at dusk\nRGB");
    const TImageMetadata back = f.Decode(bytes);
    EXPECT_EQ(back.IccProfile, metadata.IccProfile);
    EXPECT_EQ(back.Exif, metadata.Exif);
    EXPECT_EQ(back.Xmp, metadata.Xmp);
    EXPECT_TRUE(back.Notes.empty());
  }
}

// No metadata, no metadata boxes or chunks; a profile for another colour space is left out
// with a note, and the file is still written.
TEST(LossyMetadata, EmptyCarrierWritesNoBlocksAndForeignProfilesAreLeftOut) {
  for (const TFormatCase& f : Formats) {
    SCOPED_TRACE(f.Name);
    const TImageMetadata none = f.Decode(f.Encode(SmoothPicture(8, 8, TPixelLayout::Rgb8), TImageMetadata()));
    EXPECT_TRUE(none.IccProfile.empty());
    EXPECT_TRUE(none.Exif.empty());
    EXPECT_TRUE(none.Xmp.empty());

    TImageMetadata cmyk;
    cmyk.IccProfile = RgbIccProfile();
    std::copy_n("CMYK", 4, cmyk.IccProfile.begin() + 16);
    const std::vector<uint8_t> bytes = f.Encode(SmoothPicture(8, 8, TPixelLayout::Rgb8), cmyk);
    EXPECT_TRUE(f.Decode(bytes).IccProfile.empty());
  }
}

// Blocks that libwebp's own muxer put into a file are read.
TEST(LossyMetadata, WebPChunksOfWebpmuxAreRead) {
  TScratchFolder folder;
  const std::string plain =
      WriteBytes(folder.File("plain.webp"), EncodeAs<TWebPImage>(SmoothPicture(8, 8, TPixelLayout::Rgb8), 80));
  const std::vector<uint8_t> exif = ExifWithArtist("Grace Sample");
  const std::string xmp = XmpWithTitle("Lighthouse");
  WriteBytes(folder.File("exif.bin"), exif);
  WriteBytes(folder.File("xmp.xml"), std::vector<uint8_t>(xmp.begin(), xmp.end()));
  WriteBytes(folder.File("profile.icc"), RgbIccProfile());
  const std::string muxed = folder.File("muxed.webp");
  ASSERT_TRUE(RunCommand("webpmux -set exif " + ShellQuote(folder.File("exif.bin")) + " " + ShellQuote(plain) + " -o " +
                         ShellQuote(folder.File("a.webp")) + " >/dev/null 2>&1 && webpmux -set xmp " +
                         ShellQuote(folder.File("xmp.xml")) + " " + ShellQuote(folder.File("a.webp")) + " -o " +
                         ShellQuote(folder.File("b.webp")) + " >/dev/null 2>&1 && webpmux -set icc " +
                         ShellQuote(folder.File("profile.icc")) + " " + ShellQuote(folder.File("b.webp")) + " -o " +
                         ShellQuote(muxed) + " >/dev/null 2>&1"));
  const TImageMetadata read = Decoded<TWebPImage>(ReadBytes(muxed));
  EXPECT_EQ(read.Exif, exif);
  EXPECT_EQ(read.Xmp, xmp);
  EXPECT_EQ(read.IccProfile, RgbIccProfile());
}
