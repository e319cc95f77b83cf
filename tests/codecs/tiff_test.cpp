/*
 * Checks TTiffImage in both directions against other programs: what it writes is dumped by
 * tiffdump, tiffinfo and exiftool, and what tiffcp, tiffset and ppm2tiff make is read by it. A
 * typical test paints a Pattern, saves it with WriteTiff, runs a tool through Shell, loads the
 * result with LoadTiff and compares it with ExpectPixels. Metadata travels in a TImageMetadata,
 * whose EXIF block Tags builds and TagOf searches by way of Exiv2. Loaded pixels are expected as
 * stored, with the orientation beside them, so a test that wants the upright picture calls
 * OrientImage. The command-line tools must be installed for the tests to pass.
 */
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "codecs/PortableNetworkGraphic.h"
#include "codecs/TiffImage.h"
#include "platform/Exception.h"
#include "resampling/Orientation.h"
#include "support/IndependentDecoder.h"
#include "support/ScratchFolder.h"

using namespace vantrel;
using vantrel::testing::RunCommand;
using vantrel::testing::ShellQuote;

namespace {

class TTiffFolder : public vantrel::testing::TScratchFolder {
 public:
  std::string Path(const std::string& name) const { return File(name); }
};

// Every pixel differs, alpha included, so that misplaced rows or samples show.
TRasterImage Pattern(int width, int height, TPixelLayout layout, int seed = 0) {
  // The seed shifts the colours but not alpha, which lets several pages be told apart. Equal
  // arguments give equal pictures, so expected images are simply painted again.
  TRasterImage image(width, height, layout);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = image.Row(y) + static_cast<size_t>(x) * image.Channels();
      p[0] = static_cast<uint8_t>(x * 40 + y + seed), p[1] = static_cast<uint8_t>(y * 50 + 3 + seed);
      p[2] = static_cast<uint8_t>(x * y * 7 + seed);
      // The cast keeps the low eight bits, so tall pictures wrap around instead of stopping at
      // zero: at x 0, y 9 the sum is 255 - 270 = -15, stored as 241.
      if (image.HasAlpha()) p[3] = static_cast<uint8_t>(255 - x * 20 - y * 30);
    }
  return image;
}

// A pixel without alpha counts as opaque, which lets ExpectPixels compare an Rgb8 picture with the
// Rgba8 one read back from its file.
std::vector<uint8_t> Rgba(const TRasterImage& image, int x, int y) {
  const uint8_t* p = image.Row(y) + static_cast<size_t>(x) * image.Channels();
  return {p[0], p[1], p[2], image.HasAlpha() ? p[3] : uint8_t{255}};
}

void SaveTiff(TTiffImage& tiff, const std::string& path) {
  TFileStream file = TFileStream::Create(path);
  tiff.SaveToStream(file);
  // Closed before returning, because the callers hand the path straight to a tool or read it back.
  file.Close();
}

// A carrier with the given EXIF tags (Exiv2 keys, text values) and a resolution.
TImageMetadata Tags(const std::vector<std::pair<std::string, std::string>>& tags,
                    std::optional<TResolution> resolution = std::nullopt) {
  TImageMetadata metadata;
  Exiv2::ExifData exif;
  // Exiv2 parses the text into the tag's own type, so "48/1 6/1 0/1" becomes three rationals and
  // not a string.
  for (const auto& [key, value] : tags) exif[key] = value;
  Exiv2::Blob blob;
  Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
  metadata.Exif.assign(blob.begin(), blob.end());
  metadata.Resolution = resolution;
  return metadata;
}

// An EXIF tag's value in a carrier, as text; empty when absent.
std::string TagOf(const TImageMetadata& metadata, const std::string& key) {
  // An absent tag and a tag with empty text both come out as an empty string.
  if (metadata.Exif.empty()) return {};
  Exiv2::ExifData exif;
  Exiv2::ExifParser::decode(exif, metadata.Exif.data(), static_cast<uint32_t>(metadata.Exif.size()));
  // findKey leaves the set as it is, whereas the index operator used in Tags would add the missing
  // key.
  const auto at = exif.findKey(Exiv2::ExifKey(key));
  return at == exif.end() ? std::string() : at->toString();
}

