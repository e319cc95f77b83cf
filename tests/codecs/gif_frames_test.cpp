// Every frame of a GIF as it is shown (the disposal methods, transparency, interlacing,
// delays, the loop count, broken and cut frames), and the animated GIF writer read back
// by our reader and by gifsicle.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "codecs/GifFrameReader.h"
#include "codecs/GifFrameWriter.h"
#include "codecs/GifImage.h"
#include "codecs/gif_file_builder.h"
#include "platform/Exception.h"
#include "platform/Stream.h"
#include "support/IndependentDecoder.h"
#include "support/ScratchFolder.h"

using namespace vantrel;
using namespace vantrel::testing;

namespace {

// 0 background (red), 1 green, 2 blue, 3 white.
const std::vector<TGifRgb> Colours = {{200, 0, 0}, {0, 200, 0}, {0, 0, 200}, {255, 255, 255}};

uint32_t At(const TRasterImage& image, int x, int y) {
  const uint8_t* p = image.Row(y) + static_cast<size_t>(x) * 4;
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
constexpr uint32_t Red = 0xC80000FF, Green = 0x00C800FF, Blue = 0x0000C8FF, White = 0xFFFFFFFF;

TGifTestFrame Solid(int left, int top, int width, int height, uint8_t index) {
  TGifTestFrame frame;
  frame.Left = left;
  frame.Top = top;
  frame.Width = width;
  frame.Height = height;
  frame.MinCodeSize = 2;
  frame.Indices.assign(static_cast<size_t>(width) * height, index);
  return frame;
}

std::vector<TRasterImage> AllFrames(const std::vector<uint8_t>& bytes, std::vector<int>* delays = nullptr) {
  const auto reader = OpenGifFrames(bytes);
  std::vector<TRasterImage> frames;
  if (!reader) return frames;
  TRasterImage frame;
  int delay = 0;
  while (reader->NextFrame(frame, delay)) {
    EXPECT_EQ(frame.Width(), reader->Info().Width);
    EXPECT_EQ(frame.Height(), reader->Info().Height);
    frames.push_back(std::move(frame));
    if (delays) delays->push_back(delay);
  }
  EXPECT_EQ(static_cast<int>(frames.size()), reader->Info().FrameCount);
  return frames;
}

}  // namespace

// A white screen, a green 2x2 at (1,1) with a transparent pixel at (2,2), then a blue pixel at
// (5,3): what the green square's disposal leaves under the third frame.
TEST(GifFrames, DisposalOfTheFrameBefore) {
  const struct {
    const char* Name;
    int Disposal;
    bool Transparent;  // the green frame has a transparent index (3, white)
    uint32_t UnderGreen;
    uint32_t UnderTransparentPixel;  // (2,2) after the green frame
  } cases[] = {
      {"none", 0, false, Green, White},
      {"keep", 1, false, Green, White},
      {"background, opaque", 2, false, Red, White},
      {"background, transparent", 2, true, 0x00000000, White},
      {"previous", 3, false, White, White},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TGifTestFrame green = Solid(1, 1, 2, 2, 1);
    if (c.Transparent) green.Indices[3] = 3;  // (2,2) left as it was
    TGifFileBuilder gif;
    gif.Header(6, 4, Colours, 0)
        .Control(std::nullopt, 10)
        .Frame(Solid(0, 0, 6, 4, 3))
        .Control(c.Transparent ? std::optional<uint8_t>(3) : std::nullopt, 20, c.Disposal)
        .Frame(green)
        .Control(std::nullopt, 0)
        .Frame(Solid(5, 3, 1, 1, 2))
        .Trailer();
    std::vector<int> delays;
    const auto frames = AllFrames(gif.Result(), &delays);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(delays, (std::vector<int>{100, 200, 0}));
    EXPECT_EQ(At(frames[1], 1, 1), Green);
    EXPECT_EQ(At(frames[1], 2, 2), c.Transparent ? c.UnderTransparentPixel : Green);
    EXPECT_EQ(At(frames[2], 1, 1), c.UnderGreen);
    EXPECT_EQ(At(frames[2], 5, 3), Blue);
    EXPECT_EQ(At(frames[2], 0, 0), White);
    EXPECT_EQ(At(frames[2], 4, 0), White);
  }
}

// The screen starts transparent under a first frame with a transparent index, else in the
// background colour; frames with local tables and interlaced rows land where they belong.
TEST(GifFrames, ScreenTablesAndInterlacing) {
  TGifTestFrame first = Solid(0, 0, 1, 8, 0);
  first.Height = 4;
  first.Indices.resize(4);
  // Interlaced: stored lines 0, 4 | 2, 6 | 1, 3, 5, 7 of an 8-line frame.
  TGifTestFrame lines = Solid(1, 0, 1, 8, 0);
  lines.Interlaced = true;
  lines.Indices = {1, 1, 2, 2, 3, 3, 3, 3};  // line 0 and 4 green, 2 and 6 blue, odd lines white
  lines.LocalTable = Colours;
  TGifFileBuilder gif;
  gif.Header(2, 8, Colours, 1).Control(0).Frame(first).Frame(lines).Trailer();
  const auto frames = AllFrames(gif.Result());
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(At(frames[0], 1, 0), 0x00000000u) << "transparent screen";
  EXPECT_EQ(At(frames[0], 0, 6), 0x00000000u) << "below the first frame";
  const uint32_t expected[8] = {Green, White, Blue, White, Green, White, Blue, White};
  for (int y = 0; y < 8; ++y) EXPECT_EQ(At(frames[1], 1, y), expected[y]) << "line " << y;

  TGifFileBuilder opaque;
  opaque.Header(3, 2, Colours, 2).Frame(Solid(0, 0, 1, 1, 1)).Frame(Solid(1, 0, 1, 1, 1)).Trailer();
  const auto opaqueFrames = AllFrames(opaque.Result());
  ASSERT_EQ(opaqueFrames.size(), 2u);
  EXPECT_EQ(At(opaqueFrames[1], 2, 1), Blue) << "the background colour";
  EXPECT_EQ(At(opaqueFrames[1], 0, 0), Green);
}

// The loop count as NETSCAPE2.0 gives it (none: played once); fewer than two frames is no
// animation; a file cut inside a frame ends before it; a frame whose data is broken leaves
// the screen as it was.
TEST(GifFrames, LoopCountAndDamagedFiles) {
  const auto build = [](std::optional<int> loop, bool brokenSecond) {
    TGifFileBuilder gif;
    gif.Header(4, 2, Colours, 0);
    if (loop) gif.Loop(*loop);
    TGifTestFrame second = Solid(0, 0, 4, 2, 2);
    if (brokenSecond) second.RawLzw = std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF};
    gif.Frame(Solid(0, 0, 4, 2, 1)).Frame(second).Frame(Solid(0, 0, 1, 1, 3)).Trailer();
    return gif.Result();
  };
  EXPECT_EQ(OpenGifFrames(build(5, false))->Info().LoopCount, 5);
  EXPECT_EQ(OpenGifFrames(build(0, false))->Info().LoopCount, 0);
  EXPECT_EQ(OpenGifFrames(build(std::nullopt, false))->Info().LoopCount, 1);

