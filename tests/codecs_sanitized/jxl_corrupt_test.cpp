// Broken JPEG XL files: each ends in an exception with a message, none crashes, hangs or
// touches memory outside its buffers (this suite runs under ASan and UBSan; libjxl itself is
// Debian's).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "codecs/JxlImage.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

namespace vantrel {
namespace {

std::vector<uint8_t> Fixture(const std::string& name) {
  std::ifstream in(std::string(VANTREL_FIXTURES_DIR) + "/jxl/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct TOutcome {
  std::optional<std::string> Error;
  int Width = 0, Height = 0;
  size_t Bytes = 0;
};

TOutcome Load(const std::vector<uint8_t>& bytes) {
  TOutcome outcome;
  // The header reader first, as a plan would be made, then the whole decode.
  try {
    TBytesViewStream stream(bytes);
    if (TJxlImage::IsStreamFormat(stream)) TJxlImage::ReadHeader(stream);
  } catch (const Exception&) {
  }
  TJxlImage jxl;
  try {
    jxl.LoadFromBytes(bytes);
  } catch (const Exception& e) {
    outcome.Error = e.what();
    return outcome;
  }
  outcome.Width = jxl.Width();
  outcome.Height = jxl.Height();
  outcome.Bytes = jxl.Image().ByteSize();
  return outcome;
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
