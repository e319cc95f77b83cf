// Broken JPEG files end in a clear exception, never in a crash, a hang or a
// half-grey image. Built against the sanitized codecs, so any out-of-bounds
// access or undefined behaviour on the way fails the run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/JpegImage.h"
#include "platform/Exception.h"

namespace vantrel {
namespace {

const std::string FixtureDir = VANTREL_FIXTURES_DIR "/jpeg/";

// The message of the load's exception, or "" when it loaded.
std::string LoadError(const std::vector<uint8_t>& bytes) {
  TJpegImage jpeg;
  try {
    jpeg.LoadFromBytes(bytes);
  } catch (const Exception& error) {
    EXPECT_EQ(jpeg.Width(), 0);
    EXPECT_FALSE(jpeg.HasLoadedBytes());
    return error.what();
  }
  EXPECT_GT(jpeg.Width(), 0);
  return "";
}

TEST(JpegCorrupt, EachFaultHasItsMessage) {
  struct TCase {
    const char* File;
    const char* Message;
  };
  const TCase cases[] = {
      {"truncated-in-header.jpg", "JPEG data is truncated"},
      {"truncated-in-scan.jpg", "JPEG data is truncated"},
      {"bad-huffman.jpg", "Corrupt JPEG data: bad Huffman code"},
      {"huge-declared-size.jpg",
       "Image size 40000x40000 exceeds the supported limit (65535 pixels per side, 268435456 pixels in all)"},
      {"zero-height.jpg", "Empty JPEG image (DNL not supported)"},
      {"progressive-over-memory-limit.jpg", "Backing store not supported"},
      {"too-many-scans.jpg", "JPEG file has more than 1000 scans"},
      {"many-scans-for-its-size.jpg", "JPEG file has too many scans (66) for an image of 10000x10000 pixels"},
  };
  for (const TCase& c : cases) EXPECT_EQ(LoadError(ReadFileBytes(FixtureDir + c.File)), c.Message) << c.File;
}

// The same 66 scans are fine for a small image: only scans times pixels is capped.
TEST(JpegCorrupt, ScanCapWeighsTheImageSize) {
  std::vector<uint8_t> bytes = ReadFileBytes(FixtureDir + "many-scans-for-its-size.jpg");
  size_t frame = 2;
  while (frame + 9 < bytes.size() && !(bytes[frame] == 0xFF && bytes[frame + 1] == 0xCA)) ++frame;
  ASSERT_LT(frame + 9, bytes.size());
  bytes[frame + 5] = 0, bytes[frame + 6] = 100;  // height
  bytes[frame + 7] = 0, bytes[frame + 8] = 200;  // width
  TJpegImage jpeg;
  jpeg.LoadFromBytes(bytes);
  EXPECT_EQ(jpeg.Width(), 200);
  EXPECT_EQ(jpeg.Height(), 100);
  EXPECT_TRUE(jpeg.ProgressiveEncoding);
}

// Every prefix of a valid file: too short to be recognised, or truncated. A
// file that lacks only its end marker counts as truncated too.
TEST(JpegCorrupt, EveryTruncationFails) {
  for (const char* file : {"baseline.jpg", "progressive.jpg", "grey.jpg"}) {
    const std::vector<uint8_t> whole = ReadFileBytes(FixtureDir + file);
    ASSERT_EQ(LoadError(whole), "") << file;
    for (size_t length = 0; length < whole.size(); ++length) {
      const std::vector<uint8_t> prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
      EXPECT_EQ(LoadError(prefix), length < 3 ? "Wrong image format" : "JPEG data is truncated")
          << file << " cut at " << length;
    }
  }
}

// Single damaged bytes anywhere: the decoder may still produce an image or
// fail, but only with our exception, and never touches memory it does not own.
TEST(JpegCorrupt, DamagedBytesNeverEscapeAsAnythingButExceptions) {
  for (const char* file : {"baseline.jpg", "progressive.jpg"}) {
    const std::vector<uint8_t> whole = ReadFileBytes(FixtureDir + file);
    for (size_t at = 2; at < whole.size(); ++at)
      for (uint8_t value : {uint8_t{0x00}, uint8_t{0xFF}, static_cast<uint8_t>(whole[at] ^ 0x5A)}) {
        std::vector<uint8_t> damaged = whole;
        damaged[at] = value;
        EXPECT_NO_THROW(LoadError(damaged)) << file << " byte " << at << " = " << int{value};
      }
  }
}

}  // namespace
}  // namespace vantrel
