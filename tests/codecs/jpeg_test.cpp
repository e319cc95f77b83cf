// TJpegImage: what the writer puts in the file (checked on the bytes and by
// independent decoders), what the reader yields and which flags it sets.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "codecs/JpegImage.h"
#include "platform/Exception.h"
#include "support/IndependentDecoder.h"
#include "support/ScratchFolder.h"

namespace vantrel {
namespace {

using testing::DecodeWithQt;
using testing::RunCommand;
using testing::ShellQuote;

// Adjacent literals are joined at compile time, so the macro must be a string literal. The
// trailing slash lets file names be appended directly.
const std::string FixtureDir = VANTREL_FIXTURES_DIR "/jpeg/";

using TJpegTempFolder = testing::TScratchFolder;

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// P5 or P6 with maxval 255, as djpeg and our fixture script write them; grey
// becomes RGB.
TRasterImage ParsePnm(const std::string& text) {
  std::istringstream in(text);
  std::string magic;
  int width = 0, height = 0, maxval = 0;
  in >> magic >> width >> height >> maxval;
  // Takes the one whitespace byte after maxval, which the formatted reads above leave in the
  // stream. Without this every sample would be shifted by a byte.
  in.get();
  if ((magic != "P5" && magic != "P6") || maxval != 255) throw std::runtime_error("unexpected PNM header");
  const int channels = magic == "P6" ? 3 : 1;
  std::vector<char> raw(static_cast<size_t>(width) * height * channels);
  in.read(raw.data(), static_cast<std::streamsize>(raw.size()));
  // A truncated picture is an error here; otherwise the missing samples would stay zero and show
  // up as colour differences later.
  if (static_cast<size_t>(in.gcount()) != raw.size()) throw std::runtime_error("short PNM data");
  TRasterImage image(width, height, TPixelLayout::Rgb8);
  // For P6 sample c of pixel i is at i * 3 + c; for P5 the single sample at i is copied to all
  // three channels.
  for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i)
    for (int c = 0; c < 3; ++c)
      image.Data()[i * 3 + c] = static_cast<uint8_t>(raw[i * channels + (channels == 3 ? c : 0)]);
  return image;
}

// Comes through ParsePnm, so the result is Rgb8, the layout the tests below rely on when they step
// by three bytes.
TRasterImage ReadSource() {
  const std::vector<uint8_t> bytes = ReadFileBytes(FixtureDir + "gradient.ppm");
  return ParsePnm(std::string(bytes.begin(), bytes.end()));
}

// djpeg with its defaults (accurate DCT, smooth upsampling); extra options as given.
TRasterImage DecodeWithDjpeg(const std::string& path, const std::string& options = "") {
  // The error output is discarded, so a failed run shows only as an empty result, which is turned
  // into an exception naming the file.
  const auto output = RunCommand("djpeg " + options + " -pnm " + ShellQuote(path) + " 2>/dev/null");
  if (!output) throw std::runtime_error("djpeg failed on " + path);
  return ParsePnm(*output);
}

// Returned by pointer so that the caller keeps the graphic alive while it holds references to it
// or to its picture.
std::unique_ptr<TJpegImage> LoadJpeg(const std::vector<uint8_t>& bytes) {
  auto jpeg = std::make_unique<TJpegImage>();
  jpeg->LoadFromBytes(bytes);
  return jpeg;
}

// Encodes a copy of the pixels in a new graphic, so the source can be reused and no flags of an
// earlier file play a part.
std::vector<uint8_t> EncodeJpeg(const TRasterImage& image, int quality, bool progressive) {
  TJpegImage jpeg;
  jpeg.SetImage(image.Clone());
  jpeg.CompressionQuality = quality;
  jpeg.ProgressiveEncoding = progressive;
  TMemoryStream stream;
  jpeg.SaveToStream(stream);
  return stream.TakeBytes();
}

struct TPixelDifference {
  int Max = 0;
  double Mean = 0;
};

// Colour channels only; the second image may be Qt's RGBA.
TPixelDifference Compare(const TRasterImage& expected, const uint8_t* actual, int actualChannels) {
  TPixelDifference difference;
  const size_t pixels = static_cast<size_t>(expected.Width()) * expected.Height();
  long total = 0;
  for (size_t i = 0; i < pixels; ++i)
    for (int c = 0; c < 3; ++c) {
      // Widened to int first, so that the difference can be negative before abs. Both buffers are
      // indexed as packed pixels, without padding between rows.
      const int d = std::abs(int{expected.Data()[i * expected.Channels() + c]} - int{actual[i * actualChannels + c]});
      difference.Max = std::max(difference.Max, d);
      total += d;
    }
  // Averaged over colour samples, not pixels: one pixel off by 3 in one channel of a 10-pixel
  // picture gives 0.1.
  difference.Mean = static_cast<double>(total) / static_cast<double>(pixels * 3);
  return difference;
}

// A wrong size is recorded but does not stop the comparison, which walks the pixel count of the
// expected picture. The actual one must hold at least as many.
TPixelDifference Compare(const TRasterImage& expected, const TRasterImage& actual) {
  EXPECT_EQ(actual.Width(), expected.Width());
  EXPECT_EQ(actual.Height(), expected.Height());
  return Compare(expected, actual.Data(), actual.Channels());
}

// The marker structure of a JPEG file, read by hand.
struct TJpegLayout {
  std::vector<uint8_t> FrameMarkers;  // SOFn codes
  int Components = 0;
  int Scans = 0;
  std::vector<std::vector<int>> QuantTables;  // by table id, zigzag order
};

// Walks the file segment by segment, from just after the two-byte SOI marker to EOI or the end of
// the data. Scan data has no length field, so it is skipped by searching for the next marker.
TJpegLayout ParseLayout(const std::vector<uint8_t>& data) {
  TJpegLayout layout;
  size_t pos = 2;
  while (pos + 4 <= data.size()) {
    if (data[pos] != 0xFF) throw std::runtime_error("marker expected");
    const uint8_t marker = data[pos + 1];
    if (marker == 0xD9) break;
    // The length counts its own two bytes but not the marker. The payload is therefore length - 2
    // bytes long, and the next segment starts at pos + 2 + length.
    const size_t length = size_t{data[pos + 2]} << 8 | data[pos + 3];
    const uint8_t* body = data.data() + pos + 4;
    // C4, C8 and CC lie in the range of the frame codes but are not frame headers: Huffman tables,
    // a reserved code and arithmetic coding conditions.
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      layout.FrameMarkers.push_back(marker);
      // The component count follows one byte of precision and two each for height and width.
      layout.Components = body[5];
    } else if (marker == 0xDB) {
      // One segment may hold several tables, each an id byte and 64 values. A length of 132 leaves
      // 130 bytes, so tables are read at 0 and 65; a length of 67 gives one table.
      for (size_t at = 0; at + 65 <= length - 2; at += 65) {
        // The high half of the byte is the precision, and the steps of 65 hold only for 8-bit
        // values. The low half is the table id.
        if (body[at] >> 4 != 0) throw std::runtime_error("16-bit quantisation table");
        const size_t id = body[at] & 15;
        // Tables may come in any order of ids, so the list grows to the highest one seen, and an
        // id that never came leaves an empty entry.
        if (layout.QuantTables.size() <= id) layout.QuantTables.resize(id + 1);
        layout.QuantTables[id].assign(body + at + 1, body + at + 65);
      }
    }
    pos += 2 + length;
    if (marker == 0xDA) {
      ++layout.Scans;
      // Inside a scan FF 00 is a stuffed data byte and FF D0 to FF D7 are restart markers; neither
      // ends it. FF D3 is passed over, as D3 & F8 is D0, while FF C4 stops the search, and the
      // outer loop goes on from there. A progressive file comes through here once per scan.
      while (pos + 1 < data.size() && !(data[pos] == 0xFF && data[pos + 1] != 0 && (data[pos + 1] & 0xF8) != 0xD0))
        ++pos;
    }
  }
  return layout;
}