  const auto broken = AllFrames(build(0, true));
  ASSERT_EQ(broken.size(), 3u);
  EXPECT_EQ(At(broken[1], 3, 1), Green) << "the broken frame drew nothing";
  EXPECT_EQ(At(broken[2], 0, 0), White);

  std::vector<uint8_t> cut = build(0, false);
  cut.resize(cut.size() - 6);  // inside the third frame's data
  EXPECT_EQ(AllFrames(cut).size(), 2u);

  TGifFileBuilder still;
  still.Header(4, 2, Colours, 0).Frame(Solid(0, 0, 4, 2, 1)).Trailer();
  EXPECT_EQ(OpenGifFrames(still.Result()), nullptr);
  EXPECT_EQ(OpenGifFrames(std::vector<uint8_t>{'G', 'I', 'F'}), nullptr);
}

// Three frames written as an animation: our reader gives them back exactly (each has
// fewer than 256 colours), gifsicle counts the frames, delays and loop.
TEST(GifFrameWriter, ReadBackByOurReaderAndGifsicle) {
  TScratchFolder folder;
  TMemoryStream stream;
  const uint8_t colours[3][4] = {{250, 10, 10, 255}, {10, 250, 10, 255}, {10, 10, 250, 255}};
  const auto writer = StartGifAnimation(stream, 5, 3, 0);
  // A delay under half a hundredth stays a frame of its own: one hundredth, not none.
  const int delays[4] = {100, 3, 250, 0};
  for (int i = 0; i < 4; ++i) {
    TRasterImage frame(5, 3, TPixelLayout::Rgba8);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 5; ++x)
        std::memcpy(frame.Row(y) + x * 4, x == i ? colours[(i + 1) % 3] : colours[i % 3], 4);
    writer->AddFrame(frame, delays[i]);
  }
  writer->Finish();
  const std::vector<uint8_t>& bytes = stream.Bytes();

  std::vector<int> read;
  const auto frames = AllFrames(bytes, &read);
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(read, (std::vector<int>{100, 10, 250, 0}));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(At(frames[i], i, 1) >> 8, (uint32_t{colours[(i + 1) % 3][0]} << 16 | colours[(i + 1) % 3][1] << 8 |
                                          colours[(i + 1) % 3][2]));
    EXPECT_EQ(At(frames[i], 4, 2) >> 8,
              (uint32_t{colours[i % 3][0]} << 16 | colours[i % 3][1] << 8 | colours[i % 3][2]));
  }
  const std::string path = folder.File("written.gif");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  const auto info = RunCommand("gifsicle --info " + ShellQuote(path));
  ASSERT_TRUE(info);
  EXPECT_NE(info->find("4 images"), std::string::npos) << *info;
  EXPECT_NE(info->find("logical screen 5x3"), std::string::npos) << *info;
  EXPECT_NE(info->find("loop forever"), std::string::npos) << *info;
  EXPECT_NE(info->find("delay 0.25s"), std::string::npos) << *info;

  TMemoryStream once;
  const auto single = StartGifAnimation(once, 5, 3, 1);
  EXPECT_THROW(single->Finish(), Exception) << "no frame";
  EXPECT_THROW(StartGifAnimation(once, 70000, 3, 0), Exception);
}

