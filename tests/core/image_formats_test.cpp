/*
 * Checks the table of known image formats: its rows, and how a file name or the first bytes of a
 * stream lead to a format tag. Tags count from 1 in table order, and 0 stands for no format
 * throughout. Short hand-made byte sequences take the place of image files, since recognition
 * needs only the start of the data. The later tests cover what is derived from a tag, such as
 * default extensions, filter masks and the output warning, and the conversion of JPEG quality
 * levels.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/AvifImage.h"
#include "codecs/Bitmap.h"
#include "codecs/GifImage.h"
#include "codecs/HeifImage.h"
#include "codecs/JpegImage.h"
#include "codecs/JxlImage.h"
#include "codecs/PortableNetworkGraphic.h"
#include "codecs/TiffImage.h"
#include "codecs/WebPImage.h"
#include "core/ImageFormats.h"
#include "platform/Stream.h"

namespace vantrel {
namespace {

// The first bytes of each format, enough for the class checks.
const std::vector<uint8_t> BmpStart = {'B', 'M', 0, 0, 0, 0};
const std::vector<uint8_t> GifStart = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
const std::vector<uint8_t> PngStart = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0};
const std::vector<uint8_t> JpegStart = {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F'};
// "II" announces little-endian order, so the 42 (the asterisk) and the offset 8 have their low
// byte first.
const std::vector<uint8_t> TiffStart = {'I', 'I', '*', 0, 8, 0, 0, 0};
// The four bytes after RIFF are a little-endian size: 0x24 is 36, though only 8 bytes follow here.
// Recognition must therefore not depend on the whole file being present.
const std::vector<uint8_t> WebPStart = {'R', 'I', 'F', 'F', 0x24, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', ' '};
// ISO base media files: an "ftyp" box (size, type, major brand, minor version, compatible brands).
const std::vector<uint8_t> AvifStart = {0, 0, 0,   0x1C, 'f', 't', 'y', 'p', 'a', 'v', 'i', 'f', 0,   0,
                                        0, 0, 'a', 'v',  'i', 'f', 'm', 'i', 'f', '1', 'm', 'i', 'a', 'f'};
// The brand that names AV1 only among the compatible ones: still AVIF, found before HEIF.
const std::vector<uint8_t> AvifByCompatibleBrand = {0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'm', 'i', 'f', '1',
                                                    0, 0, 0, 0,    'm', 'i', 'f', '1', 'a', 'v', 'i', 'f'};
// The box size 0x18 is 24: four bytes each for size, type, major brand and minor version, and
// eight for the two compatible brands.
const std::vector<uint8_t> HeicStart = {0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c',
                                        0, 0, 0, 0,    'm', 'i', 'f', '1', 'h', 'e', 'i', 'c'};
// The size 0x10 is 16, which leaves no room for compatible brands, so the major brand has to be
// enough.
const std::vector<uint8_t> GenericHeifStart = {0, 0, 0, 0x10, 'f', 't', 'y', 'p', 'm', 'i', 'f', '1', 0, 0, 0, 0};
// A video file is an ISO base media file too, of brands no image format claims.
const std::vector<uint8_t> Mp4Start = {0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm',
                                       0, 0, 2, 0,    'i', 's', 'o', 'm', 'm', 'p', '4', '1'};
// A JPEG XL codestream, and the container's signature box.
const std::vector<uint8_t> JxlCodestreamStart = {0xFF, 0x0A, 0xFA, 0x7F};
const std::vector<uint8_t> JxlContainerStart = {0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A, 0, 0};
// Only the last signature byte differs, 0x0B for 0x0A, so a check that stops early would accept
// it.
const std::vector<uint8_t> JxlBrokenSignature = {0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0B};
// A brand past the box's own size does not count.
const std::vector<uint8_t> BrandPastTheBox = {0,   0,   0, 0x10, 'f', 't', 'y', 'p', 'i', 's',
                                              'o', 'm', 0, 0,    0,   0,   'a', 'v', 'i', 'f'};
// Matches no signature, so a tag found with this content can only have come from the file name.
const std::vector<uint8_t> Garbage = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'};

TEST(ImageFormats, RowsBecomeFormatsInTagOrder) {
  const TKnownImageFormats& formats = KnownImageFormats();
  EXPECT_EQ(formats.Items(0), nullptr);
  struct Row {
    TGraphicClass graphicClass;
    std::string defaultExtension;
    std::vector<std::string> extensions;
  };
  const Row rows[] = {{TBitmap::ClassRef(), "BMP", {"BMP"}},
                      {TGIFImageEx::ClassRef(), "GIF", {"GIF"}},
                      {TPortableNetworkGraphic::ClassRef(), "PNG", {"PNG"}},
                      {TJpegImage::ClassRef(), "JPG", {"JPG", "JPEG"}},
                      {TTiffImage::ClassRef(), "TIF", {"TIF", "TIFF"}},
                      {TWebPImage::ClassRef(), "WEBP", {"WEBP"}},
                      {TAvifImage::ClassRef(), "AVIF", {"AVIF"}},
                      {THeifImage::ClassRef(), "HEIC", {"HEIC", "HEIF", "HIF"}},
                      {TJxlImage::ClassRef(), "JXL", {"JXL"}}};
  // The rows above are indexed by tag up to ImageFormatLast. Another format stops the build here
  // until it gets its row, instead of reading past the end.
  static_assert(ImageFormatLast == 9);
  for (int32_t tag = 1; tag <= ImageFormatLast; ++tag) {
    SCOPED_TRACE(tag);
    const TImageFormat* format = formats.Items(tag);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->FormatTag, tag);
    EXPECT_EQ(format->GraphicClass, rows[tag - 1].graphicClass);
    EXPECT_EQ(format->DefaultExtension, rows[tag - 1].defaultExtension);
    EXPECT_EQ(format->Extensions, rows[tag - 1].extensions);
    const auto graphic = formats.CreateGraphic(tag);
    ASSERT_NE(graphic, nullptr);
    EXPECT_EQ(graphic->ClassType(), rows[tag - 1].graphicClass);
  }
  EXPECT_EQ(formats.CreateGraphic(0), nullptr);
  // Both calls must return the same table, not a fresh copy.
  EXPECT_EQ(&KnownImageFormats(), &formats);
}

TEST(ImageFormats, EmptyPiecesOfAnExtensionListAreKept) {
  const TImageFormatRec empty{nullptr, "", nullptr};
  const TImageFormat none(0, empty);
  EXPECT_EQ(none.DefaultExtension, "");
  EXPECT_EQ(none.Extensions, std::vector<std::string>{""});
  // Four semicolons make five pieces, three of them empty. The default extension is the first
  // piece, so it is empty here as well.
  const TImageFormatRec gappy{nullptr, ";A;;B;", nullptr};
  const TImageFormat format(9, gappy);
  EXPECT_EQ(format.DefaultExtension, "");
  EXPECT_EQ(format.Extensions, (std::vector<std::string>{"", "A", "", "B", ""}));
}

TEST(ImageFormats, FindByExtension) {
  // One leading dot is optional and case is ignored, but the rest must match a whole extension:
  // "..png" still has a dot after the first is dropped, and "JPG;" does not match across the
  // list's separator.
  const struct {
    const char* extension;
    int32_t tag;
  } cases[] = {
      {".JPEG", 4}, {".jpeg", 4}, {"Jpg", 4},   {"jpg", 4},  {".tiff", 5},    {"TIF", 5},    {".gif", 2},
      {"png", 3},   {".Bmp", 1},  {".jpe", 0},  {"jfif", 0}, {"", 0},         {".", 0},      {"..png", 0},
      {"png.", 0},  {" png", 0},  {"pngx", 0},  {"JPG;", 0}, {"\xC3\xA9", 0}, {".webp", 6},  {"WebP", 6},
      {".AVIF", 7}, {".heic", 8}, {".HEIF", 8}, {"hif", 8},  {".avis", 0},    {".heics", 0},
      {".jxl", 9},  {"JXL", 9},   {".jxls", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(KnownImageFormats().FindByExtension(c.extension), c.tag) << c.extension;
}

TEST(ImageFormats, IsKnownExtension) {
  EXPECT_TRUE(KnownImageFormats().IsKnownExtension(".Png"));
  EXPECT_TRUE(KnownImageFormats().IsKnownExtension("PNG"));
  EXPECT_FALSE(KnownImageFormats().IsKnownExtension(".jpe"));
  EXPECT_FALSE(KnownImageFormats().IsKnownExtension(""));
}

TEST(ImageFormats, FindByContentKnowsEverySignatureAndKeepsThePosition) {
  const struct {
    const std::vector<uint8_t>* bytes;
    int32_t tag;
  } cases[] = {{&BmpStart, 1},  {&GifStart, 2},         {&PngStart, 3},  {&JpegStart, 4},
               {&TiffStart, 5}, {&WebPStart, 6},        {&AvifStart, 7}, {&AvifByCompatibleBrand, 7},
               {&HeicStart, 8}, {&GenericHeifStart, 8}, {&Mp4Start, 0},  {&BrandPastTheBox, 0},
               {&JxlCodestreamStart, 9}, {&JxlContainerStart, 9}, {&JxlBrokenSignature, 0},
               {&Garbage, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag);
    // A leading byte shows that the check starts at the stream's position and returns to it.
    std::vector<uint8_t> bytes = {0x00};
    // The format's bytes now start at offset 1, so a check that rewinds to the beginning would see
    // the zero byte first and find nothing.
    bytes.insert(bytes.end(), c.bytes->begin(), c.bytes->end());
    TMemoryStream stream(bytes);
    stream.SetPosition(1);
    EXPECT_EQ(KnownImageFormats().FindByContent(stream), c.tag);
    EXPECT_EQ(stream.Position(), 1);
  }
  TMemoryStream empty;
  // A stream too short for any signature gives 0 rather than an error.
  EXPECT_EQ(KnownImageFormats().FindByContent(empty), 0);
}

TEST(ImageFormats, FindFormatTakesTheExtensionFirstAndTheContentOnlyWithoutOne) {
  // A known extension settles the matter, even against the content. A missing or unknown one, such
  // as ".jfif", leaves the decision to the bytes, and 0 results when those say nothing either.
  const struct {
    const char* fileName;
    const std::vector<uint8_t>* content;
    int32_t tag;
  } cases[] = {
      {"/p/photo.JPEG", &Garbage, 4},
      {"/p/photo.jpeg", &Garbage, 4},
      {"/p/photo.Jpg", &Garbage, 4},
      {"/p/scan.tiff", &Garbage, 5},
      {"/p/a.b.gif", &Garbage, 2},
      {"/p/image.png", &JpegStart, 3},  // the extension wins; loading then fails in the PNG reader
      {"/p/picture", &JpegStart, 4},
      {"/p/picture.jfif", &JpegStart, 4},
      {"/p/picture", &Garbage, 0},
      {"/p/picture.jfif", &Garbage, 0},
      {"/my.photos/image", &PngStart, 3},  // the only dot is in a folder name
      {"/my.photos/image", &Garbage, 0},
      {"picture.gif", &Garbage, 2},
      {"/p/shot 12:30.png", &Garbage, 3},  // ":" is an ordinary character
      {"/p/dir\\x.bmp", &Garbage, 1},      // so is "\"
      {"/p/x.bmp\\image", &TiffStart, 5},  // the dot lies in the name "x.bmp\image", its extension ".bmp\image"
      {"/p/.png", &Garbage, 3},
      {"/p/photo.", &GifStart, 2},
      {"/p/IMG_0001.HEIC", &Garbage, 8},
      {"/p/shot.hif", &Garbage, 8},
      {"/p/web.webp", &PngStart, 6},  // the extension wins here too
      {"/p/download", &WebPStart, 6},
      {"/p/download", &AvifStart, 7},
      {"/p/IMG_0001", &HeicStart, 8},
      {"/p/clip.mp4", &Mp4Start, 0},
      {"/p/photo.jxl", &JpegStart, 9},
      {"/p/download", &JxlContainerStart, 9},
  };
  for (const auto& c : cases) {
    TMemoryStream stream(*c.content);
    EXPECT_EQ(KnownImageFormats().FindFormat(c.fileName, stream), c.tag) << c.fileName;
    // The stream is back at its start, so a reader can load from it directly afterwards.
    EXPECT_EQ(stream.Position(), 0) << c.fileName;
  }
}

TEST(ImageFormats, DefaultExtensionsAndMasks) {
  // Indexed by tag, with an empty extension for tag 0. The table stores extensions in upper case,
  // while these and the masks come out in lower case.
  const char* expected[] = {"", ".bmp", ".gif", ".png", ".jpg", ".tif", ".webp", ".avif", ".heic", ".jxl"};
  for (int32_t tag = 0; tag <= ImageFormatLast; ++tag)
    EXPECT_EQ(KnownImageFormats().GetDefaultExtension(tag), expected[tag]);
  EXPECT_EQ(KnownImageFormats().Items(4)->GetFilterMask(), "*.jpg;*.jpeg");
  EXPECT_EQ(KnownImageFormats().Items(8)->GetFilterMask(), "*.heic;*.heif;*.hif");
  EXPECT_EQ(KnownImageFormats().GetFilterMask(),
            "*.bmp;*.gif;*.png;*.jpg;*.jpeg;*.tif;*.tiff;*.webp;*.avif;*.heic;*.heif;*.hif;*.jxl");
}

TEST(ImageFormats, HasExtensionIsExactAndUpperCase) {
  // No dot is dropped and no case is changed here, unlike in FindByExtension, so a caller has to
  // pass the extension in its stored form.
  const TImageFormat* jpeg = KnownImageFormats().Items(4);
  EXPECT_TRUE(jpeg->HasExtension("JPG"));
  EXPECT_TRUE(jpeg->HasExtension("JPEG"));
  EXPECT_FALSE(jpeg->HasExtension("jpg"));
  EXPECT_FALSE(jpeg->HasExtension(".JPG"));
  EXPECT_FALSE(jpeg->HasExtension("JP"));
}

TEST(ImageFormats, OnlyGifOutputWarnsAndTheWarningFollowsTranslation) {
  const std::string gifWarning =
      "Current version of GIF library cannot save GIF images with transparency. Please either select a fixed "
      "background color or use PNG output format.";
  // Runs one past each end of the valid tags, so that unknown tags are shown to give no warning.
  for (int32_t tag = 0; tag <= ImageFormatLast + 1; ++tag) {
    // Filled beforehand to show that the call empties the text when there is no warning, instead
    // of leaving the old one.
    std::string warning = "stale";
    EXPECT_EQ(GetImageFormatWarning(tag, warning), tag == 2) << tag;
    EXPECT_EQ(warning, tag == 2 ? gifWarning : "") << tag;
  }
  // The translation is set on the shared string, so the warning must be looked up at each call.
  // The text is reset before the comparison, so that other tests see the original.
  const TResourceString* text = FindResourceString("uimagetools.sformatwarninggif");
  ASSERT_NE(text, nullptr);
  text->SetText("Übersetzt");
  std::string warning;
  EXPECT_TRUE(GetImageFormatWarning(2, warning));
  text->ResetText();
  EXPECT_EQ(warning, "Übersetzt");
}

TEST(ImageFormats, JpegQualityToPercentTruncatesAndClamps) {
  // Each level is worth ten percent: 7 gives 70. Level 0 is raised to 1, and 11 would give 110 but
  // is held at 100.
  const int32_t expected[] = {1, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 100};
  for (int level = 0; level <= 11; ++level)
    EXPECT_EQ(JpegQualityToPercent(static_cast<uint8_t>(level)), expected[level]) << level;
  // The largest value the parameter can hold is capped in the same way.
  EXPECT_EQ(JpegQualityToPercent(255), 100);
}

}  // namespace
}  // namespace vantrel