// Takes over the image, so pass a Clone to keep it. The path is returned so that a call can stand
// inside the building of a command line.
std::string WriteTiff(TRasterImage image, const std::string& path, const TImageMetadata& metadata = {}) {
  TTiffImage tiff;
  tiff.SetImage(std::move(image));
  tiff.EmbeddedMetadata = metadata;
  SaveTiff(tiff, path);
  return path;
}

// A load that fails throws through to the test, so a pointer that is returned is always set.
std::unique_ptr<TTiffImage> LoadTiff(const std::string& path) {
  auto tiff = std::make_unique<TTiffImage>();
  tiff->LoadFromBytes(ReadFileBytes(path));
  return tiff;
}

// A failing command is recorded but does not stop the test, and the empty text returned then
// usually fails the searches that follow. The redirection is added at the end and so covers only
// the last command of a compound line.
std::string Shell(const std::string& command) {
  const auto output = RunCommand(command + " 2>&1");
  EXPECT_TRUE(output) << command;
  return output.value_or("");
}

// The decoded strips as tiffinfo -d prints them (hex bytes after each "Strip N:").
std::vector<uint8_t> StripBytes(const std::string& path) {
  // Relies on the dump's shape: a header line for each strip, then lines that start with a space
  // and hold hex bytes. The strips are joined in the order printed, which gives the samples of the
  // whole image.
  std::istringstream lines(Shell("tiffinfo -d " + ShellQuote(path)));
  std::vector<uint8_t> bytes;
  bool inStrip = false;
  for (std::string line; std::getline(lines, line);) {
    // A search from the end limited to position 0 is a prefix test.
    if (line.rfind("Strip ", 0) == 0) {
      inStrip = true;
      continue;
    }
    // The first line that is not indented ends the strip, so directory fields printed around the
    // data are not parsed as hex.
    if (!inStrip || line.empty() || line[0] != ' ') {
      inStrip = false;
      continue;
    }
    std::istringstream hex(line);
    for (std::string token; hex >> token;) bytes.push_back(static_cast<uint8_t>(std::stoul(token, nullptr, 16)));
  }
  return bytes;
}

// A size mismatch leaves this function only; the calling test goes on.
void ExpectPixels(const TRasterImage& actual, const TRasterImage& expected,
                  int tolerance = 0) {  // tolerance: see below
  ASSERT_EQ(actual.Width(), expected.Width());
  ASSERT_EQ(actual.Height(), expected.Height());
  int wrong = 0;
  for (int y = 0; y < expected.Height(); ++y)
    for (int x = 0; x < expected.Width(); ++x) {
      const auto a = Rgba(actual, x, y), e = Rgba(expected, x, y);
      // Alpha must match exactly whatever the tolerance. With tolerance 2 the limit is 510: an
      // opaque colour may be off by 2, one at alpha 51 by 10, since 10 * 51 = 510. Where alpha is
      // 0 the product is 0, so colours there pass even at tolerance 0.
      bool same = a[3] == e[3];
      // The tolerance is on the colour as seen, premultiplied by its alpha.
      for (int c = 0; c < 3; ++c)
        same = same && (a[c] == e[c] || std::abs(a[c] * e[3] - e[c] * e[3]) <= tolerance * 255);
      // The counter moves only for wrong pixels, and just the first three are named, so a badly
      // read picture does not flood the log.
      if (!same && wrong++ < 3) ADD_FAILURE() << "pixel " << x << "," << y;
    }
  EXPECT_EQ(wrong, 0);
}

// The numbers are searched for with their parentheses, as tiffdump prints them after the tag name,
// so a count or a value with the same digits does not match.
const char* const TextTagNumbers[] = {"(315)", "(33432)", "(306)", "(269)", "(270)",
                                      "(316)", "(271)",   "(272)", "(305)"};

}  // namespace

