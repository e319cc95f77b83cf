// TJxlImage: round trips against libjxl's own tools (cjxl writes what we read, djxl reads
// what we write), the lossless JPEG transcode rebuilt byte for byte, the metadata boxes and
// colour profile, and the header reader's plan.

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "codecs/JpegImage.h"
#include "codecs/JxlImage.h"
#include "codecs/PortableNetworkGraphic.h"
#include "platform/Exception.h"
#include "platform/Stream.h"
#include "codecs/lossy_codec_support.h"
#include "support/IccProfile.h"
#include "support/IndependentDecoder.h"
#include "support/ScratchFolder.h"

namespace vantrel {
namespace {

using testing::DecodeWithPillow;
using testing::RunCommand;
using testing::ShellQuote;
using testing::TScratchFolder;

// The trailing slash lets a test append a bare file name. VANTREL_FIXTURES_DIR has to be a string
// literal, since it is joined to the rest by adjacency.
const std::string Fixtures = VANTREL_FIXTURES_DIR "/jxl/";

// A file that cannot be opened gives an empty vector and no error, so a missing fixture shows up
// later, in the load or the comparison that uses the bytes.
std::vector<uint8_t> Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
// The temporary stream is destroyed at the end of its statement, which flushes and closes the
// file; a command may therefore open the returned path at once.
std::string Write(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return path;
}

// The same arguments give the same picture, so a test may call this again instead of keeping a
// copy. With alpha, the left quarter is fully transparent but still coloured (x below 13 when the
// width is 53), which makes a lossless check cover colours that do not show.
TRasterImage Ramp(int width, int height, TPixelLayout layout) {
  TRasterImage image(width, height, layout);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = image.Row(y) + static_cast<size_t>(x) * image.Channels();
      p[0] = static_cast<uint8_t>(20 + 200 * x / width);
      p[1] = static_cast<uint8_t>(240 - 180 * y / height);
      p[2] = static_cast<uint8_t>((x * 37 + y * 11) % 256);  // detail a lossy coder changes
      if (image.HasAlpha()) p[3] = static_cast<uint8_t>(x < width / 4 ? 0 : 60 + 190 * y / height);
    }
  return image;
}

// Soft ramps, what a lossy coder keeps well.
TRasterImage Smooth(int width, int height, TPixelLayout layout) {
  // Alpha starts at 0 in the left column and stays just short of opaque: at width 53 the last
  // column has 255 * 52 / 53, cut to 250.
  TRasterImage image(width, height, layout);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = image.Row(y) + static_cast<size_t>(x) * image.Channels();
      p[0] = static_cast<uint8_t>(40 + 160 * x / width);
      p[1] = static_cast<uint8_t>(200 - 150 * y / height);
      p[2] = static_cast<uint8_t>(90 + 60 * (x + y) / (width + height));
      if (image.HasAlpha()) p[3] = static_cast<uint8_t>(255 * x / width);
    }
  return image;
}

// Colours weighted by their alpha: what shows, whatever lies under a transparent pixel.
std::vector<uint8_t> Premultiplied(std::vector<uint8_t> rgba) {
  // Works on its own copy and expects four bytes a pixel. The division truncates, so 200 at alpha
  // 128 becomes 100, and alpha itself is left alone so that a difference in it still counts.
  for (size_t i = 0; i < rgba.size(); i += 4)
    for (int c = 0; c < 3; ++c) rgba[i + c] = static_cast<uint8_t>(rgba[i + c] * rgba[i + 3] / 255);
  return rgba;
}

// Brings both layouts to four bytes a pixel, as the reference decoder gives them, with alpha 255
// where the image has none. Rows are fetched one by one, so nothing is assumed about how they lie
// in memory.
std::vector<uint8_t> RgbaOf(const TRasterImage& image) {
  std::vector<uint8_t> rgba;
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      const uint8_t* p = image.Row(y) + static_cast<size_t>(x) * image.Channels();
      // The literal is typed because a plain 255 would make the conditional an int, which may not
      // be narrowed inside the braces.
      rgba.insert(rgba.end(), {p[0], p[1], p[2], image.HasAlpha() ? p[3] : uint8_t{255}});
    }
  return rgba;
}

