// Broken JPEG XL files: each ends in an exception with a message, none crashes, hangs or
// touches memory outside its buffers (this suite runs under ASan and UBSan; libjxl itself is
// Debian's).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/JxlImage.h"
#include "codecs_sanitized/corrupt_test_support.h"
#include "platform/Exception.h"

namespace vantrel {
namespace {

using testing::TOutcome;

std::vector<uint8_t> Fixture(const std::string& name) {
  return testing::Fixture("jxl/" + name);
}

TOutcome Load(const std::vector<uint8_t>& bytes) {
  return testing::Load<TJxlImage>(bytes);
}

const char* const ValidFiles[] = {"plain.jxl", "alpha.jxl", "exif.jxl"};

TEST(JxlCorrupt, EveryTruncationFails) {
  for (const char* name : ValidFiles) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> bytes = Fixture(name);
    ASSERT_FALSE(Load(bytes).Error);
    for (size_t length = 0; length < bytes.size(); ++length) {
      const TOutcome cut = Load(std::vector<uint8_t>(bytes.begin(), bytes.begin() + length));
      // The boxes after the codestream may be cut without loss of the picture.
      if (!cut.Error) {
        EXPECT_EQ(cut.Width, 48) << "length " << length;
        continue;
      }
      EXPECT_FALSE(cut.Error->empty()) << "length " << length;
    }
  }
}

TEST(JxlCorrupt, DamagedBytesStayInBounds) {
  for (const char* name : ValidFiles) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> bytes = Fixture(name);
    for (size_t at = 0; at < bytes.size(); ++at)
      for (const uint8_t mask : {uint8_t{0xFF}, uint8_t{0x10}}) {
        std::vector<uint8_t> damaged = bytes;
        damaged[at] ^= mask;
        const TOutcome outcome = Load(damaged);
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

TEST(JxlCorrupt, BrokenFixturesFailWithTheirFault) {
  const TOutcome huge = Load(Fixture("huge-declared-size.jxl"));
  ASSERT_TRUE(huge.Error);
  EXPECT_NE(huge.Error->find("60000x60000 exceeds the supported limit"), std::string::npos) << *huge.Error;
  const TOutcome truncated = Load(Fixture("truncated.jxl"));
  ASSERT_TRUE(truncated.Error);
  EXPECT_NE(truncated.Error->find("JPEG XL image cannot be decoded"), std::string::npos) << *truncated.Error;
}

}  // namespace
}  // namespace vantrel