// The written form, read by libtiff's own tools: one little-endian uncompressed RGB
// image with four 8-bit samples, the fourth unassociated alpha, at 72 pixels per inch.
TEST(TiffWriter, OneUncompressedRgbaImageWhateverTheLayout) {
  TTiffFolder folder;
  for (const TPixelLayout layout : {TPixelLayout::Rgb8, TPixelLayout::Rgba8}) {
    SCOPED_TRACE(layout == TPixelLayout::Rgb8 ? "Rgb8" : "Rgba8");
    const TRasterImage source = Pattern(5, 3, layout);
    const std::string path = WriteTiff(source.Clone(), folder.Path("plain.tif"));
    const std::string dump = Shell("tiffdump " + ShellQuote(path));
    for (const char* line :
         {"Magic: 0x4949 <little-endian>", "next 0 (0)", "ImageWidth (256) SHORT (3) 1<5>",
          "ImageLength (257) SHORT (3) 1<3>", "BitsPerSample (258) SHORT (3) 4<8 8 8 8>",
          "Compression (259) SHORT (3) 1<1>", "Photometric (262) SHORT (3) 1<2>", "Orientation (274) SHORT (3) 1<1>",
          "SamplesPerPixel (277) SHORT (3) 1<4>", "XResolution (282) RATIONAL (5) 1<72>",
          "YResolution (283) RATIONAL (5) 1<72>", "PlanarConfig (284) SHORT (3) 1<1>",
          "ResolutionUnit (296) SHORT (3) 1<2>", "ExtraSamples (338) SHORT (3) 1<2>"})
      EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
    // Together with the "next 0 (0)" looked for above, this shows that the file holds a single
    // image.
    EXPECT_EQ(dump.find("Directory 1"), std::string::npos);
    // No metadata was set, so the writer must not add text tags of its own, such as a software
    // name or a date.
    for (const char* tag : TextTagNumbers) EXPECT_EQ(dump.find(tag), std::string::npos) << tag;

    // Rows from the top with four samples a pixel, 5 * 3 * 4 = 60 bytes. For the Rgb8 source every
    // fourth byte is 255, the alpha the writer has to supply.
    std::vector<uint8_t> expected;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x) {
        const auto p = Rgba(source, x, y);
        expected.insert(expected.end(), p.begin(), p.end());
      }
    EXPECT_EQ(StripBytes(path), expected);

    const auto back = LoadTiff(path);
    // The file has four samples for both sources, so even the Rgb8 picture comes back with an
    // alpha channel.
    EXPECT_EQ(back->Image().Layout(), TPixelLayout::Rgba8);
    ExpectPixels(back->Image(), source);
  }
}