// Images without a delay are drawn with the next image that has one, as one frame; where no
// image has a delay, each is a frame. The header's plan counts the frames the same way.
TEST(GifFrames, ImagesWithoutDelayJoinTheNextFrame) {
  const struct {
    const char* Name;
    std::vector<int> Delays;  // per image; -1: no graphic control
    size_t Frames;
    std::vector<int> FrameDelays;
  } cases[] = {
      {"each delayed", {10, 20, 30}, 3, {100, 200, 300}},
      {"pieces of one frame", {10, -1, 0, 20}, 2, {100, 200}},
      {"undelayed at the end", {10, 20, 0}, 3, {100, 200, 0}},
      {"none delayed", {-1, 0, -1}, 3, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TGifFileBuilder gif;
    gif.Header(4, 1, Colours, 0);
    for (size_t i = 0; i < c.Delays.size(); ++i) {
      if (c.Delays[i] >= 0) gif.Control(std::nullopt, c.Delays[i]);
      gif.Frame(Solid(static_cast<int>(i), 0, 1, 1, static_cast<uint8_t>(1 + i % 3)));
    }
    gif.Trailer();
    std::vector<int> delays;
    const auto frames = AllFrames(gif.Result(), &delays);
    ASSERT_EQ(frames.size(), c.Frames);
    EXPECT_EQ(delays, c.FrameDelays);
    // The last frame shows every image drawn up to it.
    for (size_t i = 0; i < c.Delays.size(); ++i)
      EXPECT_EQ(At(frames.back(), static_cast<int>(i), 0), (i % 3 == 0 ? Green : i % 3 == 1 ? Blue : White));
    TBytesViewStream stream(gif.Result());
    EXPECT_EQ(TGIFImageEx::ReadHeader(stream).Frames, static_cast<int32_t>(c.Frames));
  }
  // The pieces: the first frame is the first image alone, the second all four.
  TGifFileBuilder pieces;
  pieces.Header(4, 1, Colours, 0).Control(std::nullopt, 10).Frame(Solid(0, 0, 4, 1, 3));
  pieces.Frame(Solid(1, 0, 1, 1, 1)).Control(std::nullopt, 10).Frame(Solid(2, 0, 1, 1, 2)).Trailer();
  const auto frames = AllFrames(pieces.Result());
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(At(frames[0], 1, 0), White);
  EXPECT_EQ(At(frames[1], 1, 0), Green);
  EXPECT_EQ(At(frames[1], 2, 0), Blue);
}

// Empty extensions (a graphic control or application block of size 0 is its own end): the
// readers pass over them, and the header's plan counts the frames behind them alike.
TEST(GifFrames, EmptyExtensionsDoNotHideFrames) {
  for (const uint8_t label : {uint8_t{0xF9}, uint8_t{0xFF}}) {
    SCOPED_TRACE(static_cast<int>(label));
    TGifFileBuilder gif;
    gif.Header(3, 1, Colours, 0);
    for (int i = 0; i < 3; ++i) {
      gif.Bytes({0x21, label, 0});
      gif.Control(std::nullopt, 10).Frame(Solid(i, 0, 1, 1, 1));
    }
    gif.Trailer();
    EXPECT_EQ(AllFrames(gif.Result()).size(), 3u);
    TBytesViewStream stream(gif.Result());
    EXPECT_EQ(TGIFImageEx::ReadHeader(stream).Frames, 3);
  }
}

// A file of more tiny images than a reader keeps the places of fails with that limit, before
// any is drawn; one image fewer is read.
TEST(GifFrames, MoreImagesThanAReaderKeepsAreRefused) {
  const auto build = [](size_t images) {
    TGifFileBuilder gif;
    gif.Header(2, 1, Colours, 0);
    const TGifTestFrame pixel = Solid(0, 0, 1, 1, 1);
    for (size_t i = 0; i < images; ++i) gif.Frame(pixel);
    gif.Trailer();
    return gif.Result();
  };
  try {
    OpenGifFrames(build((size_t{1} << 18) + 1));
    FAIL() << "not refused";
  } catch (const Exception& error) {
    EXPECT_NE(std::string(error.what()).find("more than 262144 images"), std::string::npos) << error.what();
  }
  const auto reader = OpenGifFrames(build(size_t{1} << 18));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->Info().FrameCount, 1 << 18);
}

// What the images' data decodes to, where it exceeds the screen: an image wider than the
// screen is decoded whole in width, down to the screen's last line, or whole when interlaced
// (its passes cover every line); the limits of an animation count that.
TEST(GifFrames, ImagesLargerThanTheScreenCountWhatTheyDecode) {
  for (const bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "progressive");
    TGifTestFrame huge = Solid(0, 0, 1, 1, 1);
    huge.Width = 60000;
    huge.Height = 40000;
    huge.Interlaced = interlaced;
    TGifFileBuilder gif;
    gif.Header(2, 3, Colours, 0).Frame(huge).Frame(huge).Trailer();
    const auto reader = OpenGifFrames(gif.Result());
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->Info().DecodedPixels, 2 * int64_t{60000} * (interlaced ? 40000 : 3));
    EXPECT_EQ(reader->Info().TotalPixels(), 2 * int64_t{60000} * (interlaced ? 40000 : 3));
    // Their data ends at once: the screen stays as it was.
    TRasterImage frame;
    int delay = 0;
    ASSERT_TRUE(reader->NextFrame(frame, delay));
    EXPECT_EQ(At(frame, 1, 2), Red);
  }
}
