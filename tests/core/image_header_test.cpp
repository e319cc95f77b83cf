// Planning a file from its header alone: the same output size and name as decoding it, the
// same failures, and a header that shows what a decode will cost.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "codecs/AvifImage.h"
#include "codecs/Bitmap.h"
#include "codecs/GifImage.h"
#include "codecs/HeifImage.h"
#include "codecs/JpegImage.h"
#include "codecs/PortableNetworkGraphic.h"
#include "codecs/TiffImage.h"
#include "codecs/WebPImage.h"
#include "codecs/gif_file_builder.h"
#include "core/ImageError.h"
#include "core/ImageFileHeader.h"
#include "core/ImageFit.h"
#include "core/ImageFormats.h"
#include "core/ImageTool.h"
#include "core/core_test_support.h"

namespace vantrel {
namespace {

using testing::MakeImage;
using testing::TScratchFolder;
using testing::WriteImageFile;
using Rgba = std::array<uint8_t, 4>;

// Every pixel carries its own position, red from the column, green from the row and alpha from the
// column. The casts wrap modulo 256, so column 29 gives red 261 - 256 = 5, which is harmless
// because these tests compare sizes and messages, not colours.
TRasterImage Picture(int width, int height, TPixelLayout layout) {
  return MakeImage(width, height, layout, [](int x, int y) -> Rgba {
    return {static_cast<uint8_t>(x * 9), static_cast<uint8_t>(y * 5), 40, static_cast<uint8_t>(100 + x)};
  });
}

// Turns success into a text of its own, so two calls can be compared with one equality check. Only
// exceptions derived from std::exception are caught; anything else passes through to the test
// framework.
std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "(no error)";
}

// Runs two tools with equal options over each source and fit, one decoding and resizing, the other
// reading the header and planning. The decoded result is the expectation, so no rounded size is
// written down here and the two paths must round alike.
TEST(ImageHeader, APlanGivesTheSizeAndNameOfTheResize) {
  TScratchFolder folder;
  const std::vector<std::string> sources = {
      folder.File("a.bmp"), folder.File("b.gif"),  folder.File("c.png"),  folder.File("d.jpg"),  folder.File("e.tif"),
      folder.File("f"),     folder.File("g.webp"), folder.File("h.avif"), folder.File("i.heic"), folder.File("j")};
  // Wide, tall and square sources make either side the one that limits the fit. The writes follow
  // the order of the names above, so a new source needs both its name and its write at the same
  // index.
  WriteImageFile<TBitmap>(sources[0], Picture(31, 17, TPixelLayout::Rgb8));
  WriteImageFile<TGIFImageEx>(sources[1], Picture(17, 31, TPixelLayout::Rgb8));
  WriteImageFile<TPortableNetworkGraphic>(sources[2], Picture(40, 9, TPixelLayout::Rgba8));
  WriteImageFile<TJpegImage>(sources[3], Picture(9, 40, TPixelLayout::Rgb8));
  WriteImageFile<TTiffImage>(sources[4], Picture(23, 23, TPixelLayout::Rgba8));
  WriteImageFile<TJpegImage>(sources[5], Picture(50, 20, TPixelLayout::Rgb8));  // found by content
  WriteImageFile<TWebPImage>(sources[6], Picture(19, 11, TPixelLayout::Rgba8));
  WriteImageFile<TAvifImage>(sources[7], Picture(11, 19, TPixelLayout::Rgb8));
  WriteImageFile<THeifImage>(sources[8], Picture(21, 13, TPixelLayout::Rgba8));
  // A phone's portrait photo: tiles of 128 x 96 turned upright by the file's rotation; by content.
  std::filesystem::copy_file(std::string(VANTREL_FIXTURES_DIR) + "/heif/phone-grid-2x2-irot.heic", sources[9]);

  struct Case {
    TImageFit Fit;
    int32_t Width, Height;
    bool Percent, NoUpscale;
  };
  // With the percentage case, 50 and 150 scale each side separately: a 50 x 20 source becomes 25 x
  // 30.
  const Case cases[] = {{ifInside, 10, 10, false, false},   {ifOutside, 10, 10, false, false},
                        {ifInsidePad, 12, 7, false, false}, {ifOutsideCrop, 12, 7, false, false},
                        {ifStretch, 300, 5, false, true},   {ifWidth, 64, 1, false, false},
                        {ifHeight, 1, 64, false, true},     {ifStretch, 50, 150, true, false}};
  for (const std::string& source : sources)
    for (const Case& c : cases) {
      SCOPED_TRACE(source + " fit " + std::to_string(c.Fit) + " " + std::to_string(c.Width) + "x" +
                   std::to_string(c.Height));
      // Builds a fresh tool for each path, so that neither the counter nor a loaded picture leaks
      // from one into the other.
      auto tool = [&] {
        TImageTool t;
        t.Options.ResizeFit = c.Fit;
        t.Options.TargetWidth = c.Width;
        t.Options.TargetHeight = c.Height;
        t.Options.PercentageSize = c.Percent;
        t.Options.NoUpscale = c.NoUpscale;
        t.Options.OutputFormat = ImageFormatNone;
        // Size and counter are both part of the name, so comparing the names also checks what the
        // pattern is filled with.
        t.Options.TargetPattern = "out/%FILE%-%WIDTH%x%HEIGHT%-%COUNTER%";
        return t;
      };
      TImageTool decoding = tool();
      decoding.LoadFromFile(source);
      decoding.ResizeImage();
      TImageTool planning = tool();
      planning.LoadHeaderFromFile(source);
      EXPECT_EQ(planning.SourceFormat, decoding.SourceFormat);
      const TPoint planned = planning.PlanResize();
      EXPECT_EQ(planned, (TPoint{decoding.Image->Width(), decoding.Image->Height()}));
      EXPECT_EQ(planning.ImageSize(), planned);
      // Still null after planning: the size came from the header, with no pixels decoded.
      EXPECT_EQ(planning.Image, nullptr);
      // Planning has to move the counter just as a real resize does, or the planned names would
      // drift from the written ones.
      EXPECT_EQ(planning.Counter, decoding.Counter);
      EXPECT_EQ(planning.GetTargetFileName(), decoding.GetTargetFileName());
    }
}

TEST(ImageHeader, FailsAsLoadingFails) {
  TScratchFolder folder;
  const std::string notes = folder.File("notes.txt");
  testing::WriteText(notes, "not an image at all");
  const std::string fake = folder.File("fake.png");  // the extension is trusted, the reader refuses
  WriteImageFile<TJpegImage>(fake, Picture(4, 4, TPixelLayout::Rgb8));
  const std::string fifo = folder.File("pipe.gif");
  // Opening a pipe for reading blocks until a writer appears, and none does here, so both loaders
  // must refuse it before such an open or the test hangs.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string huge = folder.File("huge.bmp");
  testing::WriteText(huge, "BM");
  // The size is 3221225472 bytes, more than a signed 32-bit number holds, hence the wide type
  // before the shift. Growing the file this way writes no data, so on file systems with sparse
  // files it takes hardly any disk space.
  std::filesystem::resize_file(huge, uintmax_t{3} << 30);
  const std::string truncated = folder.File("cut.png");
  WriteImageFile<TPortableNetworkGraphic>(truncated, Picture(4, 4, TPixelLayout::Rgb8));
  // 20 bytes are the signature (8), the IHDR length and type (8) and the width (4), so the cut
  // falls just before the height.
  std::filesystem::resize_file(truncated, 20);
  const std::string fixtures = VANTREL_FIXTURES_DIR;
  const std::string cutWebP = folder.File("cut.webp");
  WriteImageFile<TWebPImage>(cutWebP, Picture(4, 4, TPixelLayout::Rgb8));
  // 20 bytes are the RIFF header (12) and the first chunk's header (8), with none of that chunk's
  // data.
  std::filesystem::resize_file(cutWebP, 20);

  for (const std::string& file :
       {notes, fake, fifo, huge, folder.File("missing.jpg"), truncated, fixtures + "/jpeg/huge-declared-size.jpg",
        fixtures + "/tiff/huge-declared-size.tif", fixtures + "/bmp/zero-width.bmp",
        fixtures + "/jpeg/truncated-in-header.jpg", cutWebP, fixtures + "/webp/huge-declared-canvas.webp",
        fixtures + "/heif/huge-declared-size.heic", fixtures + "/heif/truncated-in-data.heic"}) {
    SCOPED_TRACE(file);
    TImageTool loading;
    const std::string expected = MessageOf([&] { loading.LoadFromFile(file); });
    // Without this check, two successes would compare equal below and the case would prove
    // nothing.
    ASSERT_NE(expected, "(no error)");
    TImageTool planning;
    EXPECT_EQ(MessageOf([&] { planning.LoadHeaderFromFile(file); }), expected);
    // The file name is kept even after a failure, while the size stays 0 x 0.
    EXPECT_EQ(planning.SourceFileName, file);
    EXPECT_EQ(planning.ImageSize(), (TPoint{0, 0}));
  }
}

TEST(ImageHeader, APlannedOutputBeyondTheLimitsFails) {
  TScratchFolder folder;
  const std::string source = folder.File("small.png");
  WriteImageFile<TPortableNetworkGraphic>(source, Picture(700, 1, TPixelLayout::Rgb8));
  TImageTool tool;
  tool.Options.ResizeFit = ifStretch;
  // 10000 percent is a factor of 100, so 700 x 1 becomes 70000 x 100. That is only 7000000 pixels,
  // so the side limit alone is what refuses it.
  tool.Options.TargetWidth = tool.Options.TargetHeight = 10000;
  tool.Options.PercentageSize = true;
  tool.LoadHeaderFromFile(source);
  EXPECT_EQ(MessageOf([&] { tool.PlanResize(); }),
            "Output image size 70000x100 exceeds the supported limit (65535 pixels per side, 268435456 pixels in all)");
  EXPECT_EQ(tool.Counter, 1);
}

TEST(ImageHeader, TellsWhatTheDecodeCosts) {
  TScratchFolder folder;
  // A 16383 x 16383 screen with a 2 x 3 frame: a few dozen bytes that decode to a gigabyte.
  const std::string bomb = folder.File("bomb.gif");
  testing::TGifFileBuilder gif;
  gif.Header(16383, 16383, {{0, 0, 0}, {255, 255, 255}}).Comment("made for a test").Control(1);
  // Six indices fill the 2 x 3 frame. GIF allows no code size below 2, even for a palette of two
  // colours.
  gif.Frame({.Left = 5, .Top = 5, .Width = 2, .Height = 3, .Indices = {0, 1, 0, 1, 0, 1}, .MinCodeSize = 2}).Trailer();
  testing::WriteText(bomb, std::string(gif.Result().begin(), gif.Result().end()));
  const TImageFileHeader gifHeader = ReadImageFileHeader(bomb);
  EXPECT_EQ(gifHeader.FormatTag, ImageFormatGif);
  EXPECT_EQ(gifHeader.Plan.Width, 16383);
  EXPECT_EQ(gifHeader.Plan.FrameWidth, 2);
  EXPECT_EQ(gifHeader.Plan.FrameHeight, 3);
  EXPECT_EQ(gifHeader.Plan.BitsPerSample, 1);
  // The cost follows the screen, not the frame: 16383 x 16383 x 4 is 1073610756 bytes, where the
  // frame alone would take 24.
  EXPECT_EQ(gifHeader.Plan.DecodedBytes(), uint64_t{16383} * 16383 * 4);

  // 16-bit grey with alpha, written by the independent encoder.
  const std::string deep = folder.File("deep.png");
  // Mode I;16 is one 16-bit channel, which is why one sample per pixel is expected below. The test
  // needs Python with Pillow at this path and stops here without it.
  ASSERT_EQ(std::system(("/usr/bin/python3 -c \"from PIL import Image; Image.new('I;16', (300, 200), 1000).save('" +
                         deep + "')\"")
                            .c_str()),
            0);
  const TDecodePlan png = ReadImageFileHeader(deep).Plan;
  EXPECT_EQ(png.Width, 300);
  EXPECT_EQ(png.Height, 200);
  EXPECT_EQ(png.BitsPerSample, 16);
  EXPECT_EQ(png.SamplesPerPixel, 1);
  EXPECT_EQ(png.Layout, TPixelLayout::Rgb8);
  // The cost counts the decoded layout, 3 bytes a pixel or 180000 in all, not the 2 bytes a pixel
  // that are stored.
  EXPECT_EQ(png.DecodedBytes(), 300u * 200 * 3);
  EXPECT_FALSE(png.Interlaced);

  // Deep HEIF and AVIF pictures are decoded to 8 bits; the header tells what is stored.
  const struct {
    const char* File;
    int Bits;
    TPixelLayout Layout;
  } deepFiles[] = {{"/heif/10-bit.heic", 10, TPixelLayout::Rgb8},
                   {"/avif/12-bit.avif", 12, TPixelLayout::Rgb8},
                   {"/avif/alpha.avif", 8, TPixelLayout::Rgba8}};
  for (const auto& d : deepFiles) {
    SCOPED_TRACE(d.File);
    const TDecodePlan header = ReadImageFileHeader(std::string(VANTREL_FIXTURES_DIR) + d.File).Plan;
    EXPECT_EQ(header.Width, 24);
    EXPECT_EQ(header.Height, 16);
    EXPECT_EQ(header.BitsPerSample, d.Bits);
    EXPECT_EQ(header.Layout, d.Layout);
  }
}

TEST(ImageHeader, TellsWhetherTheRowsComeInOrder) {
  const std::string suites = std::string(VANTREL_FIXTURES_DIR) + "/../suites";
  const std::string fixtures = VANTREL_FIXTURES_DIR;
  struct Case {
    std::string File;
    bool Interlaced;
  };
  // Each format comes as a pair, so a reader that gives a constant answer fails one of the two. A
  // progressive JPEG counts as interlaced because its scans refine the whole picture step by step.
  // The first entry names its type because the loop cannot deduce it from bare braces.
  for (const Case& c : {Case{suites + "/png/pngsuite/basi2c08.png", true},
                        {suites + "/png/pngsuite/basn2c08.png", false},
                        {fixtures + "/jpeg/progressive.jpg", true},
                        {fixtures + "/jpeg/baseline.jpg", false},
                        {suites + "/gif/gif-peterdn/animated_loop_interlaced.gif", true},
                        {suites + "/gif/gif-peterdn/animated_loop.gif", false}}) {
    SCOPED_TRACE(c.File);
    EXPECT_EQ(ReadImageFileHeader(c.File).Plan.Interlaced, c.Interlaced);
  }
}

}  // namespace
}  // namespace vantrel