TEST(TiffWriter, CarriedMetadataIsWrittenAndReadBack) {
  TTiffFolder folder;
  const std::vector<std::pair<std::string, std::string>> tags = {
      {"Exif.Image.Artist", "Ann Artist"},
      {"Exif.Image.Copyright", "(c) Someone"},
      {"Exif.Image.DateTime", "2021:03:04 05:06:07"},
      {"Exif.Image.DocumentName", "doc"},
      {"Exif.Image.ImageDescription", "a description"},
      {"Exif.Image.HostComputer", "host"},
      {"Exif.Image.Make", "maker"},
      {"Exif.Image.Model", "model 1"},
      {"Exif.Image.Software", "tool 2"},
      {"Exif.Photo.DateTimeOriginal", "2020:01:02 03:04:05"},
      {"Exif.GPSInfo.GPSLatitudeRef", "N"},
      {"Exif.GPSInfo.GPSLatitude", "48/1 6/1 0/1"},
  };
  // The two resolutions differ and the unit is not the inch of the default, so swapped axes or an
  // ignored unit would show.
  const std::string path = WriteTiff(Pattern(2, 2, TPixelLayout::Rgb8), folder.Path("tags.tif"),
                                     Tags(tags, TResolution{300, 0.5, TResolutionUnit::Centimetre}));
  // The ASCII counts looked for include the closing zero byte: "Ann Artist" has 10 characters and
  // is listed with 11.
  const std::string dump = Shell("tiffdump " + ShellQuote(path));
  for (const char* line :
       {"Artist (315) ASCII (2) 11<Ann Artist\\0>", "Copyright (33432) ASCII (2) 12<(c) Someone\\0>",
        "DateTime (306) ASCII (2) 20<2021:03:04 05:06:07\\0>", "DocumentName (269) ASCII (2) 4<doc\\0>",
        "ImageDescription (270) ASCII (2) 14<a description\\0>", "HostComputer (316) ASCII (2) 5<host\\0>",
        "Make (271) ASCII (2) 6<maker\\0>", "Model (272) ASCII (2) 8<model 1\\0>",
        "Software (305) ASCII (2) 7<tool 2\\0>", "ResolutionUnit (296) SHORT (3) 1<3>",
        "XResolution (282) RATIONAL (5) 1<300>", "YResolution (283) RATIONAL (5) 1<0.5>"})
    EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump;
  // The EXIF and GPS directories, to another reader.
  const std::string read = Shell("exiftool -s -s -s -n -EXIF:DateTimeOriginal -GPS:GPSLatitude " + ShellQuote(path));
  // With -n exiftool prints plain numbers: 48 degrees and 6 minutes are 48 + 6 / 60 = 48.1.
  EXPECT_EQ(read, "2020:01:02 03:04:05\n48.1\n");

  // The structure stays libtiff's own, and the pixels are what was written.
  const auto back = LoadTiff(path);
  ExpectPixels(back->Image(), Pattern(2, 2, TPixelLayout::Rgb8));
  for (const auto& [key, value] : tags) EXPECT_EQ(TagOf(back->EmbeddedMetadata, key), value) << key;
  // Strip offsets describe the layout of one particular file. Carried along as metadata, they
  // would point to the wrong place in the next file saved.
  EXPECT_EQ(TagOf(back->EmbeddedMetadata, "Exif.Image.StripOffsets"), "");
  EXPECT_EQ(back->EmbeddedMetadata.Resolution, (TResolution{300, 0.5, TResolutionUnit::Centimetre}));
}

// A TIFF whose Artist was set by another tool keeps it when its pixels are replaced
// and it is saved again.
TEST(TiffImage, ArtistSurvivesResize) {
  TTiffFolder folder;
  const std::string source = WriteTiff(Pattern(4, 4, TPixelLayout::Rgb8), folder.Path("source.tif"));
  // tiffset changes the file in place, so the tags come from libtiff and not from our writer. Tag
  // 315 is the artist and 282 the horizontal resolution.
  Shell("tiffset -s 315 'Jane Roe' " + ShellQuote(source));
  Shell("tiffset -s 282 300 " + ShellQuote(source));

  auto loaded = LoadTiff(source);
  TTiffImage& tiff = *loaded;
  EXPECT_EQ(TagOf(tiff.EmbeddedMetadata, "Exif.Image.Artist"), "Jane Roe");
  ASSERT_TRUE(tiff.EmbeddedMetadata.Resolution);
  EXPECT_EQ(tiff.EmbeddedMetadata.Resolution->X, 300);
  // Replaces the pixels, their size and their layout on the loaded graphic. The metadata must
  // stay, as nothing sets it again before the save.
  tiff.SetImage(Pattern(2, 2, TPixelLayout::Rgba8));
  const std::string resized = folder.Path("resized.tif");
  SaveTiff(tiff, resized);
  const std::string dump = Shell("tiffdump " + ShellQuote(resized));
  EXPECT_NE(dump.find("Artist (315) ASCII (2) 9<Jane Roe\\0>"), std::string::npos) << dump;
  EXPECT_NE(dump.find("XResolution (282) RATIONAL (5) 1<300>"), std::string::npos) << dump;
  // Shows that the new picture was written; the two tags above would also be found in an untouched
  // copy of the source.
  EXPECT_NE(dump.find("ImageWidth (256) SHORT (3) 1<2>"), std::string::npos) << dump;
}