// Unequal sizes are reported as a failure, yet the common part is still compared; the divisor of
// at least 1 covers two empty inputs. Alpha counts as a channel like the others: three colours off
// by 4 with equal alpha give 12 / 4 = 3, so an opaque picture's mean is a quarter below that of
// its colours.
double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  EXPECT_EQ(a.size(), b.size());
  double sum = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / static_cast<double>(std::max<size_t>(a.size(), 1));
}

// The image is consumed, so callers pass a Clone when they need it afterwards. The prepare
// function runs once the image is set and before the save, which is the moment to set metadata or
// a JPEG source; left empty, it is skipped.
std::vector<uint8_t> Encode(TRasterImage image, const TEncodeOptions& options,
                            const std::function<void(TJxlImage&)>& prepare = {}) {
  return testing::Encoded<TJxlImage>(std::move(image), options, prepare);
}

// What djxl makes of our file, read back by Pillow.
std::optional<testing::TPillowImage> ThroughDjxl(const TScratchFolder& folder, const std::vector<uint8_t>& jxl) {
  // The two names are fixed, so a second call with the same folder overwrites the files of the
  // first. The .png ending is what tells djxl which format to write.
  const std::string in = Write(folder.File("ours.jxl"), jxl), out = folder.File("djxl.png");
  if (!RunCommand("djxl " + ShellQuote(in) + " " + ShellQuote(out) + " >/dev/null 2>&1")) {
    // The command is run a second time only to put its output into the failure message. The
    // closing true gives the command line a successful status, so that djxl's own failure does not
    // lose the text.
    ADD_FAILURE() << RunCommand("djxl " + ShellQuote(in) + " " + ShellQuote(out) + " 2>&1; true").value_or("");
    return std::nullopt;
  }
  return DecodeWithPillow(out);
}

TEST(JxlWriter, DjxlReadsOurFilesLosslessExactlyAndLossyClosely) {
  TScratchFolder folder;
  for (const TPixelLayout layout : {TPixelLayout::Rgb8, TPixelLayout::Rgba8}) {
    SCOPED_TRACE(HasAlpha(layout) ? "RGBA" : "RGB");
    const TRasterImage picture = Ramp(53, 29, layout);
    TEncodeOptions lossless;
    lossless.Lossless = true;
    const auto exact = ThroughDjxl(folder, Encode(picture.Clone(), lossless));
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->Mode, HasAlpha(layout) ? "RGBA" : "RGB");
    // Equality covers the coloured pixels under zero alpha too, so a coder that cleared invisible
    // colours would fail here.
    EXPECT_EQ(exact->Image.Rgba, RgbaOf(picture));

    TEncodeOptions lossy;
    lossy.Quality = 90;
    const TRasterImage smooth = Smooth(53, 29, layout);
    const std::vector<uint8_t> coded = Encode(smooth.Clone(), lossy);
    const auto close = ThroughDjxl(folder, coded);
    ASSERT_TRUE(close);
    // Shows that the lossy path was taken: a file coded exactly would also pass the tolerance
    // below.
    EXPECT_NE(close->Image.Rgba, RgbaOf(smooth)) << "lossy";
    // Weighted by alpha because a lossy coder may change the colour under pixels that hardly show;
    // unweighted, such changes would swamp the mean.
    EXPECT_LT(MeanDifference(Premultiplied(close->Image.Rgba), Premultiplied(RgbaOf(smooth))), 2.0);
    // Our reader gives what djxl gives, within its rounding.
    TJxlImage back;
    back.LoadFromBytes(coded);
    // No weighting is needed here, as both sides decode the same file and should agree under
    // transparent pixels as well.
    EXPECT_LT(MeanDifference(RgbaOf(back.Image()), close->Image.Rgba), 1.0);
  }
}

