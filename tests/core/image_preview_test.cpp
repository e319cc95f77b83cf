// The preview of a file against what a run then writes for it, and the list's thumbnails.
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "codecs/JpegImage.h"
#include "codecs/PortableNetworkGraphic.h"
#include "core/FileSource.h"
#include "core/ImageFit.h"
#include "core/ImageFormats.h"
#include "core/ImagePreview.h"
#include "core/ProcessingRun.h"
#include "core/Thumbnail.h"
#include "core/core_test_support.h"
#include "platform/CallQueue.h"

namespace vantrel {
namespace {

using testing::FileBytes;
using testing::MakeImage;
using testing::TScratchFolder;

// An EXIF block of one entry: orientation 6, the picture stored a quarter turn anticlockwise.
const std::vector<uint8_t> TurnedExif = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3,
                                         0,   1,   0,  0, 0, 6, 0, 0, 0, 0, 0,    0,    0};

// Red grows from left to right and green from top to bottom, so a pixel's colour tells where it
// came from; the thumbnail test below relies on the top row having green 0. At width 120 the last
// column gets 119 * 255 / 120 = 252. Rgba8 images get an alpha of 40 to 239, so no pixel is fully
// opaque.
TRasterImage Gradient(int width, int height, TPixelLayout layout) {
  return MakeImage(width, height, layout, [&](int x, int y) {
    return std::array<uint8_t, 4>{uint8_t(x * 255 / width), uint8_t(y * 255 / height), 90,
                                  uint8_t(layout == TPixelLayout::Rgba8 ? 40 + x % 200 : 255)};
  });
}

// Detail no encoder can drop cheaply.
TRasterImage Noise(int width, int height) {
  // The fixed seed makes the same picture on each run. The state carries over from one pixel to
  // the next, and its unsigned overflow is a defined wrap. The colours come from the top bytes
  // because the low bits of such a generator repeat quickly.
  uint32_t state = 12345;
  return MakeImage(width, height, TPixelLayout::Rgb8, [&](int, int) {
    state = state * 1664525u + 1013904223u;
    return std::array<uint8_t, 4>{uint8_t(state >> 24), uint8_t(state >> 16), uint8_t(state >> 8), 255};
  });
}

// T chooses the codec the file is written with, whatever the path's extension says. The path is
// returned so that a call can stand directly in a table of cases or a list of files.
template <typename T>
std::string WriteSource(const std::string& path, TRasterImage image, bool turned = false) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  T graphic;
  graphic.SetImage(std::move(image));
  // The metadata has to be in place before SaveToStream, which writes it along with the pixels.
  // The pixels themselves are not turned; only the orientation entry says they should be.
  if (turned) graphic.EmbeddedMetadata.Exif = TurnedExif;
  TFileStream stream = TFileStream::Create(path);
  graphic.SaveToStream(stream);
  stream.Close();
  return path;
}

// Answers each question so that the run goes on: existing targets are overwritten and a failed
// file does not stop the files after it. The reports are kept in the order they arrive.
class TAnsweringFrontEnd : public TRunFrontEnd {
 public:
  TOverwriteReply AskOverwrite(const TFileReport&) override { return TOverwriteReply::Yes; }
  TErrorReply AskContinueAfterError(const TFileReport&) override { return TErrorReply::Continue; }
  void FileReported(const TFileReport& report) override { Reports.push_back(report); }
  void RunFinished(const TRunEnd&) override {}
  std::vector<TFileReport> Reports;
};

// The queue is the main thread's dispatcher only between SetUp and TearDown; it is taken out
// before the fixture and its Queue member are destroyed, so no dangling pointer stays behind for
// later tests.
class ImagePreviewTest : public ::testing::Test {
 protected:
  void SetUp() override { SetMainThreadDispatcher(&Queue); }
  void TearDown() override { SetMainThreadDispatcher(nullptr); }