// Pixels from the largest image (the last of equally large ones), tags from the first.
TEST(TiffReader, LargestImageGivesThePixelsFirstGivesTheMetadata) {
  TTiffFolder folder;
  // The areas are 16, 63, 63 and 9, so the pages at index 1 and 2 tie and the later one has to
  // win.
  struct TPage {
    int Width, Height;
  } pages[] = {{4, 4}, {9, 7}, {7, 9}, {3, 3}};
  std::string command = "tiffcp";
  for (int i = 0; i < 4; ++i) {
    // Each page gets its own artist and resolution, and below its own seed, so the result tells
    // which page every part came from.
    const TImageMetadata metadata = Tags({{"Exif.Image.Artist", "page " + std::to_string(i)}},
                                         TResolution{100.0 + i, 100.0 + i, TResolutionUnit::Inch});
    command += " " + ShellQuote(WriteTiff(Pattern(pages[i].Width, pages[i].Height, TPixelLayout::Rgba8, i * 10),
                                          folder.Path("page" + std::to_string(i) + ".tif"), metadata));
  }
  const std::string joined = folder.Path("joined.tif");
  Shell(command + " " + ShellQuote(joined));
  const auto tiff = LoadTiff(joined);
  // Page 2 was painted with seed 2 * 10 = 20; its 7 x 9 shape also sets it apart from the 9 x 7
  // page of equal area.
  ExpectPixels(tiff->Image(), Pattern(7, 9, TPixelLayout::Rgba8, 20));
  EXPECT_EQ(TagOf(tiff->EmbeddedMetadata, "Exif.Image.Artist"), "page 0");
  ASSERT_TRUE(tiff->EmbeddedMetadata.Resolution);
  EXPECT_EQ(tiff->EmbeddedMetadata.Resolution->X, 100);
}

// Forms other than our own, made by libtiff's tools from a file of ours: compressed,
// tiled, planar, flipped, and RGB or grey without alpha from PPM/PGM.
TEST(TiffReader, OtherFormsOfTheSamePixels) {
  TTiffFolder folder;
  // 150 rows do not divide evenly: strips of 7 rows leave 3 for the last one, and tiles of 16
  // leave 6, while a width of 6 fills only part of each tile. Partial blocks are where misplaced
  // rows would show.
  const TRasterImage source = Pattern(6, 150, TPixelLayout::Rgba8);
  const std::string base = WriteTiff(source.Clone(), folder.Path("base.tif"));
  const struct {
    const char* Name;
    const char* TiffcpOptions;
    int Tolerance;  // libtiff's RGBA interface premultiplies alpha, which loses a little
  } variants[] = {
      {"lzw", "-c lzw -r 7", 0},
      {"deflate", "-c zip", 0},
      {"tiled", "-t -w 16 -l 16", 2},
      {"planar", "-p separate -r 7", 2},
  };
  for (const auto& v : variants) {
    SCOPED_TRACE(v.Name);
    const std::string path = folder.Path(std::string(v.Name) + ".tif");
    Shell(std::string("tiffcp ") + v.TiffcpOptions + " " + ShellQuote(base) + " " + ShellQuote(path));
    const auto tiff = LoadTiff(path);
    EXPECT_EQ(tiff->Image().Layout(), TPixelLayout::Rgba8);
    ExpectPixels(tiff->Image(), source, v.Tolerance);
  }

  // Orientation 4 (bottom-left) in strips of 7 rows: the rows come out as stored, the
  // orientation beside them, and turned by it the picture is upside down.
  const std::string flipped = folder.Path("flipped.tif");
  Shell("tiffcp -r 7 " + ShellQuote(base) + " " + ShellQuote(flipped));
  // Only the tag changes and the stored rows stay where they are, so the loaded pixels are still
  // compared with the unflipped source.
  Shell("tiffset -s 274 4 " + ShellQuote(flipped));
  TRasterImage upsideDown(6, 150, TPixelLayout::Rgba8);
  // Whole rows can be copied because both images have the same width and layout; row 0 receives
  // row 149.
  for (int y = 0; y < 150; ++y) std::memcpy(upsideDown.Row(y), source.Row(149 - y), source.RowBytes());
  const auto flippedTiff = LoadTiff(flipped);
  ExpectPixels(flippedTiff->Image(), source, 2);
  EXPECT_EQ(flippedTiff->EmbeddedMetadata.Orientation, 4);
  // TakeImage hands the pixels over, so this comes after the checks that still need the loaded
  // image.
  ExpectPixels(OrientImage(flippedTiff->TakeImage(), 4), upsideDown, 2);

  // PPM and PGM through ppm2tiff: three samples or one, no alpha.
  for (const bool grey : {false, true}) {
    SCOPED_TRACE(grey ? "grey" : "rgb");
    const std::string netpbm = folder.Path(grey ? "g.pgm" : "c.ppm"), path = folder.Path(grey ? "g.tif" : "c.tif");
    // Rgb8 for grey as well: the reader is expected to repeat the single sample in all three
    // channels.
    TRasterImage expected(5, 4, TPixelLayout::Rgb8);
    std::ofstream out(netpbm, std::ios::binary);
    out << (grey ? "P5\n5 4\n255\n" : "P6\n5 4\n255\n");
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 5; ++x) {
        const uint8_t v[3] = {static_cast<uint8_t>(x * 50 + y), static_cast<uint8_t>(y * 60),
                              static_cast<uint8_t>(x * 9 + 1)};
        uint8_t* p = expected.Row(y) + x * 3;
        for (int c = 0; c < 3; ++c) p[c] = grey ? v[0] : v[c];
        // Grey writes only the first of the three values, the one that was put into every channel
        // of the expected pixel.
        out.write(reinterpret_cast<const char*>(v), grey ? 1 : 3);
      }
    // The stream lives until the end of the loop body, so it is closed here to have the data in
    // the file before ppm2tiff reads it.
    out.close();
    Shell("ppm2tiff -c lzw " + ShellQuote(netpbm) + " " + ShellQuote(path));
    const auto tiff = LoadTiff(path);
    EXPECT_EQ(tiff->Image().Layout(), TPixelLayout::Rgb8);
    ExpectPixels(tiff->Image(), expected);
  }
}