TEST(JxlWriter, QualityMapsToDistanceAsCjxlDoes) {
  EXPECT_FLOAT_EQ(TJxlImage::QualityToDistance(100), 0.1f);
  EXPECT_FLOAT_EQ(TJxlImage::QualityToDistance(90), 1.0f);
  EXPECT_FLOAT_EQ(TJxlImage::QualityToDistance(30), 6.4f);
  // Below 30 the exact values are left open and only the direction is checked, a lower quality
  // giving a larger distance.
  EXPECT_GT(TJxlImage::QualityToDistance(1), TJxlImage::QualityToDistance(29));
  // And the files follow: a lower quality, fewer bytes.
  TEncodeOptions high, low;
  high.Quality = 95;
  low.Quality = 20;
  // The low quality file must be under half the size of the high one, a margin that small changes
  // in the encoder do not upset.
  EXPECT_LT(Encode(Ramp(64, 64, TPixelLayout::Rgb8), low).size() * 2,
            Encode(Ramp(64, 64, TPixelLayout::Rgb8), high).size());
}

TEST(JxlReader, ReadsCjxlsFilesAsPillowReadsTheirSources) {
  struct TCase {
    const char* Name;
    bool Alpha;
    bool Exact;
  };
  // Exact tells whether the pixels must match djxl's to the bit or only within a mean of 1.0.
  for (const TCase& c : {TCase{"plain.jxl", false, false}, TCase{"alpha.jxl", true, true}}) {
    SCOPED_TRACE(c.Name);
    // A new folder for each case, so that a ref.png left by the one before cannot stand in for a
    // missing result.
    TScratchFolder folder;
    ASSERT_TRUE(RunCommand("djxl " + ShellQuote(Fixtures + c.Name) + " " + ShellQuote(folder.File("ref.png")) +
                           " >/dev/null 2>&1"));
    const auto reference = DecodeWithPillow(folder.File("ref.png"));
    ASSERT_TRUE(reference);
    TJxlImage jxl;
    jxl.LoadFromBytes(Read(Fixtures + c.Name));
    EXPECT_EQ(jxl.Image().HasAlpha(), c.Alpha);
    EXPECT_EQ(jxl.Width(), 48);
    EXPECT_EQ(jxl.Height(), 32);
    if (c.Exact)
      EXPECT_EQ(RgbaOf(jxl.Image()), reference->Image.Rgba);
    else
      EXPECT_LT(MeanDifference(RgbaOf(jxl.Image()), reference->Image.Rgba), 1.0);
    EXPECT_TRUE(jxl.EmbeddedMetadata.IccProfile.empty()) << "sRGB needs no profile";
  }
}

TEST(JxlReader, TakesTheExifOfATranscodedJpegAndItsPixels) {
  TJxlImage jxl;
  jxl.LoadFromBytes(Read(Fixtures + "exif.jxl"));
  ASSERT_FALSE(jxl.EmbeddedMetadata.Exif.empty());
  // Built from iterators, so the zero bytes inside the EXIF block are kept and the searches below
  // reach the text behind them.
  const std::string exif(jxl.EmbeddedMetadata.Exif.begin(), jxl.EmbeddedMetadata.Exif.end());
  EXPECT_TRUE(exif.starts_with("II*") || exif.starts_with("MM")) << "the TIFF header, after the box's offset";
  EXPECT_NE(exif.find("Vantrel Test"), std::string::npos);
  EXPECT_NE(exif.find("Fixture One"), std::string::npos);
  EXPECT_EQ(jxl.Width(), 48);
}