// The example tables of the JPEG standard (natural order), which libjpeg scales
// by quality.
constexpr int StandardLuminance[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                       14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                       18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                       49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr int StandardChrominance[64] = {17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99,
                                         24, 26, 56, 99, 99, 99, 99, 99, 47, 66, 99, 99, 99, 99, 99, 99,
                                         99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
                                         99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
// Entry i is the row-by-row index of the i-th value in zigzag order: position 2 maps to 8, the
// first value of the second row.
constexpr int ZigzagToNatural[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                     12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                     35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                     58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Quality scaling with values limited to 1..255 (baseline-compatible).
std::vector<int> ScaledTable(const int (&standard)[64], int quality) {
  // Quality 50 gives scale 100 and leaves the tables as they are; 1 gives 5000, 75 gives 50 and
  // 100 gives 0. Quality must be at least 1, as it is a divisor here.
  const int scale = quality < 50 ? 5000 / quality : 200 - quality * 2;
  std::vector<int> zigzag(64);
  // The +50 rounds to nearest. The first luminance value, 16, becomes 8 at quality 75. At quality
  // 1 it would be 800 and is limited to 255; at 100 it would be 0 and is raised to 1, since a step
  // of zero cannot be divided by.
  for (int i = 0; i < 64; ++i) zigzag[i] = std::clamp((standard[ZigzagToNatural[i]] * scale + 50) / 100, 1, 255);
  return zigzag;
}

TEST(JpegImage, QualityScalesTheStandardTablesWithinEightBits) {
  const TRasterImage source = ReadSource();
  // The two ends reach the limits of 255 and 1, and 50 yields the unscaled tables.
  for (int quality : {1, 50, 100}) {
    SCOPED_TRACE(quality);
    const TJpegLayout layout = ParseLayout(EncodeJpeg(source, quality, false));
    // An assertion, because the lines below index both tables.
    ASSERT_EQ(layout.QuantTables.size(), 2u);
    EXPECT_EQ(layout.QuantTables[0], ScaledTable(StandardLuminance, quality));
    EXPECT_EQ(layout.QuantTables[1], ScaledTable(StandardChrominance, quality));
  }
}

TEST(JpegImage, QualityOfTheSaveOptionsWinsOverTheGraphicsOwn) {
  const TRasterImage source = ReadSource();
  TJpegImage jpeg;
  jpeg.CompressionQuality = 90;
  const struct {
    TEncodeOptions options;
    // Options without a quality fall back to the 90 of the graphic. Values out of range are
    // limited, not refused: 0 is written as 1 and 500 as 100.
    int quality;
  } cases[] = {{TEncodeOptions{}, 90}, {TEncodeOptions{20}, 20}, {TEncodeOptions{0}, 1}, {TEncodeOptions{500}, 100}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quality);
    jpeg.SetImage(source.Clone());
    TMemoryStream stream;
    jpeg.SaveToStream(stream, c.options);
    const TJpegLayout layout = ParseLayout(stream.TakeBytes());
    ASSERT_EQ(layout.QuantTables.size(), 2u);
    EXPECT_EQ(layout.QuantTables[0], ScaledTable(StandardLuminance, c.quality));
  }
  EXPECT_EQ(jpeg.CompressionQuality, 90);  // an option of one save, not a change of the graphic
}

TEST(JpegImage, ProgressiveFlagChoosesTheFrameAndScans) {
  const TRasterImage source = ReadSource();
  struct TCase {
    bool Progressive;
    uint8_t Frame;
  };
  // C0 is the baseline frame and C2 the progressive one.
  for (const TCase& c : {TCase{false, 0xC0}, TCase{true, 0xC2}}) {
    SCOPED_TRACE(c.Progressive);
    const TJpegLayout layout = ParseLayout(EncodeJpeg(source, 75, c.Progressive));
    // Comparing the whole list also proves that the file has exactly one frame.
    EXPECT_EQ(layout.FrameMarkers, std::vector<uint8_t>{c.Frame});
    EXPECT_EQ(layout.Components, 3);
    if (c.Progressive) {
      EXPECT_GT(layout.Scans, 1);
    } else {
      EXPECT_EQ(layout.Scans, 1);
    }
  }
}

TEST(JpegImage, NewGraphicHasTheDocumentedDefaults) {
  const TJpegImage jpeg;
  EXPECT_EQ(jpeg.CompressionQuality, 75);
  EXPECT_FALSE(jpeg.ProgressiveEncoding);
  EXPECT_FALSE(jpeg.Grayscale);
  // The quality is taken from a new graphic, which ties the default field to the tables that
  // really end up in a file.
  const TJpegLayout layout = ParseLayout(EncodeJpeg(ReadSource(), TJpegImage().CompressionQuality, false));
  EXPECT_EQ(layout.QuantTables[0], ScaledTable(StandardLuminance, 75));
}

// Our reader must give exactly what the library's own tool gives with the same
// settings: accurate DCT, smooth upsampling, and for grey files one-pass
// quantisation to 236 levels with the default (Floyd-Steinberg) dither.
TEST(JpegImage, ReadsFixturesLikeDjpegAndSetsFlags) {
  struct TCase {
    const char* File;
    bool Progressive;
    bool Grayscale;
    const char* DjpegOptions;
  };
  const TRasterImage source = ReadSource();
  for (const TCase& c : {TCase{"baseline.jpg", false, false, ""}, TCase{"progressive.jpg", true, false, ""},
                         TCase{"grey.jpg", false, true, "-colors 236 -onepass -dither fs"},
                         TCase{"grey-progressive.jpg", true, true, "-colors 236 -onepass -dither fs"}}) {
    SCOPED_TRACE(c.File);
    auto owned = LoadJpeg(ReadFileBytes(FixtureDir + c.File));
    const TJpegImage& jpeg = *owned;
    EXPECT_EQ(jpeg.ProgressiveEncoding, c.Progressive);
    EXPECT_EQ(jpeg.Grayscale, c.Grayscale);
    // Grey files are delivered as three equal channels too, so callers need not handle a second
    // layout.
    EXPECT_EQ(jpeg.Image().Layout(), TPixelLayout::Rgb8);
    // For a grey file the options make djpeg quantise the same way. ParsePnm turns grey output
    // into RGB, so both pictures can be compared sample by sample.
    const TRasterImage expected = DecodeWithDjpeg(FixtureDir + c.File, c.DjpegOptions);
    EXPECT_EQ(Compare(expected, jpeg.Image()).Max, 0);
    // Only the colour files are measured against the source; a grey one has lost its colours and
    // would be far off.
    if (!c.Grayscale) {
      EXPECT_LT(Compare(source, jpeg.Image()).Mean, 2.0);
    }
  }
}

TEST(JpegImage, GreyFileUsesAtMost236LevelsAndIsWrittenInColour) {
  auto owned = LoadJpeg(ReadFileBytes(FixtureDir + "grey.jpg"));
  TJpegImage& jpeg = *owned;
  // The quantiser's levels: 236 values spread evenly over 0..255.
  std::vector<bool> level(256);
  // Level j is j * 255 / 235 rounded to nearest. 0 and 255 are both reached, but some values are
  // skipped: j = 5 gives 5 and j = 6 gives 7, so a 6 in the picture would fail.
  for (int j = 0; j < 236; ++j) level[(j * 255 + 235 / 2) / 235] = true;
  std::vector<bool> seen(256);
  const TRasterImage& image = jpeg.Image();
  for (size_t i = 0; i < image.ByteSize(); i += 3) {
    EXPECT_EQ(image.Data()[i], image.Data()[i + 1]);
    EXPECT_EQ(image.Data()[i], image.Data()[i + 2]);
    EXPECT_TRUE(level[image.Data()[i]]) << int{image.Data()[i]};
    seen[image.Data()[i]] = true;
  }
  // Guards against a nearly flat picture, which would pass the checks above without showing much.
  EXPECT_GT(std::count(seen.begin(), seen.end(), true), 20);

  // Setting the picture, even to a copy of itself, makes the save encode it again instead of
  // returning the bytes that were loaded.
  jpeg.SetImage(jpeg.Image().Clone());
  TMemoryStream stream;
  jpeg.SaveToStream(stream);
  // The flag tells what was read, not what is written: it stays set although the new file has
  // three components.
  EXPECT_TRUE(jpeg.Grayscale);
  EXPECT_EQ(ParseLayout(stream.Bytes()).Components, 3);
}

// The flags read from a file stay with the graphic when its pixels are
// replaced; a new graphic that takes the pixels starts from the defaults.
TEST(JpegImage, ProgressiveSourceStaysProgressiveOnlyInItsOwnGraphic) {
  const std::vector<uint8_t> file = ReadFileBytes(FixtureDir + "progressive.jpg");
  auto owned = LoadJpeg(file);
  TJpegImage& own = *owned;
  // Set before the first save on purpose: an unchanged graphic must return its file byte for byte,
  // whatever the quality says. The value takes effect only in the second save, after the pixels
  // are replaced.
  own.CompressionQuality = 1;
  TMemoryStream unchanged;
  own.SaveToStream(unchanged);
  EXPECT_EQ(unchanged.Bytes(), file);

  own.SetImage(own.Image().Clone());
  TMemoryStream resized;
  own.SaveToStream(resized);
  EXPECT_EQ(ParseLayout(resized.Bytes()).FrameMarkers, std::vector<uint8_t>{0xC2});
  EXPECT_EQ(ParseLayout(resized.Bytes()).QuantTables[0], ScaledTable(StandardLuminance, 1));

  TJpegImage other;
  // The loaded graphic is a temporary that is gone after this statement, so the save below works
  // only from what Assign took over.
  other.Assign(*LoadJpeg(file));
  TMemoryStream converted;
  other.SaveToStream(converted);
  EXPECT_EQ(ParseLayout(converted.Bytes()).FrameMarkers, std::vector<uint8_t>{0xC0});
}

TEST(JpegImage, AlphaIsDroppedFromRgbaImages) {
  const TRasterImage rgb = ReadSource();
  TRasterImage rgba(rgb.Width(), rgb.Height(), TPixelLayout::Rgba8);
  // Alpha changes from pixel to pixel and wraps at 256 (pixel 37 gets 259 - 256 = 3). If it were
  // blended in or shifted the channels, the colours and so the encoded bytes would differ.
  for (size_t i = 0; i < static_cast<size_t>(rgb.Width()) * rgb.Height(); ++i) {
    std::copy_n(rgb.Data() + i * 3, 3, rgba.Data() + i * 4);
    rgba.Data()[i * 4 + 3] = static_cast<uint8_t>(i * 7);
  }
  for (bool progressive : {false, true}) EXPECT_EQ(EncodeJpeg(rgba, 90, progressive), EncodeJpeg(rgb, 90, progressive));
}

// What we write is read by Qt and by djpeg, and by our own reader, close to the
// source; our reader agrees exactly with djpeg.
TEST(JpegImage, IndependentDecodersReadWhatWeWrite) {
  const TRasterImage source = ReadSource();
  TJpegTempFolder folder;
  for (bool progressive : {false, true}) {
    SCOPED_TRACE(progressive);
    const std::string path = folder.File(progressive ? "progressive.jpg" : "baseline.jpg");
    const std::vector<uint8_t> bytes = EncodeJpeg(source, 90, progressive);
    WriteFile(path, bytes);

    const auto qt = DecodeWithQt(path);
    ASSERT_TRUE(qt.has_value());
    ASSERT_EQ(qt->Width, source.Width());
    ASSERT_EQ(qt->Height, source.Height());
    // Qt delivers four bytes per pixel; the comparison steps over the fourth.
    const TPixelDifference byQt = Compare(source, qt->Rgba.data(), 4);
    EXPECT_LE(byQt.Max, 24);
    EXPECT_LT(byQt.Mean, 2.0);

    const TRasterImage djpeg = DecodeWithDjpeg(path);
    const TPixelDifference byDjpeg = Compare(source, djpeg);
    EXPECT_LE(byDjpeg.Max, 24);
    EXPECT_LT(byDjpeg.Mean, 2.0);

    const auto ours = LoadJpeg(bytes);
    EXPECT_EQ(ours->ProgressiveEncoding, progressive);
    EXPECT_EQ(Compare(djpeg, ours->Image()).Max, 0);
  }
}

TEST(JpegImage, HighQualityRoundTripIsNearlyExact) {
  const TRasterImage source = ReadSource();
  const auto ours = LoadJpeg(EncodeJpeg(source, 100, false));
  const TPixelDifference difference = Compare(source, ours->Image());
  EXPECT_LE(difference.Max, 12);  // chroma subsampling keeps it from being exact
  EXPECT_LT(difference.Mean, 1.0);
}

// CMYK written with libjpeg in the three forms found in files: Photoshop's
// inverted CMYK (Adobe segment), plain CMYK without one, and inverted YCCK.
std::vector<uint8_t> WriteCmykJpeg(const std::vector<uint8_t>& cmykPixels, int width, int height, bool adobe,
                                   J_COLOR_SPACE stored) {
  // The order of the calls matters. The error handler comes first, since creating the object may
  // already report through it, and the input description must be complete before the defaults are
  // derived from it.
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  // Starting from null and zero makes the library allocate the output buffer itself and enlarge it
  // as needed.
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 4;
  info.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&info);
  // Must follow the defaults, which choose a stored colour space of their own. It also sets the
  // Adobe flag, so that flag can only be overridden afterwards.
  jpeg_set_colorspace(&info, stored);
  info.write_Adobe_marker = adobe ? TRUE : FALSE;
  jpeg_set_quality(&info, 100, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // The library takes rows as non-const pointers but only reads them when compressing. Its own
    // counter next_scanline moves on with each call, which ends the loop.
    JSAMPROW row = const_cast<JSAMPLE*>(cmykPixels.data()) + static_cast<size_t>(info.next_scanline) * width * 4;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // The final address and size are known only once compression is finished. The bytes are copied
  // before the buffer is released, which is the caller's duty.
  std::vector<uint8_t> bytes(buffer, buffer + size);
  std::free(buffer);
  return bytes;
}

TEST(JpegImage, CmykFilesAreConvertedToRgb) {
  struct TColour {
    uint8_t Ink[4];  // cyan, magenta, yellow, black: 255 is full ink
    uint8_t Rgb[3];
  };
  // Each expected channel is (255 - ink) * (255 - black) / 255. For the last colour, red is 191 *
  // 191 / 255 = 143, green 255 * 191 / 255 = 191 and blue 127 * 191 / 255 = 95.
  const std::vector<TColour> colours = {{{0, 255, 255, 0}, {255, 0, 0}},
                                        {{255, 255, 0, 0}, {0, 0, 255}},
                                        {{0, 0, 0, 128}, {127, 127, 127}},
                                        {{0, 0, 0, 0}, {255, 255, 255}},
                                        {{64, 0, 128, 64}, {143, 191, 95}}};
  // Each colour fills a square of 16 x 16, a whole coding unit even when chroma is stored at half
  // size, so neighbouring colours are not averaged into one sample.
  constexpr int Block = 16;
  const int width = Block * static_cast<int>(colours.size());
  struct TCase {
    const char* Name;
    bool Adobe;
    J_COLOR_SPACE Stored;
    bool Inverted;
  };
  for (const TCase& c : {TCase{"adobe inverted cmyk", true, JCS_CMYK, true},
                         TCase{"plain cmyk", false, JCS_CMYK, false}, TCase{"adobe ycck", true, JCS_YCCK, true}}) {
    SCOPED_TRACE(c.Name);
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * Block * 4);
    for (int y = 0; y < Block; ++y)
      for (int x = 0; x < width; ++x)
        for (int k = 0; k < 4; ++k) {
          const uint8_t ink = colours[x / Block].Ink[k];
          // Inverted files store full ink as 0 and no ink as 255. The reader has to tell the two
          // forms apart, as the expected colours are the same for all cases.
          pixels[(static_cast<size_t>(y) * width + x) * 4 + k] = c.Inverted ? 255 - ink : ink;
        }
    auto owned = LoadJpeg(WriteCmykJpeg(pixels, width, Block, c.Adobe, c.Stored));
    const TJpegImage& jpeg = *owned;
    ASSERT_EQ(jpeg.Width(), width);
    EXPECT_FALSE(jpeg.Grayscale);
    for (size_t i = 0; i < colours.size(); ++i) {
      // The middle of each square, x = 24 and y = 8 for the second colour, keeps clear of the
      // edges, where smooth upsampling mixes in the neighbour.
      const uint8_t* pixel = jpeg.Image().Row(Block / 2) + (i * Block + Block / 2) * 3;
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(pixel[k], colours[i].Rgb[k], 3) << "colour " << i << " channel " << k;
    }
  }
}

TEST(JpegImage, ContentCheckReadsTheSoiMarkerAndRestoresThePosition) {
  struct TCase {
    std::vector<uint8_t> Bytes;
    bool Jpeg;
  };
  // Two bytes of SOI are not enough: the FF that begins the next marker must follow.
  const std::vector<TCase> cases = {
      {{0xFF, 0xD8, 0xFF, 0xE0, 0x00}, true}, {{0xFF, 0xD8, 0xFF}, true},     {{0xFF, 0xD8}, false},
      {{0xFF, 0xD8, 0x00, 0xFF}, false},      {{0x89, 'P', 'N', 'G'}, false}, {{}, false}};
  for (const TCase& c : cases) {
    // The leading byte and the start at position 1 show that the check reads from the current
    // position and returns there, not to the beginning. In the empty case nothing is left to read.
    std::vector<uint8_t> padded = {0x00};
    padded.insert(padded.end(), c.Bytes.begin(), c.Bytes.end());
    TBytesViewStream stream(padded);
    stream.SetPosition(1);
    EXPECT_EQ(TJpegImage::IsStreamFormat(stream), c.Jpeg) << c.Bytes.size();
    EXPECT_EQ(stream.Position(), 1);
  }
  TJpegImage jpeg;
  try {
    jpeg.LoadFromBytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
    // FAIL records the failure and returns from the test, so a load that does not throw cannot
    // pass unnoticed.
    FAIL() << "no exception";
  } catch (const Exception& error) {
    EXPECT_STREQ(error.what(), "Wrong image format");
  }
}

TEST(JpegImage, EncoderErrorsAreExceptions) {
  TJpegImage empty;
  TMemoryStream stream;
  // Without a picture there is nothing to encode. The same stream is used again at the end, so
  // this failed save must leave no bytes that would precede the later file.
  EXPECT_THROW(empty.SaveToStream(stream), Exception);

  // A stream that refuses to be written: its own error passes through.
  TJpegImage jpeg;
  jpeg.SetImage(ReadSource());
  const std::vector<uint8_t> nothing;
  TBytesViewStream readOnly(nothing);
  // The type is checked as well: the stream's own error must come through the encoder without
  // being replaced by a general one.
  EXPECT_THROW(jpeg.SaveToStream(readOnly), EStreamError);
  // The graphic is still usable afterwards.
  jpeg.SaveToStream(stream);
  EXPECT_EQ(LoadJpeg(stream.Bytes())->Width(), jpeg.Width());
}

}  // namespace
}  // namespace vantrel
