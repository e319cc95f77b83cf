// Animated GIF and WebP through the image tool: every frame kept, resized by one fit and
// checked with Pillow, gifsicle and webpinfo; the first frame where the animation is not
// kept, with its note; the limits on what an animation may declare.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "codecs/gif_file_builder.h"
#include "core/ImageError.h"
#include "core/ImageFormats.h"
#include "core/ImageTool.h"
#include "core/core_test_support.h"
#include "support/IndependentDecoder.h"

namespace vantrel {
namespace {

using testing::RunCommand;
using testing::ShellQuote;
using testing::TScratchFolder;

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

nlohmann::json Pillow(const std::string& arguments) {
  const auto output = RunCommand("/usr/bin/python3 " +
                                 ShellQuote(std::string(VANTREL_FIXTURES_DIR) + "/../tools/animation_frames.py") +
                                 " " + arguments);
  if (!output) return nullptr;
  return nlohmann::json::parse(*output);
}

// Resizes source into output (format by tag) with the options the test sets.
TImageTool Resize(const std::string& source, const std::string& output, int32_t format, int width, int height,
                  const std::function<void(TImageOptions&)>& options = {}) {
  TImageTool tool;
  tool.Options.TargetWidth = width;
  tool.Options.TargetHeight = height;
  tool.Options.ResizeFit = ifStretch;
  tool.Options.OutputFormat = format;
  tool.Options.JpegQuality = 10;
  if (options) options(tool.Options);
  tool.OpenFromFile(source);
  tool.ResizeImage();
  tool.SaveToFile(output);
  return tool;
}

int32_t FormatOf(const std::string& extension) {
  return extension == "gif" ? ImageFormatGif : ImageFormatWebP;
}

// Three frames of 120x80 at 100/200/300 ms, looping for ever, made by Pillow: resized to
// 60x40 from GIF and WebP into GIF and WebP, each output has the three frames at 60x40,
// the delays and the loop, as Pillow reads them and as gifsicle or webpinfo count them,
// and each frame within a few levels of Pillow's own frame resized.
TEST(Animation, GifAndWebPKeepTheirFramesEitherWay) {
  TScratchFolder folder;
  for (const std::string from : {"gif", "webp"}) {
    const std::string source = folder.File("bars." + from);
    ASSERT_FALSE(Pillow("make " + ShellQuote(source)).is_null());
    for (const std::string to : {"gif", "webp"}) {
      SCOPED_TRACE(from + " -> " + to);
      const std::string output = folder.File(from + "-to." + to);
      const TImageTool tool = Resize(source, output, FormatOf(to), 60, 40);
      EXPECT_EQ(tool.SourceFrames, 3);
      EXPECT_EQ(tool.OutputFrames(), 3);
      EXPECT_TRUE(tool.MetadataNotes.empty());
      const nlohmann::json described = Pillow("describe " + ShellQuote(output));
      ASSERT_FALSE(described.is_null());
      EXPECT_EQ(described["size"], nlohmann::json({60, 40}));
      EXPECT_EQ(described["frames"], 3);
      EXPECT_EQ(described["durations"], nlohmann::json({100, 200, 300}));
      EXPECT_EQ(described["loop"], 0);
      const nlohmann::json compared = Pillow("compare " + ShellQuote(source) + " " + ShellQuote(output) + " '#ffffff'");
      ASSERT_FALSE(compared.is_null());
      for (const double diff : compared["diffs"]) EXPECT_LE(diff, 8.0);
      if (to == "gif") {
        const auto info = RunCommand("gifsicle --info " + ShellQuote(output));
        ASSERT_TRUE(info);
        EXPECT_NE(info->find("3 images"), std::string::npos) << *info;
        EXPECT_NE(info->find("loop forever"), std::string::npos) << *info;
        EXPECT_NE(info->find("delay 0.30s"), std::string::npos) << *info;
      } else {
        const auto info = RunCommand("webpinfo " + ShellQuote(output));
        ASSERT_TRUE(info);
        size_t frames = 0;
        for (size_t at = 0; (at = info->find("Chunk ANMF", at)) != std::string::npos; ++at) ++frames;
        EXPECT_EQ(frames, 3u) << *info;
        EXPECT_NE(info->find("Duration: 300"), std::string::npos) << *info;
      }
    }
  }
}

// A sprite moving over a transparent screen, each frame disposed to the background: every
// output frame, over a background colour, within 8 levels (mean) of Pillow's composed
// frame over that colour, resized. A frame drawn without the disposal keeps the sprite's
// earlier places and fails this.
TEST(Animation, DisposedSpriteMatchesPillowsComposition) {
  TScratchFolder folder;
  using testing::TGifFileBuilder;
  using testing::TGifTestFrame;
  // 0: transparent, 1: orange, 2: dark blue; the background index is 2 (a colour the
  // screen must not show: the first frame is transparent).
  TGifFileBuilder gif;
  gif.Header(120, 80, {{0, 0, 0}, {250, 140, 20}, {20, 20, 90}, {0, 0, 0}}, 2).Loop(0);
  // The first frame covers the screen with the transparent index and the sprite.
  for (int i = 0; i < 4; ++i) {
    TGifTestFrame frame;
    frame.Left = i == 0 ? 0 : 10 + i * 25;
    frame.Top = i == 0 ? 0 : 20 + i * 5;
    frame.Width = i == 0 ? 120 : 24;
    frame.Height = i == 0 ? 80 : 20;
    frame.MinCodeSize = 2;
    for (int y = 0; y < frame.Height; ++y)
      for (int x = 0; x < frame.Width; ++x) {
        const bool sprite = i == 0 ? (x >= 4 && x < 28 && y >= 10 && y < 30) : (x + y) % 7 != 0;
        frame.Indices.push_back(sprite ? 1 : 0);
      }
    gif.Control(0, 10 + i, 2).Frame(frame);
  }
  gif.Trailer();
  const std::string source = folder.File("sprite.gif");
  WriteBytes(source, gif.Result());
  for (const std::string to : {"gif", "webp"}) {
    SCOPED_TRACE(to);
    const std::string output = folder.File("sprite-out." + to);
    Resize(source, output, FormatOf(to), 60, 40, [](TImageOptions& options) { options.BackgroundColor = 0x00FFE0C0; });
    const nlohmann::json described = Pillow("describe " + ShellQuote(output));
    ASSERT_FALSE(described.is_null());
    EXPECT_EQ(described["frames"], 4);
    EXPECT_EQ(described["durations"], nlohmann::json({100, 110, 120, 130}));
    const nlohmann::json compared = Pillow("compare " + ShellQuote(source) + " " + ShellQuote(output) + " '#c0e0ff'");
    ASSERT_FALSE(compared.is_null());
    ASSERT_EQ(compared["diffs"].size(), 4u);
    for (const double diff : compared["diffs"]) EXPECT_LE(diff, 8.0);
  }
}

// Every frame of an animation gets the fit a still of it gets: cropped, padded over a
// background colour, turned upright by the file's orientation. Each output frame (lossless
// WebP) equals the same resize of Pillow's frame as a still picture.
TEST(Animation, EveryFrameGetsTheFitOfAStill) {
  TScratchFolder folder;
  const std::string bars = folder.File("bars.gif");
  const std::string turned = folder.File("turned.webp");
  ASSERT_FALSE(Pillow("make " + ShellQuote(bars)).is_null());
  ASSERT_FALSE(Pillow("make " + ShellQuote(turned)).is_null());
  ASSERT_FALSE(Pillow("orient " + ShellQuote(turned)).is_null());
  const struct {
    const char* Name;
    std::string Source;
    TImageFit Fit;
    int Width, Height;
    TColor Background;
  } cases[] = {
      {"crop", bars, ifOutsideCrop, 50, 50, clNone},
      {"pad", bars, ifInsidePad, 80, 30, 0x00FFE0C0},
      {"turned", turned, ifStretch, 40, 60, clNone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const auto options = [&](TImageOptions& o) {
      o.ResizeFit = c.Fit;
      o.BackgroundColor = c.Background;
      o.WebPLossless = true;
    };
    const std::string output = folder.File(std::string(c.Name) + ".webp");
    Resize(c.Source, output, ImageFormatWebP, c.Width, c.Height, options);
    ASSERT_EQ(Pillow("split " + ShellQuote(c.Source) + " " + ShellQuote(folder.File(std::string(c.Name) + "-in")))["frames"], 3);
    ASSERT_EQ(Pillow("split " + ShellQuote(output) + " " + ShellQuote(folder.File(std::string(c.Name) + "-out")))["frames"], 3);
    for (int i = 0; i < 3; ++i) {
      const std::string frame = folder.File(std::string(c.Name) + "-in-" + std::to_string(i) + ".png");
      const std::string still = folder.File(std::string(c.Name) + "-still-" + std::to_string(i) + ".png");
      Resize(frame, still, ImageFormatPng, c.Width, c.Height, options);
      const nlohmann::json compared =
          Pillow("diff " + ShellQuote(still) + " " +
                 ShellQuote(folder.File(std::string(c.Name) + "-out-" + std::to_string(i) + ".png")));
      ASSERT_TRUE(compared["diff"].is_number()) << compared.dump();
      EXPECT_LE(compared["diff"].get<double>(), 0.01) << "frame " << i;
    }
  }
}

// With the option off, or into a format of stills, the output is the first frame and its
// note says so; the dry run plans the same frames as the run writes.
TEST(Animation, FirstFrameWhereTheAnimationIsNotKept) {
  TScratchFolder folder;
  const std::string source = folder.File("bars.gif");
  ASSERT_FALSE(Pillow("make " + ShellQuote(source)).is_null());
  const struct {
    const char* Name;
    int32_t Format;
    bool Keep;
    int Frames;
  } cases[] = {
      {"off.gif", ImageFormatGif, false, 1},
      {"off.webp", ImageFormatWebP, false, 1},
      {"still.png", ImageFormatPng, true, 1},
      {"kept.webp", ImageFormatWebP, true, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string output = folder.File(c.Name);
    const auto keep = [&](TImageOptions& options) { options.KeepAnimation = c.Keep; };
    const TImageTool tool = Resize(source, output, c.Format, 60, 40, keep);
    EXPECT_EQ(tool.SourceFrames, 3);
    EXPECT_EQ(tool.OutputFrames(), c.Frames);
    const nlohmann::json described = Pillow("describe " + ShellQuote(output));
    ASSERT_FALSE(described.is_null());
    EXPECT_EQ(described["frames"], c.Frames);
    if (c.Frames == 1)
      EXPECT_EQ(tool.MetadataNotes, std::vector<std::string>{"first of 3 frames"});
    else
      EXPECT_TRUE(tool.MetadataNotes.empty());

    TImageTool plan;
    plan.Options.OutputFormat = c.Format;
    plan.Options.KeepAnimation = c.Keep;
    plan.LoadHeaderFromFile(source);
    EXPECT_EQ(plan.SourceFrames, 3);
    EXPECT_EQ(plan.OutputFrames(), c.Frames);
  }
}

// A maximum file size is not met by an animation (it would take every frame smaller): the
// frames are written as they are, and the note says by how much the file is over.
TEST(Animation, AboveTheMaximumFileSizeSaysSo) {
  TScratchFolder folder;
  const std::string source = folder.File("bars.gif");
  ASSERT_FALSE(Pillow("make " + ShellQuote(source)).is_null());
  const std::string output = folder.File("small.gif");
  const TImageTool tool = Resize(source, output, ImageFormatGif, 60, 40, [](TImageOptions& o) { o.MaxFileSize = 200; });
  EXPECT_EQ(Pillow("describe " + ShellQuote(output))["frames"], 3);
  const auto bytes = testing::FileBytes(output).size();
  ASSERT_GT(bytes, 200u);
  EXPECT_EQ(tool.MetadataNotes, std::vector<std::string>{"The animation takes " + std::to_string(bytes) +
                                                         " bytes, more than the maximum file size of 200 bytes: "
                                                         "animations are not made smaller"});
}

// An animation of the same size and format with nothing to change is written back as it
// came, every byte and frame of it.
TEST(Animation, UnchangedAnimationIsCopied) {
  TScratchFolder folder;
  const std::string source = folder.File("bars.gif");
  ASSERT_FALSE(Pillow("make " + ShellQuote(source)).is_null());
  const std::string output = folder.File("same.gif");
  const TImageTool tool = Resize(source, output, ImageFormatNone, 120, 80);
  EXPECT_EQ(tool.OutputFrames(), 3);
  EXPECT_EQ(testing::FileBytes(output), testing::FileBytes(source));
}

// A few hundred bytes declaring thousands of frames on a large screen are refused at the
// load, before a frame is decoded, with the limit in the message; the same file written
// as a still is its first frame.
TEST(Animation, DeclaredFramesBeyondTheLimitsAreRefusedAtOnce) {
  TScratchFolder folder;
  using testing::TGifFileBuilder;
  using testing::TGifTestFrame;
  TGifFileBuilder gif;
  gif.Header(2000, 2000, {{0, 0, 0}, {255, 255, 255}});
  TGifTestFrame frame;
  frame.Width = frame.Height = 1;
  frame.MinCodeSize = 2;
  frame.Indices = {1};
  for (int i = 0; i < 3000; ++i) gif.Frame(frame);
  gif.Trailer();
  const std::string source = folder.File("bomb.gif");
  WriteBytes(source, gif.Result());
  ASSERT_LT(gif.Result().size(), 64u * 1024);

  TImageTool tool;
  tool.Options.OutputFormat = ImageFormatGif;
  try {
    tool.OpenFromFile(source);
    FAIL() << "not refused";
  } catch (const EImageError& error) {
    EXPECT_NE(std::string(error.what()).find("3000 frames of 2000x2000"), std::string::npos) << error.what();
  }
  TImageTool plan;
  plan.Options.OutputFormat = ImageFormatWebP;
  EXPECT_THROW(plan.LoadHeaderFromFile(source), EImageError) << "the dry run refuses it too";

  // Two images on a screen of one pixel, each 60000x40000 and interlaced: small on the
  // screen, but each decodes to 2.4 billion pixels.
  TGifFileBuilder wide;
  TGifTestFrame huge = frame;
  huge.Width = 60000;
  huge.Height = 40000;
  huge.Interlaced = true;
  wide.Header(1, 1, {{0, 0, 0}, {255, 255, 255}}).Frame(huge).Frame(huge).Trailer();
  WriteBytes(folder.File("wide.gif"), wide.Result());
  try {
    tool.OpenFromFile(folder.File("wide.gif"));
    FAIL() << "not refused";
  } catch (const EImageError& error) {
    EXPECT_NE(std::string(error.what()).find("2 frames of 1x1 pixels (4800000000 pixels in all)"), std::string::npos)
        << error.what();
  }

  const std::string still = folder.File("bomb.png");
  const TImageTool first = Resize(source, still, ImageFormatPng, 20, 20);
  EXPECT_EQ(first.SourceFrames, 3000);
  EXPECT_EQ(first.MetadataNotes, std::vector<std::string>{"first of 3000 frames"});
}

}  // namespace
}  // namespace vantrel