// The metadata we write comes back through our reader, and an independent one sees it: the
// EXIF and XMP boxes through exiftool, the colour profile through djxl's PNG.
TEST(JxlWriter, WritesTheProfileExifAndXmp) {
  TScratchFolder folder;
  // EXIF of another file, a small TIFF structure exiftool can read.
  ASSERT_TRUE(RunCommand("/usr/bin/python3 -c 'from PIL import Image; im = Image.new(\"RGB\", (4, 4)); "
                         "e = Image.Exif(); e[0x010F] = \"Vantrel Maker\"; im.save(\"" +
                         folder.File("exif.jpg") + "\", exif=e.tobytes())'"));
  TJpegImage donor;
  donor.LoadFromBytes(Read(folder.File("exif.jpg")));
  ASSERT_FALSE(donor.EmbeddedMetadata.Exif.empty());
  const std::vector<uint8_t> profile = testing::DisplayP3LikeProfile();
  // Both modes must carry the EXIF and XMP; the profile is compared for lossless only, because a
  // lossy file need not give its samples back in the profile they came with.
  for (const bool lossless : {true, false}) {
    SCOPED_TRACE(lossless ? "lossless" : "lossy");
    TEncodeOptions options;
    options.Lossless = lossless;
    const std::vector<uint8_t> bytes = Encode(Ramp(16, 12, TPixelLayout::Rgb8), options, [&](TJxlImage& jxl) {
      jxl.EmbeddedMetadata.IccProfile = profile;
      jxl.EmbeddedMetadata.Exif = donor.EmbeddedMetadata.Exif;
      jxl.EmbeddedMetadata.Xmp = "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF "
                                 "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'><rdf:Description "
                                 "xmlns:dc='http://purl.org/dc/elements/1.1/' dc:format='vantrel/test'/></rdf:RDF>"
                                 "</x:xmpmeta>";
    });
    const std::string path = Write(folder.File("meta.jxl"), bytes);
    // With -s three times exiftool prints bare values, one a line in the order asked, so the whole
    // output can be compared.
    const auto tags = RunCommand("exiftool -s -s -s -Make -Format " + ShellQuote(path));
    ASSERT_TRUE(tags);
    EXPECT_EQ(*tags, "Vantrel Maker\nvantrel/test\n");
    TJxlImage back;
    back.LoadFromBytes(bytes);
    EXPECT_EQ(back.EmbeddedMetadata.Exif, donor.EmbeddedMetadata.Exif);
    EXPECT_NE(back.EmbeddedMetadata.Xmp.find("vantrel/test"), std::string::npos);
    if (lossless) {
      // The samples are kept as they are, so their profile is the one given.
      EXPECT_EQ(back.EmbeddedMetadata.IccProfile, profile);
      const auto seen = ThroughDjxl(folder, bytes);
      ASSERT_TRUE(seen);
      EXPECT_NE(seen->Info.find("icc_profile=bytes"), std::string::npos) << seen->Info;
    }
  }
}