TEST(TiffImage, ContentCheckTakesBothByteOrdersOfTiffAndBigTiff) {
  const struct {
    std::vector<uint8_t> Start;
    bool Tiff;
  } cases[] = {{{'I', 'I', 42, 0, 8}, true}, {{'M', 'M', 0, 42, 0}, true}, {{'I', 'I', 43, 0, 8}, true},
               {{'M', 'M', 0, 43, 0}, true}, {{'I', 'I', 0, 42}, false},   {{'M', 'M', 42, 0}, false},
               {{'I', 'I', 0, 43}, false},   {{'M', 'M', 43, 0}, false},   {{'I', 'I', 44, 0}, false},
               {{'I', 'I', 42}, false},      {{'B', 'M', 0, 0}, false}};
  for (const auto& c : cases) {
    // The check reads from the stream's position: put one byte in front.
    std::vector<uint8_t> bytes{0};
    bytes.insert(bytes.end(), c.Start.begin(), c.Start.end());
    TMemoryStream stream(bytes);
    stream.SetPosition(1);
    EXPECT_EQ(TTiffImage::IsStreamFormat(stream), c.Tiff);
    // The position is unchanged after a yes and after a no, so a caller can load from the same
    // stream or try another format.
    EXPECT_EQ(stream.Position(), 1);
  }
}

namespace {

std::unique_ptr<TTiffImage> LoadTiffFixture(const std::string& name) {
  auto tiff = std::make_unique<TTiffImage>();
  tiff->LoadFromBytes(ReadFileBytes(std::string(VANTREL_FIXTURES_DIR) + "/tiff/" + name));
  return tiff;
}

}  // namespace

