#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "codecs/TiffImage.h"
#include "platform/Exception.h"

using namespace vantrel;

namespace {

std::vector<uint8_t> Fixture(const std::string& name) {
  return ReadFileBytes(std::string(VANTREL_FIXTURES_DIR) + "/tiff/" + name);
}

struct TLoadOutcome {
  std::optional<std::string> Error;  // set when the load failed
  int Width = 0, Height = 0, Channels = 0;
  std::vector<uint8_t> Pixels;
};

// Only our exception may come out of a load; anything else fails the test.
TLoadOutcome Load(const std::vector<uint8_t>& bytes) {
  TTiffImage tiff;
  TLoadOutcome outcome;
  try {
    tiff.LoadFromBytes(bytes);
  } catch (const Exception& e) {
    outcome.Error = e.what();
    return outcome;
  }
  outcome.Width = tiff.Width(), outcome.Height = tiff.Height(), outcome.Channels = tiff.Image().Channels();
  outcome.Pixels.assign(tiff.Image().Data(), tiff.Image().Data() + tiff.Image().ByteSize());
  return outcome;
}

std::vector<uint8_t> OurTiff() {
  TRasterImage image(9, 7, TPixelLayout::Rgba8);
  for (size_t i = 0; i < image.ByteSize(); ++i) image.Data()[i] = static_cast<uint8_t>(i * 37 % 251);
  TTiffImage tiff;
  tiff.SetImage(std::move(image));
  // An EXIF block naming an Artist, which the writer puts into the first directory.
  tiff.EmbeddedMetadata.Exif = {'I', 'I', 42, 0, 8,   0, 0, 0, 1,   0,   0x3B, 1,   2,   0,   8,   0,   0,   0,
                                26,  0,   0,  0, 0,   0, 0, 0, 's', 'o', 'm',  'e', 'o', 'n', 'e', 0};
  TMemoryStream stream;
  tiff.SaveToStream(stream);
  return stream.TakeBytes();
}

}  // namespace

// Each broken file ends in an exception with libtiff's (or our) message, never a
// crash, a hang or a stray read; this suite runs under ASan and UBSan.
TEST(TiffCorrupt, BrokenFixturesFailWithAMessage) {
  const struct {
    const char* File;
    const char* MessagePart;
  } cases[] = {
      {"truncated-in-header.tif", "Cannot read TIFF header"},
      {"ifd-offset-past-end.tif", "directory"},
      {"huge-declared-size.tif", "60000x60000"},
      {"zero-width.tif", ""},
      {"strip-past-end.tif", "Read error"},
      {"bad-lzw-data.tif", ""},
      {"huge-samples-per-pixel.tif", ""},
      {"missing-strip-offsets.tif", "StripOffsets"},
      {"bad-bits-per-sample.tif", ""},
      {"unknown-photometric.tif", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    const TLoadOutcome outcome = Load(Fixture(c.File));
    ASSERT_TRUE(outcome.Error) << "loaded";
    EXPECT_FALSE(outcome.Error->empty());
    EXPECT_NE(outcome.Error->find(c.MessagePart), std::string::npos) << *outcome.Error;
  }
}

// libtiff mends these (a looping chain ends, a bogus byte count is recomputed);
// the image of the declared size must come out intact.
TEST(TiffCorrupt, MendableFixturesGiveTheirImage) {
  for (const char* file : {"ifd-loop.tif", "strip-bytecount-huge.tif"}) {
    SCOPED_TRACE(file);
    const TLoadOutcome outcome = Load(Fixture(file));
    ASSERT_FALSE(outcome.Error) << *outcome.Error;
    EXPECT_EQ(outcome.Width, 4);
    EXPECT_EQ(outcome.Height, 4);
    std::vector<uint8_t> expected(48);
    for (int i = 0; i < 48; ++i) expected[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(outcome.Pixels, expected);
  }
}

// A file cut short either fails or, when only the tail of the directory is lost
// (libtiff tolerates that), still gives the whole image.
TEST(TiffCorrupt, EveryTruncationFailsOrGivesTheWholeImage) {
  for (const auto& bytes : {OurTiff(), Fixture("valid-tiled-lzw.tif")}) {
    const TLoadOutcome whole = Load(bytes);
    ASSERT_FALSE(whole.Error) << *whole.Error;
    int failures = 0;
    for (size_t length = 0; length < bytes.size(); ++length) {
      const TLoadOutcome cut = Load(std::vector<uint8_t>(bytes.begin(), bytes.begin() + length));
      if (cut.Error) {
        ++failures;
        continue;
      }
      EXPECT_EQ(cut.Width, whole.Width) << "length " << length;
      EXPECT_EQ(cut.Height, whole.Height) << "length " << length;
      EXPECT_EQ(cut.Pixels, whole.Pixels) << "length " << length;
    }
    EXPECT_GT(failures, static_cast<int>(bytes.size()) / 2);
  }
}

// Damage anywhere may go unnoticed (TIFF has no checksums) but must stay in bounds.
TEST(TiffCorrupt, DamagedBytesStayInBounds) {
  for (const auto& bytes : {OurTiff(), Fixture("valid-tiled-lzw.tif")})
    for (size_t at = 0; at < bytes.size(); ++at)
      for (const uint8_t mask : {uint8_t{0x80}, uint8_t{0xFF}}) {
        std::vector<uint8_t> damaged = bytes;
        damaged[at] ^= mask;
        const TLoadOutcome outcome = Load(damaged);
        if (outcome.Error) continue;
        EXPECT_GT(outcome.Width, 0);
        EXPECT_EQ(outcome.Pixels.size(), size_t(outcome.Width) * outcome.Height * outcome.Channels);
      }
}
