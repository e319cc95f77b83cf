// The picture size of an HEVC sequence parameter set, as an encoder writes one: sub-layers
// with and without their own profile and level, 4:4:4 with its extra flag, and the
// emulation prevention bytes an encoder puts after two zero bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "codecs/CodedFrameSize.h"

using namespace vantrel;

namespace {

// Writes bits most significant first, and the NAL unit with its emulation prevention.
class TBitWriter {
 public:
  void Bits(uint64_t value, int count) {
    for (int i = count - 1; i >= 0; --i) FBits.push_back(((value >> i) & 1) != 0);
  }
  void Golomb(uint64_t value) {
    const uint64_t coded = value + 1;
    int length = 0;
    while ((coded >> length) > 1) ++length;
    Bits(0, length);
    Bits(coded, length + 1);
  }
  // The NAL header of a sequence parameter set, then the payload, 00 00 0x escaped as 00 00 03 0x.
  std::vector<uint8_t> Nal() const {
    std::vector<uint8_t> payload((FBits.size() + 7) / 8 + 1, 0);
    for (size_t i = 0; i < FBits.size(); ++i)
      if (FBits[i]) payload[i / 8] |= static_cast<uint8_t>(0x80 >> (i % 8));
    payload.back() = 0x80;  // the trailing bits
    std::vector<uint8_t> nal = {33 << 1, 1};
    int zeros = 0;
    for (const uint8_t byte : payload) {
      if (zeros >= 2 && byte <= 3) {
        nal.push_back(3);
        zeros = 0;
      }
      nal.push_back(byte);
      zeros = byte == 0 ? zeros + 1 : 0;
    }
    return nal;
  }

 private:
  std::vector<bool> FBits;
};

std::vector<uint8_t> Sps(int subLayers, bool profilePresent, bool levelPresent, int chroma, int width, int height) {
  TBitWriter bits;
  bits.Bits(0, 4);                // video parameter set
  bits.Bits(subLayers - 1, 3);    // max sub-layers minus one
  bits.Bits(1, 1);                // temporal id nesting
  bits.Bits(0x01, 8);             // profile space, tier, profile Main
  bits.Bits(0x60000000, 32);      // compatibility flags
  bits.Bits(0, 48);               // source flags and constraints
  bits.Bits(93, 8);               // level
  for (int i = 0; i + 1 < subLayers; ++i) bits.Bits(profilePresent, 1), bits.Bits(levelPresent, 1);
  if (subLayers > 1) bits.Bits(0, 2 * (9 - subLayers));
  for (int i = 0; i + 1 < subLayers; ++i) {
    if (profilePresent) bits.Bits(0, 88);
    if (levelPresent) bits.Bits(0, 8);
  }
  bits.Golomb(0);  // sequence parameter set id
  bits.Golomb(static_cast<uint64_t>(chroma));
  if (chroma == 3) bits.Bits(0, 1);  // separate colour planes
  bits.Golomb(static_cast<uint64_t>(width));
  bits.Golomb(static_cast<uint64_t>(height));
  bits.Bits(0, 1);  // no conformance window
  return bits.Nal();
}

TEST(CodedFrameSize, HevcSequenceParameterSetsGiveTheirPictureSize) {
  const struct {
    int SubLayers;
    bool Profile, Level;
    int Chroma, Width, Height;
  } cases[] = {{1, false, false, 1, 64, 64},    {1, false, false, 3, 4032, 3024}, {3, true, false, 1, 8192, 16},
               {3, false, true, 0, 16, 8192},    {8, true, true, 2, 1920, 1088},   {2, true, true, 3, 65536, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.SubLayers) + " sub-layers, chroma " + std::to_string(c.Chroma) + ", " +
                 std::to_string(c.Width) + "x" + std::to_string(c.Height));
    const std::vector<uint8_t> nal = Sps(c.SubLayers, c.Profile, c.Level, c.Chroma, c.Width, c.Height);
    const std::optional<TCodedFrameSize> size = HevcPictureSize(nal);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->Width, c.Width);
    EXPECT_EQ(size->Height, c.Height);
    // Cut short anywhere, or of another NAL type: no size, never a wrong one.
    for (size_t cut = 0; cut + 1 < nal.size(); ++cut) {
      const std::optional<TCodedFrameSize> partial = HevcPictureSize(std::span(nal).first(cut));
      if (partial) { EXPECT_TRUE(partial->Width == c.Width && partial->Height == c.Height) << cut; }
    }
    std::vector<uint8_t> other = nal;
    other[0] = 34 << 1;  // a picture parameter set
    EXPECT_FALSE(HevcPictureSize(other));
  }
}

}  // namespace
