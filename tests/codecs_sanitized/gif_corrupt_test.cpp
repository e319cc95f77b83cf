/*
 * Loads damaged GIF data into TGIFImageEx and checks that what comes out is an Exception, an empty
 * image or a picture with the expected size and pixels. The damage comes from fixture files with a
 * known fault, and from a small GIF built in memory that is cut at successive lengths or
 * overwritten at random bytes. The builder also reports where its blocks end, so the truncation
 * test knows which cuts must load and which must fail. A last test works the other way round,
 * encoding images of odd shapes and loading them back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "codecs/GifImage.h"
#include "codecs/gif_file_builder.h"
#include "platform/Exception.h"

using namespace vantrel;
using namespace vantrel::testing;

namespace {

std::vector<uint8_t> Fixture(const std::string& name) {
  return ReadFileBytes(std::string(VANTREL_FIXTURES_DIR) + "/gif/" + name);
}

// Packs four bytes as 0xRRGGBBAA, so C8 00 00 FF reads as 0xC80000FF. It assumes four channels and
// checks no bounds, so x and y must lie inside the image.
uint32_t PixelAt(const TRasterImage& image, int x, int y) {
  const uint8_t* p = image.Row(y) + static_cast<size_t>(x) * 4;
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// A file with most kinds of block: loop count, comment, control with
// transparency, an interlaced frame with a local table, and a second frame.
// blockEnds receives the length of the file after each whole block.
std::vector<uint8_t> RichFile(std::vector<size_t>* blockEnds = nullptr) {
  const std::vector<TGifRgb> global = {{1, 1, 1}, {50, 60, 70}, {90, 0, 9}, {255, 255, 255}};
  // The frame covers columns 1 to 5 and rows 2 to 10 of the 8x12 screen, leaving a border. Nine
  // rows give all four interlace passes something to do: rows 0 and 8, then 4, then 2 and 6, then
  // 1, 3, 5 and 7.
  TGifTestFrame first{.Left = 1,
                      .Top = 2,
                      .Width = 5,
                      .Height = 9,
                      .LocalTable = {{9, 8, 7}, {6, 5, 4}},
                      .Interlaced = true,
                      .MinCodeSize = 2};
  // One index per pixel, 5 x 9 = 45. Every third is 1 and the others are 0, so both local colours
  // occur.
  for (int i = 0; i < 45; ++i) first.Indices.push_back(static_cast<uint8_t>(i % 3 == 0));
  TGifTestFrame second{.Width = 8, .Height = 12, .Indices = std::vector<uint8_t>(96, 2)};
  TGifFileBuilder file;
  // Records the length so far. The trailer gets no entry, so the last one is the length with only
  // the trailer missing.
  auto ended = [&] {
    if (blockEnds) blockEnds->push_back(file.Result().size());
  };
  file.Header(8, 12, global, 3), ended();
  file.Loop(0), ended();
  file.Comment("corruption target"), ended();
  // A control block applies to the frame after it, so it has to be written first.
  file.Control(1), ended();
  file.Frame(first), ended();
  file.Control(std::nullopt), ended();
  file.Frame(second), ended();
  file.Trailer();
  return file.Result();
}

}  // namespace

TEST(GifCorrupt, BrokenFixturesEndInAnErrorOrAnEmptyOrPartialImage) {
  constexpr uint32_t background = 0x0A141EFF, colour1 = 0xC80000FF;
  struct TCase {
    const char* File;
    const char* Error;  // nullptr: loads
    int Width, Height;
    std::vector<std::pair<std::pair<int, int>, uint32_t>> Pixels;
  };
  // Only truncation and an oversized screen are errors here; bad frame data or a frame off the
  // screen gives a 0x0 image instead.
  const TCase cases[] = {
      {"truncated-in-header.gif", "Truncated GIF file: the header is incomplete", 0, 0, {}},
      {"truncated-in-global-table.gif", "Truncated GIF file: the global colour table is incomplete", 0, 0, {}},
      {"truncated-in-frame-data.gif", "Truncated GIF file: the image data is incomplete", 0, 0, {}},
      {"truncated-in-extension.gif", "Truncated GIF file: an extension block is incomplete", 0, 0, {}},
      {"bad-lzw-code.gif", nullptr, 0, 0, {}},
      {"lzw-end-code-too-early.gif", nullptr, 0, 0, {}},
      {"bad-lzw-code-size.gif", nullptr, 0, 0, {}},
      {"palette-index-past-table.gif", nullptr, 4, 4, {{{0, 0}, 0x000000FF}, {{3, 3}, 0x000000FF}}},
      {"frame-off-screen.gif", nullptr, 0, 0, {}},
      {"frame-past-edge.gif", nullptr, 4, 4, {{{3, 3}, colour1}, {{2, 3}, background}, {{3, 2}, background}}},
      {"zero-sized-screen.gif", nullptr, 0, 0, {}},
      {"huge-declared-screen.gif", "Image size 65535x65535 exceeds the supported limit", 0, 0, {}},
      {"no-frames.gif", nullptr, 0, 0, {}},
      // No usable frame, so no screen is ever allocated: an empty image, not a size error.
      {"broken-frames-on-huge-screen.gif", nullptr, 0, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    TGIFImageEx gif;
    try {
      gif.LoadFromBytes(Fixture(c.File));
      ASSERT_EQ(c.Error, nullptr) << "loaded";
    } catch (const Exception& e) {
      ASSERT_NE(c.Error, nullptr) << e.what();
      // rfind from position 0 can match only at the start, so the message must begin with the
      // expected text but may go on after it.
      EXPECT_EQ(std::string(e.what()).rfind(c.Error, 0), 0u) << e.what();
      continue;
    }
    // The size is asserted first because PixelAt would read outside a smaller image.
    ASSERT_EQ(gif.Width(), c.Width);
    ASSERT_EQ(gif.Height(), c.Height);
    for (const auto& [at, expected] : c.Pixels) EXPECT_EQ(PixelAt(gif.Image(), at.first, at.second), expected);
  }
}

TEST(GifCorrupt, EveryTruncationLoadsOrFailsCleanly) {
  std::vector<size_t> blockEnds;
  const auto full = RichFile(&blockEnds);
  // The full file's picture serves as the reference even for cuts before the second frame, so it
  // too must show just the first one.
  TGIFImageEx reference;
  reference.LoadFromBytes(full);
  ASSERT_EQ(reference.Width(), 8);
  // Zero means no frame seen yet, which no tested length can be, as they start at 6.
  size_t firstWithFrame = 0;
  for (size_t length = 6; length < full.size(); ++length) {
    SCOPED_TRACE(length);
    TGIFImageEx gif;
    // A cut between blocks reads as a missing trailer; a cut inside one is a read error.
    const bool betweenBlocks = std::find(blockEnds.begin(), blockEnds.end(), length) != blockEnds.end();
    try {
      gif.LoadFromBytes(std::vector<uint8_t>(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(length)));
      EXPECT_TRUE(betweenBlocks) << "a cut inside a block loaded";
    } catch (const Exception& e) {
      EXPECT_FALSE(betweenBlocks) << e.what();
      EXPECT_EQ(std::string(e.what()).rfind("Truncated GIF file: ", 0), 0u) << e.what();
      continue;
    }
    if (!gif.Image().Empty()) {
      if (!firstWithFrame) firstWithFrame = length;
      // Once the first frame is complete, later cuts keep exactly that frame.
      ASSERT_EQ(gif.Image().ByteSize(), reference.Image().ByteSize());
      EXPECT_EQ(0, std::memcmp(gif.Image().Data(), reference.Image().Data(), reference.Image().ByteSize()));
    } else {
      EXPECT_EQ(firstWithFrame, 0u) << "a frame was lost again";
    }
  }
  // Without this, the test would pass even if no cut ever gave a picture to compare.
  EXPECT_GT(firstWithFrame, 0u);
}

TEST(GifCorrupt, RandomDamageNeverCrashes) {
  const auto full = RichFile();
  // The fixed seed makes a failing round repeatable.
  std::mt19937 random(2024);
  for (int round = 0; round < 3000; ++round) {
    auto bytes = full;
    const int flips = 1 + static_cast<int>(random() % 4);
    // The first six bytes, the GIF signature, stay intact so that the damage reaches the parsing
    // behind it.
    for (int i = 0; i < flips; ++i) bytes[6 + random() % (bytes.size() - 6)] = static_cast<uint8_t>(random());
    TGIFImageEx gif;
    try {
      gif.LoadFromBytes(bytes);
    } catch (const Exception&) {
      // A clear error is fine; anything else (a crash, a sanitizer report) is not.
    }
  }
}

TEST(GifCorrupt, EncoderStaysInBoundsOnAwkwardSizes) {
  std::mt19937 random(5);
  for (const auto& [width, height] : {std::pair{1, 1}, {257, 3}, {3, 257}, {1, 5000}, {90, 90}}) {
    TRasterImage image(width, height, TPixelLayout::Rgb8);
    // Seven levels per channel, 0 to 240, allow 343 colours, more than the 256 a GIF table holds.
    // Pixels may therefore change on the way, and only the size is compared below.
    for (size_t i = 0; i < image.ByteSize(); ++i) image.Data()[i] = static_cast<uint8_t>(random() % 7 * 40);
    TGIFImageEx gif;
    gif.SetImage(std::move(image));
    TMemoryStream stream;
    gif.SaveToStream(stream);
    TGIFImageEx back;
    back.LoadFromBytes(stream.Bytes());
    EXPECT_EQ(back.Width(), width);
    EXPECT_EQ(back.Height(), height);
  }
}
