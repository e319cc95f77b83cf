// Broken WebP, AVIF and HEIF files: each ends in an exception with a message, none crashes,
// hangs or touches memory outside its buffers (this suite runs under ASan and UBSan; the
// libraries themselves are Debian's).
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codecs/AvifImage.h"
#include "codecs/HeifImage.h"
#include "codecs/WebPImage.h"
#include "codecs_sanitized/corrupt_test_support.h"
#include "platform/Exception.h"

using namespace vantrel;

// libheif's AV1 decoding leaks the 40-byte data block it made when the decoder refuses a
// corrupt picture (Debian's libheif 1.15): not ours to mend, and not to fail this suite.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdav1d.so\n";
}

namespace {

using vantrel::testing::Fixture;
using vantrel::testing::Load;
using vantrel::testing::TOutcome;

struct TFile {
  const char* Name;
  TOutcome (*Load)(const std::vector<uint8_t>&);
};

const TFile ValidFiles[] = {
    {"webp/lossy.webp", Load<TWebPImage>},
    {"webp/lossy-alpha.webp", Load<TWebPImage>},
    {"webp/lossless-alpha.webp", Load<TWebPImage>},
    {"webp/animated.webp", Load<TWebPImage>},
    {"heif/plain.heic", Load<THeifImage>},
    {"heif/alpha.heic", Load<THeifImage>},
    {"heif/phone-grid-2x2-irot.heic", Load<THeifImage>},
    {"avif/10-bit.avif", Load<TAvifImage>},
    {"avif/alpha.avif", Load<TAvifImage>},
};

}  // namespace

TEST(ContainerCorrupt, BrokenFixturesFailWithTheirFault) {
  const struct {
    const char* Name;
    TOutcome (*Load)(const std::vector<uint8_t>&);
    const char* MessagePart;
  } cases[] = {
      {"webp/huge-declared-canvas.webp", Load<TWebPImage>, "20000x20000 exceeds the supported limit"},
      {"webp/truncated-in-frame.webp", Load<TWebPImage>, "truncated"},
      // libheif's own security limit (kept as strict as its default) refuses it first.
      {"heif/huge-declared-size.heic", Load<THeifImage>, "Image size 40000x40000 exceeds the maximum image size"},
      {"heif/truncated-in-data.heic", Load<THeifImage>, "HEIF image cannot be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TOutcome outcome = c.Load(Fixture(c.Name));
    ASSERT_TRUE(outcome.Error) << "loaded";
    EXPECT_NE(outcome.Error->find(c.MessagePart), std::string::npos) << *outcome.Error;
  }
}

// A file cut anywhere fails with a message: each of these formats states its lengths.
TEST(ContainerCorrupt, EveryTruncationFails) {
  for (const TFile& file : ValidFiles) {
    SCOPED_TRACE(file.Name);
    const std::vector<uint8_t> bytes = Fixture(file.Name);
    ASSERT_FALSE(file.Load(bytes).Error);
    // Every length of the small WebP files; every third of the larger containers.
    const size_t step = bytes.size() > 400 ? 3 : 1;
    for (size_t length = 0; length < bytes.size(); length += step) {
      const TOutcome cut = file.Load(std::vector<uint8_t>(bytes.begin(), bytes.begin() + length));
      ASSERT_TRUE(cut.Error) << "length " << length << " loaded";
      EXPECT_FALSE(cut.Error->empty()) << "length " << length;
    }
  }
}

// Damage may go unnoticed in the coded data, but a load either fails with a message or
// gives a picture of a sane size. Every byte of the WebP files; of the HEIF containers, whose
// every decode starts the AV1 or HEVC decoder's threads, the first 16 bytes and 16 spread
// over the rest (the fuzz harnesses go further).
TEST(ContainerCorrupt, DamagedBytesStayInBounds) {
  for (const TFile& file : ValidFiles) {
    SCOPED_TRACE(file.Name);
    const std::vector<uint8_t> bytes = Fixture(file.Name);
    const bool container = bytes.size() > 8 && std::string(bytes.begin() + 4, bytes.begin() + 8) == "ftyp";
    for (size_t at = 0; at < bytes.size(); at += !container || at < 16 ? 1 : bytes.size() / 16)
      for (const uint8_t mask : {uint8_t{0xFF}, uint8_t{0x01}}) {
        if (container && mask == 0x01) continue;
        std::vector<uint8_t> damaged = bytes;
        damaged[at] ^= mask;
        const TOutcome outcome = file.Load(damaged);
        if (outcome.Error) {
          EXPECT_FALSE(outcome.Error->empty());
          continue;
        }
        EXPECT_GT(outcome.Width, 0);
        EXPECT_LE(int64_t{outcome.Width} * outcome.Height, MaxDecodedImagePixels);
        EXPECT_GE(outcome.Bytes, size_t(outcome.Width) * outcome.Height * 3);
      }
  }
}