TEST(TiffReader, EveryOrientationTurnsUpright) {
  // Each fixture stores the same upright 2 x 3 picture for its orientation;
  // pixel (x, y) of the picture is (10 + 100x, 20 + 50y, 77). Each is read as it
  // is, and tiled by tiffcp, which keeps the orientation; the reader gives the
  // stored pixels and the orientation that turns them upright.
  TTiffFolder folder;
  for (int orientation = 1; orientation <= 8; ++orientation)
    for (const bool tiled : {false, true}) {
      SCOPED_TRACE(std::to_string(orientation) + (tiled ? " tiled" : ""));
      const std::string fixture =
          std::string(VANTREL_FIXTURES_DIR) + "/tiff/orientation-" + std::to_string(orientation) + ".tif";
      std::string path = fixture;
      if (tiled) {
        // The name is reused for each orientation; tiffcp replaces the file before it is loaded.
        path = folder.Path("tiled.tif");
        Shell("tiffcp -t -w 16 -l 16 " + ShellQuote(fixture) + " " + ShellQuote(path));
      }
      const auto tiff = LoadTiff(path);
      EXPECT_EQ(tiff->EmbeddedMetadata.Orientation, orientation);
      const TRasterImage image = OrientImage(tiff->TakeImage(), tiff->EmbeddedMetadata.Orientation);
      // Orientations 5 to 8 exchange the sides, so those fixtures are stored 3 x 2; fatal checks
      // on the size keep the loops below within the image.
      ASSERT_EQ(image.Width(), 2);
      ASSERT_EQ(image.Height(), 3);
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
          EXPECT_EQ(Rgba(image, x, y), (std::vector<uint8_t>{static_cast<uint8_t>(10 + 100 * x),
                                                             static_cast<uint8_t>(20 + 50 * y), 77, 255}))
              << "at " << x << "," << y;
    }
}

TEST(TiffReader, BigTiffReadsLikeTiff) {
  // Listed row by row: red and green above, blue and white below. Four distinct colours expose
  // swapped rows, columns or channels.
  const std::vector<std::vector<uint8_t>> square = {
      {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};
  for (const char* name : {"bigtiff-little-endian.tif", "bigtiff-big-endian.tif"}) {
    SCOPED_TRACE(name);
    const auto tiff = LoadTiffFixture(name);
    ASSERT_EQ(tiff->Width(), 2);
    ASSERT_EQ(tiff->Height(), 2);
    EXPECT_EQ(Rgba(tiff->Image(), 0, 0), square[0]);
    EXPECT_EQ(Rgba(tiff->Image(), 1, 0), square[1]);
    EXPECT_EQ(Rgba(tiff->Image(), 0, 1), square[2]);
    EXPECT_EQ(Rgba(tiff->Image(), 1, 1), square[3]);
  }
  // libtiff's own BigTIFF writer, compressed and tiled.
  TTiffFolder folder;
  const TRasterImage source = Pattern(20, 30, TPixelLayout::Rgba8);
  const std::string base = WriteTiff(source.Clone(), folder.Path("base.tif"));
  const std::string big = folder.Path("big.tif");
  // The -8 option makes tiffcp write BigTIFF. No tolerance is given below, so the pixels have to
  // come back exactly, apart from colours at alpha 0.
  Shell("tiffcp -8 -c lzw " + ShellQuote(base) + " " + ShellQuote(big));
  ExpectPixels(LoadTiff(big)->Image(), source);
}

TEST(TiffReader, SixteenBitAssociatedAlphaIsUnpremultipliedBeforeReduction) {
  // Pixel 0 is (200, 100, 50) at alpha 1 of 255, premultiplied at 16 bits; read
  // through 8 bits it came out near white.
  const auto tiff = LoadTiffFixture("rgba16-associated-alpha.tif");
  ASSERT_EQ(tiff->Image().Layout(), TPixelLayout::Rgba8);
  // At 16 bits alpha 1 of 255 is 257, and red 200 is stored as about 202; 202 / 257 * 255 gives
  // 200 again. Cut to 8 bits first, red and alpha would both be about 1, and dividing them would
  // give 255.
  EXPECT_EQ(Rgba(tiff->Image(), 0, 0), (std::vector<uint8_t>{200, 100, 50, 1}));
  // At full alpha the division changes nothing, so this pixel checks the plain reduction from 16
  // to 8 bits.
  EXPECT_EQ(Rgba(tiff->Image(), 1, 0), (std::vector<uint8_t>{0, 117, 255, 255}));
}
