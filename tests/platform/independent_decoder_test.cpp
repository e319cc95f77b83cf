#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform_test_support.h"
#include "support/IndependentDecoder.h"

using namespace vantrel::testing;

// The checker itself must work, or every codec check built on it proves nothing.
TEST(IndependentDecoder, QtReadsAHandMadeBmpAndRejectsGarbage) {
  const TScratchDir scratch;
  const auto& dir = scratch.Path();
  // 1x1 24-bit BMP holding one pixel: blue 0x10, green 0x20, red 0x30.
  const unsigned char bmp[] = {'B', 'M', 58, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                               1,   0,   24, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0,  0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                               0,   0,   0x10, 0x20, 0x30, 0};
  const auto good = (dir / "one.bmp").string();
  std::ofstream(good, std::ios::binary).write(reinterpret_cast<const char*>(bmp), sizeof bmp);
  const auto decoded = DecodeWithQt(good);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->Width, 1);
  EXPECT_EQ(decoded->Height, 1);
  EXPECT_EQ(decoded->Pixel(0, 0)[0], 0x30);
  EXPECT_EQ(decoded->Pixel(0, 0)[1], 0x20);
  EXPECT_EQ(decoded->Pixel(0, 0)[2], 0x10);
  EXPECT_EQ(decoded->Pixel(0, 0)[3], 0xFF);

  const auto bad = (dir / "garbage.png").string();
  std::ofstream(bad, std::ios::binary) << "not an image";
  EXPECT_FALSE(DecodeWithQt(bad));
}