// An XMP box larger than a metadata block may be is passed over with a note; the picture is
// read, and so is the EXIF box after it.
TEST(JxlReader, AnXmpBoxOverTheLimitIsLeftOut) {
  // Without metadata the encoder is expected to write a bare codestream, which starts with FF. The
  // test depends on it, since it builds the container around these bytes itself.
  const std::vector<uint8_t> codestream = Encode(Ramp(8, 6, TPixelLayout::Rgb8), TEncodeOptions());
  ASSERT_EQ(codestream[0], 0xFF);
  std::vector<uint8_t> bytes = {0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A,
                                0, 0, 0, 0x14, 'f', 't', 'y', 'p', 'j', 'x', 'l', ' ', 0, 0, 0, 0, 'j', 'x', 'l', ' '};
  // Appends a box header only; the caller must add exactly size bytes of payload after it. The
  // stored length is big-endian and includes the 8 header bytes: the EXIF box below has 14 + 4
  // bytes of payload and so is written as 26.
  const auto box = [&](const char* type, size_t size) {
    size += 8;
    bytes.insert(bytes.end(), {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                               static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)});
    bytes.insert(bytes.end(), type, type + 4);
  };
  box("jxlc", codestream.size());
  bytes.insert(bytes.end(), codestream.begin(), codestream.end());
  // The payload is 100 bytes over the limit, and the next line grows the file by that same amount;
  // were the two to differ, the EXIF box would not be found where the reader looks for it.
  box("xml ", MaxMetadataBlockSize + 100);
  bytes.resize(bytes.size() + MaxMetadataBlockSize + 100, 'a');
  // The smallest TIFF structure: an 8-byte header pointing to offset 8, then a directory with no
  // entries and no successor.
  const std::vector<uint8_t> exif = {'I', 'I', 42, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  box("Exif", exif.size() + 4);
  // The box's payload opens with a four-byte offset to the TIFF header, zero when it follows
  // directly. It is not part of the block the reader returns.
  bytes.insert(bytes.end(), {0, 0, 0, 0});
  bytes.insert(bytes.end(), exif.begin(), exif.end());
  TJxlImage back;
  back.LoadFromBytes(bytes);
  EXPECT_EQ(back.Width(), 8);
  EXPECT_TRUE(back.EmbeddedMetadata.Xmp.empty());
  EXPECT_EQ(back.EmbeddedMetadata.Exif, exif);
  // Checked fatally because the next line indexes the note. A count of one also shows that the
  // EXIF box was taken without complaint.
  ASSERT_EQ(back.EmbeddedMetadata.Notes.size(), 1u);
  EXPECT_NE(back.EmbeddedMetadata.Notes[0].find("XMP packet"), std::string::npos) << back.EmbeddedMetadata.Notes[0];
}