  // The files run one after the other, as the window runs its list.
  std::vector<TFileReport> Run(const std::vector<std::string>& files, const TImageOptions& options) {
    // The front end and the list are declared before the run and so are destroyed after it.
    TAnsweringFrontEnd frontEnd;
    TFileList list(files);
    TRunOptions setup;
    // With a single job the reports come in list order, which lets a test look up a report by the
    // file's place in the list.
    setup.Jobs = 1;
    setup.Options = options;
    TProcessingRun run(frontEnd, list, setup);
    EXPECT_TRUE(run.Start());
    // Reports may be read only once the workers are done; before that the list could be
    // incomplete.
    run.WaitForWorkers();
    return frontEnd.Reports;
  }

  TCallQueue Queue;
  TScratchFolder Dir;
};

// Each case is previewed first and then really run with the same options, and the two results are
// compared down to the bytes of the output file.
TEST_F(ImagePreviewTest, GivesTheNameSizeAndBytesThatARunWrites) {
  // Source is a function, not a path, because each case writes its file only when the loop has a
  // folder for it. Options changes just the settings that differ from the defaults.
  struct TCase {
    const char* Name;
    std::function<std::string(const std::string& folder)> Source;
    std::function<void(TImageOptions&)> Options;
  };
  const TCase cases[] = {
      {"png inside, as its own format",
       [](const std::string& f) { return WriteSource<TPortableNetworkGraphic>(f + "/a.png", Gradient(120, 90, TPixelLayout::Rgb8)); },
       [](TImageOptions& o) { o.TargetWidth = o.TargetHeight = 50; }},
      {"turned jpeg into a padded jpeg",
       [](const std::string& f) { return WriteSource<TJpegImage>(f + "/b.jpg", Gradient(120, 90, TPixelLayout::Rgb8), true); },
       [](TImageOptions& o) {
         // Stored as 120x90, the picture would have the same 4:3 shape as the 40x30 box and need
         // no padding. Upright it is 90x120, so bars in the background colour are left at the
         // sides.
         o.TargetWidth = 40;
         o.TargetHeight = 30;
         o.ResizeFit = ifInsidePad;
         o.BackgroundColor = 0x00336699;
         o.JpegQuality = 6;
       }},
      {"turned jpeg left as stored",
       [](const std::string& f) { return WriteSource<TJpegImage>(f + "/c.jpg", Gradient(120, 90, TPixelLayout::Rgb8), true); },
       [](TImageOptions& o) {
         o.AutoOrient = false;
         o.TargetWidth = o.TargetHeight = 60;
       }},
      {"alpha png cropped into webp",
       [](const std::string& f) { return WriteSource<TPortableNetworkGraphic>(f + "/d.png", Gradient(64, 48, TPixelLayout::Rgba8)); },
       [](TImageOptions& o) {
         // To cover 30x30, the 64x48 picture is scaled by 30/48 to 40x30, and the width beyond 30
         // is cropped.
         o.TargetWidth = o.TargetHeight = 30;
         o.ResizeFit = ifOutsideCrop;
         o.OutputFormat = ImageFormatWebP;
       }},
      {"stretched into gif, in percent",
       [](const std::string& f) { return WriteSource<TPortableNetworkGraphic>(f + "/e.png", Gradient(80, 40, TPixelLayout::Rgb8)); },
       [](TImageOptions& o) {
         // The percentages apply to each side by itself: 25% of 80 and 50% of 40 both give 20
         // pixels. The file name still carries the numbers as entered, 25x50.
         o.PercentageSize = true;
         o.TargetWidth = 25;
         o.TargetHeight = 50;
         o.ResizeFit = ifStretch;
         o.OutputFormat = ImageFormatGif;
       }},
      {"png held under a maximum file size",
       [](const std::string& f) { return WriteSource<TPortableNetworkGraphic>(f + "/m.png", Noise(200, 150)); },
       [](TImageOptions& o) {
         // The 200x150 picture fits this box as 160x120, which is 57,600 bytes of raw RGB that PNG
         // can hardly compress.
         o.TargetWidth = o.TargetHeight = 160;
         o.OutputFormat = ImageFormatPng;
         o.MaxFileSize = 20000;  // noise of this size needs about three times that: made smaller
       }},
      {"unchanged size writes the source back",
       [](const std::string& f) { return WriteSource<TPortableNetworkGraphic>(f + "/f.png", Gradient(40, 30, TPixelLayout::Rgb8)); },
       [](TImageOptions& o) {
         o.TargetWidth = 40;
         o.TargetHeight = 30;
         o.NoUpscale = true;
       }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The case's name becomes its folder, so sources and outputs of different cases never meet.
    const std::string source = c.Source(Dir.File(c.Name));
    TImageOptions options;
    options.TargetPattern = "out/%FILE%_%TWIDTH%x%THEIGHT%";
    c.Options(options);
    // Made before the run, while the output file does not exist yet, so the preview cannot have
    // taken its bytes from there.
    const TImagePreview preview = MakeImagePreview(source, options);
    ASSERT_FALSE(preview.Failed()) << preview.ErrorMessage;
    const std::vector<TFileReport> reports = Run({source}, options);
    // An assertion, not an expectation, since reports[0] is read next.
    ASSERT_EQ(reports.size(), 1u);
    const TFileReport& report = reports[0];
    ASSERT_EQ(report.Result, iprProcessed) << report.ErrorMessage;
    EXPECT_EQ(preview.TargetFileName, report.TargetFileName);
    EXPECT_EQ(preview.OutputBytes, FileBytes(report.TargetFileName));
    EXPECT_EQ(preview.TargetSize, report.TargetSize);
    EXPECT_EQ(preview.SourceSize, report.SourceSize);
    EXPECT_EQ(preview.SourceBytes, report.SourceBytes);
    // The extra parentheses are needed: the preprocessor would otherwise take the comma inside the
    // braces as a separator between macro arguments.
    EXPECT_EQ((TPoint{preview.Output.Width(), preview.Output.Height()}), report.TargetSize);
    EXPECT_EQ((TPoint{preview.Source.Width(), preview.Source.Height()}), report.SourceSize);
    // The Details view's plan from the header agrees with the run, unless the maximum file
    // size made the output smaller than planned.
    if (options.MaxFileSize == 0) { EXPECT_EQ(PlannedOutputSize(report.SourceSize, options), report.TargetSize); }
    // Staying under the limit is not enough, as a picture that fitted anyway would pass too. The
    // width must also be below the planned one, which proves that the limit forced a smaller
    // output.
    if (options.MaxFileSize > 0) {
      EXPECT_LE(preview.OutputBytes.size(), size_t(options.MaxFileSize));
      EXPECT_LT(preview.TargetSize.X, PlannedOutputSize(report.SourceSize, options).X);
    }
  }
}

TEST_F(ImagePreviewTest, CountsTheFileAsItsPlaceInTheListAndFailsAsTheRunFails) {
  std::vector<std::string> files;
  for (const char* name : {"0.png", "1.png", "2.png"})
    files.push_back(WriteSource<TPortableNetworkGraphic>(Dir.File(std::string("in/") + name),
                                                         Gradient(20, 10, TPixelLayout::Rgb8)));
  // This file has a picture's extension but plain text inside, so it is accepted into the list and
  // fails only when it is processed.
  files.push_back(Dir.File("in/notes.png"));
  testing::WriteText(files.back(), "not a picture");
  TImageOptions options;
  options.TargetWidth = options.TargetHeight = 8;
  options.TargetPattern = "out/%COUNTER%-%FILE%";
  const std::vector<TFileReport> reports = Run(files, options);
  ASSERT_EQ(reports.size(), 4u);
  // A preview handles one file alone and cannot know its number in the list, so the caller passes
  // the place, counted from 0. The next check shows that a wrong place gives another name through
  // %COUNTER%.
  EXPECT_EQ(MakeImagePreview(files[2], options, 2).TargetFileName, reports[2].TargetFileName);
  EXPECT_NE(MakeImagePreview(files[2], options, 0).TargetFileName, reports[2].TargetFileName);
  const TImagePreview failed = MakeImagePreview(files[3], options, 3);
  ASSERT_EQ(reports[3].Result, iprFailed);
  EXPECT_EQ(failed.ErrorMessage, reports[3].ErrorMessage);
  EXPECT_TRUE(failed.OutputBytes.empty());
  // A source size of 0x0 is planned as 0x0 and is not blown up to the 8x8 target.
  EXPECT_EQ(PlannedOutputSize(TPoint{0, 0}, options), (TPoint{0, 0}));
}

TEST(Thumbnail, UprightInsideItsSquareNeverEnlarged) {
  TScratchFolder dir;
  struct TCase {
    std::string Path;
    TPoint Stored;
    bool Turned;
    TPoint Picture;
  };
  // StoredSize is the size before turning, Picture the size after it. The second file is 120x90 as
  // stored, 90x120 upright, and so 48x64 inside the 64-pixel square; the third already fits and
  // keeps its size.
  const TCase cases[] = {
      {WriteSource<TPortableNetworkGraphic>(dir.File("wide.png"), Gradient(200, 100, TPixelLayout::Rgba8)), {200, 100}, false, {64, 32}},
      {WriteSource<TJpegImage>(dir.File("turned.jpg"), Gradient(120, 90, TPixelLayout::Rgb8), true), {120, 90}, true, {48, 64}},
      {WriteSource<TPortableNetworkGraphic>(dir.File("small.png"), Gradient(40, 30, TPixelLayout::Rgb8)), {40, 30}, false, {40, 30}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Path);
    const TThumbnail thumbnail = MakeThumbnail(c.Path);
    ASSERT_EQ(thumbnail.ErrorMessage, "");
    EXPECT_EQ(thumbnail.StoredSize, c.Stored);
    EXPECT_EQ(thumbnail.Turned, c.Turned);
    EXPECT_EQ((TPoint{thumbnail.Pixels.Width(), thumbnail.Pixels.Height()}), c.Picture);
    EXPECT_EQ(thumbnail.FileBytes, static_cast<int64_t>(std::filesystem::file_size(c.Path)));
    // The header read alone must report the same facts as the full thumbnail.
    const TThumbnailHeader header = ReadThumbnailHeader(c.Path);
    EXPECT_EQ(header.StoredSize, c.Stored);
    EXPECT_EQ(header.Turned, c.Turned);
    EXPECT_EQ(header.FileBytes, thumbnail.FileBytes);
  }
  // Turned upright: the top row of the stored picture (green 0) is the right column now.
  const TThumbnail turned = MakeThumbnail(cases[1].Path);
  // Pixels are three bytes here, so + 1 picks green. The stored bottom row, with green 89 * 255 /
  // 90 = 252, has become the left column. The limits of 40 and 200 leave room for JPEG loss and
  // scaling.
  const int right = turned.Pixels.Width() - 1;
  EXPECT_LT(turned.Pixels.Row(turned.Pixels.Height() / 2)[right * 3 + 1], 40);
  EXPECT_GT(turned.Pixels.Row(turned.Pixels.Height() / 2)[1], 200);
}

// One flat colour survives scaling and JPEG compression almost unchanged, so it can be recognised
// afterwards.
TRasterImage Solid(int width, int height, std::array<uint8_t, 4> colour) {
  return MakeImage(width, height, TPixelLayout::Rgb8, [&](int, int) { return colour; });
}

// An EXIF block with the orientation and a JPEG thumbnail of the picture.
std::vector<uint8_t> ExifWithThumbnail(TRasterImage thumbnail, int orientation) {
  TJpegImage jpeg;
  jpeg.SetImage(std::move(thumbnail));
  TMemoryStream stream;
  jpeg.SaveToStream(stream);
  Exiv2::ExifData exif;
  // The cast matters: Exiv2 picks the entry's type from the value's C++ type, and EXIF stores the
  // orientation as an unsigned short.
  exif["Exif.Image.Orientation"] = static_cast<uint16_t>(orientation);
  Exiv2::ExifThumb(exif).setJpegThumbnail(stream.Bytes().data(), static_cast<long>(stream.Bytes().size()));
  Exiv2::Blob blob;
  Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
  return std::vector<uint8_t>(blob.begin(), blob.end());
}

// The camera's thumbnail stands in for the picture where it shows all of it: here it is red and
// the picture blue, so the colour tells which was used.
TEST(Thumbnail, TheCamerasOwnIsTakenUnlessStaleOrTooSmall) {
  TScratchFolder dir;
  struct TCase {
    const char* Name;
    TPoint Embedded;
    int Orientation;
    bool Draft;
    bool FromCamera;
    TPoint Picture;
  };
  // The main picture is 400x300, so 160x120 matches its shape while 120x120 does not. 40x30 has
  // the right shape but would have to be enlarged to reach 64x48. The expected size does not
  // depend on which picture was used, which leaves the colour as the only evidence.
  const TCase cases[] = {
      {"same shape", {160, 120}, 1, true, true, {64, 48}},
      {"same shape, turned", {160, 120}, 6, true, true, {48, 64}},
      {"another shape: stale", {120, 120}, 1, true, false, {64, 48}},
      {"smaller than the result", {40, 30}, 1, true, false, {64, 48}},
      {"whole decode asked for", {160, 120}, 1, false, false, {64, 48}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string path = dir.File(std::string(c.Name) + ".jpg");
    TJpegImage jpeg;
    jpeg.SetImage(Solid(400, 300, {20, 40, 220, 255}));
    jpeg.EmbeddedMetadata.Exif = ExifWithThumbnail(Solid(c.Embedded.X, c.Embedded.Y, {230, 20, 20, 255}), c.Orientation);
    TFileStream stream = TFileStream::Create(path);
    jpeg.SaveToStream(stream);
    stream.Close();
    const TThumbnail thumbnail = MakeThumbnail(path, ThumbnailSide, c.Draft);
    ASSERT_EQ(thumbnail.ErrorMessage, "");
    ASSERT_EQ((TPoint{thumbnail.Pixels.Width(), thumbnail.Pixels.Height()}), c.Picture);
    const uint8_t* middle = thumbnail.Pixels.Row(thumbnail.Pixels.Height() / 2) + thumbnail.Pixels.Width() / 2 * 3;
    // Both comparisons are needed: a colour that is neither red nor blue, such as black, makes
    // both conditions false and so fails one of them, whichever source is expected.
    EXPECT_EQ(middle[0] > 150 && middle[2] < 80, c.FromCamera) << int(middle[0]) << " " << int(middle[2]);
    EXPECT_EQ(middle[2] > 150 && middle[0] < 80, !c.FromCamera) << int(middle[0]) << " " << int(middle[2]);
  }
}

TEST(Thumbnail, AFileThatIsNoPictureHasNoneAndSaysWhy) {
  TScratchFolder dir;
  const std::string text = dir.File("notes.png");
  testing::WriteText(text, "not a picture");
  // The cast cuts the thumbnail down to its header part, as the elements of the braced list must
  // share one type. Unreadable content and a missing file both come back as a message, not as an
  // exception.
  for (const TThumbnailHeader& header :
       {static_cast<TThumbnailHeader>(MakeThumbnail(text)), ReadThumbnailHeader(text),
        ReadThumbnailHeader(dir.File("missing.png"))})
    EXPECT_NE(header.ErrorMessage, "");
  EXPECT_TRUE(MakeThumbnail(text).Pixels.Empty());
}

}  // namespace
}  // namespace vantrel