// An unchanged JPEG is transcoded: djxl rebuilds the very file, and the JPEG XL is smaller.
TEST(JxlWriter, AJpegSourceIsTranscodedAndRebuiltByteForByte) {
  TScratchFolder folder;
  for (const char* name : {"baseline.jpg", "progressive.jpg", "grey.jpg"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> jpeg = Read(VANTREL_FIXTURES_DIR "/jpeg/" + std::string(name));
    TJpegImage source;
    source.LoadFromBytes(jpeg);
    TEncodeOptions options;
    options.Quality = 10;  // not used: the coefficients are kept
    const std::vector<uint8_t> jxl = Encode(source.TakeImage(), options, [&](TJxlImage& j) { j.SetJpegSource(jpeg); });
    const std::string in = Write(folder.File("t.jxl"), jxl), out = folder.File("rebuilt.jpg");
    ASSERT_TRUE(RunCommand("djxl " + ShellQuote(in) + " " + ShellQuote(out) + " >/dev/null 2>&1"));
    // djxl can also write a .jpg by coding the decoded pixels anew; only identical bytes prove
    // that the original was rebuilt.
    EXPECT_EQ(Read(out), jpeg);
  }
  // Of a photo-sized JPEG the transcode saves a good part (cjxl's own saves about a fifth).
  TJpegImage photo;
  photo.SetImage(Smooth(400, 300, TPixelLayout::Rgb8));
  TMemoryStream jpegStream;
  photo.SaveToStream(jpegStream);
  const std::vector<uint8_t> jpeg = jpegStream.TakeBytes();
  const std::vector<uint8_t> jxl =
      Encode(Smooth(400, 300, TPixelLayout::Rgb8), {}, [&](TJxlImage& j) { j.SetJpegSource(jpeg); });
  // The transcode must save more than a tenth: for a JPEG of 10000 bytes it has to stay below
  // 9000.
  EXPECT_LT(jxl.size() * 10, jpeg.size() * 9);
}

TEST(JxlReader, HeaderPlansTheSizeAlphaAndOrientation) {
  TEncodeOptions lossless;
  lossless.Lossless = true;
  // Orientation 6 is a quarter turn, so a reader that applied it would report 20 x 30; the 30 x 20
  // expected below shows that sizes are those of the stored pixels.
  const std::vector<uint8_t> turned = Encode(Ramp(30, 20, TPixelLayout::Rgba8), lossless,
                                             [](TJxlImage& j) { j.EmbeddedMetadata.Orientation = 6; });
  TMemoryStream stream(turned);
  const TDecodePlan plan = TJxlImage::ReadHeader(stream);
  EXPECT_EQ(plan.Width, 30);
  EXPECT_EQ(plan.Height, 20);
  EXPECT_EQ(plan.Layout, TPixelLayout::Rgba8);
  EXPECT_EQ(plan.Orientation, 6);
  // The estimate has to exceed the 2400 bytes of the finished picture alone.
  EXPECT_GT(plan.DecodeBytes, int64_t{30 * 20 * 4});
  // The pixels come as stored, the orientation with them for the tool to apply.
  TJxlImage back;
  back.LoadFromBytes(turned);
  EXPECT_EQ(back.Width(), 30);
  EXPECT_EQ(back.EmbeddedMetadata.Orientation, 6);
  TScratchFolder folder;
  // grep -c prints the number of matching lines, so the expected output is a single 1.
  const auto seen =
      RunCommand("jxlinfo " + ShellQuote(Write(folder.File("turned.jxl"), turned)) + " 2>/dev/null | grep -c 'Orientation: 6'");
  EXPECT_EQ(seen.value_or(""), "1\n");
}

TEST(JxlReader, BrokenFilesFailWithTheirFault) {
  const struct {
    const char* Name;
    const char* Message;
  } cases[] = {
      {"huge-declared-size.jxl", "60000x60000 exceeds the supported limit"},
      {"truncated.jxl", "JPEG XL image cannot be decoded"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TJxlImage jxl;
    // Caught by hand instead of with EXPECT_THROW, because the message has to name the right
    // fault.
    try {
      jxl.LoadFromBytes(Read(Fixtures + c.Name));
      ADD_FAILURE() << "loaded";
    } catch (const Exception& error) {
      EXPECT_NE(std::string(error.what()).find(c.Message), std::string::npos) << error.what();
    }
  }
  // The header reader refuses the size as the decoder does, from the few bytes it reads.
  TMemoryStream stream(Read(Fixtures + "huge-declared-size.jxl"));
  EXPECT_THROW(TJxlImage::ReadHeader(stream), Exception);
  // These two bytes are the marker of a bare codestream with no header after it, so the reader
  // must throw when the data end early.
  TMemoryStream notJxl(std::vector<uint8_t>{0xFF, 0x0A});
  EXPECT_THROW(TJxlImage::ReadHeader(notJxl), Exception);
}

// The declared size fails before libjxl allocates for it: within a cap far below what a
// 70000-pixel-wide picture would take, the load ends with the size's message.
[[noreturn]] void LoadUnderMemoryCap(const std::vector<uint8_t>& bytes) {
  // To be run in a child process only: the limit holds for the whole process, and with the hard
  // limit lowered as well it cannot simply be raised again. The cap is 256 MiB, while 60000 x
  // 60000 pixels of four bytes need 14.4 billion bytes.
  rlimit cap{};
  cap.rlim_cur = cap.rlim_max = rlim_t{256} << 20;
  ::setrlimit(RLIMIT_AS, &cap);
  try {
    TJxlImage jxl;
    jxl.LoadFromBytes(bytes);
  } catch (const Exception& error) {
    // The exit status tells the outcomes apart: 0 for the size message, 2 for another Exception, 3
    // for any other type such as a failed allocation, 4 for a load that succeeded. _Exit skips
    // static destructors and exit handlers, which belong to the parent test program.
    std::_Exit(std::string(error.what()).find("exceeds the supported limit") != std::string::npos ? 0 : 2);
  } catch (...) {
    std::_Exit(3);
  }
  std::_Exit(4);
}

TEST(JxlReader, AHugeDeclaredSizeFailsWithinAMemoryCap) {
  // Read before the child starts, so that only the load itself runs under the cap.
  const std::vector<uint8_t> bytes = Read(Fixtures + "huge-declared-size.jxl");
  EXPECT_EXIT(LoadUnderMemoryCap(bytes), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vantrel
