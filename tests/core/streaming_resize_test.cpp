// Resizing with the rows streamed from the decoder gives what decoding the whole picture
// first gives: the same pixels, the same errors, the same counter, over the conformance
// suites and photo-like pictures, for every fit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "codecs/JpegImage.h"
#include "codecs/PortableNetworkGraphic.h"
#include "codecs/TiffImage.h"
#include "core/ImageFit.h"
#include "core/ImageTool.h"
#include "core/core_test_support.h"
#include "support/IndependentDecoder.h"

using namespace vantrel;
using namespace vantrel::testing;

namespace {

struct TTarget {
  int32_t Width;
  int32_t Height;
  TColor Background;
};

// Targets for a source of width x height: shrinking both sides, one side while the other
// grows, to a single pixel, barely; with and without a background.
std::vector<TTarget> TargetsFor(int width, int height) {
  const auto part = [](int side, int divisor) { return std::max(1, side / divisor); };
  return {{part(width, 2), part(height, 2), clNone},
          {part(width, 2), part(height, 3), 0x00FFFFFF},
          {part(width, 5), height + 9, clNone},
          {1, 1, 0x00336699},
          {std::max(1, width - 1), std::max(1, height - 1), 0x00FFFFFF}};
}

struct TOutcome {
  std::string Error;
  int32_t Counter = 0;
  int Width = 0;
  int Height = 0;
  TPixelLayout Layout = TPixelLayout::Rgb8;
  std::vector<uint8_t> Pixels;
  bool LoadedBytes = false;
  bool Streamed = false;
  TImageMetadata Metadata;  // what goes to the output
  std::vector<std::string> Notes;
};

void Configure(TImageTool& tool, int32_t fit, const TTarget& target, bool autoOrient = true) {
  tool.Options.AutoOrient = autoOrient;
  tool.Options.ResizeFit = static_cast<TImageFit>(fit);
  tool.Options.TargetWidth = target.Width;
  tool.Options.TargetHeight = target.Height;
  tool.Options.BackgroundColor = target.Background;
}

// What the tool's resize made: its pixels, metadata and notes.
void RecordImage(const TImageTool& tool, TOutcome& outcome) {
  const TRasterImage& image = tool.Image->Image();
  outcome.Width = image.Width();
  outcome.Height = image.Height();
  outcome.Layout = image.Layout();
  outcome.Pixels.assign(image.Data(), image.Data() + image.ByteSize());
  outcome.LoadedBytes = tool.Image->HasLoadedBytes();
  outcome.Metadata = tool.Image->EmbeddedMetadata;
  outcome.Notes = tool.MetadataNotes;
}

// The tool resizing the file by itself: decoded whole at load (LoadFromFile), or opened and
// streamed where the plan streams.
TOutcome Resize(TImageTool& tool, const std::string& path, bool streaming) {
  TOutcome outcome;
  try {
    if (streaming) {
      tool.OpenFromFile(path);
      try {
        outcome.Streamed = tool.ResizePlan().StreamsRows;
      } catch (const std::exception&) {
      }
    } else {
      tool.StreamRows = false;
      tool.LoadFromFile(path);
    }
    tool.ResizeImage();
    RecordImage(tool, outcome);
  } catch (const std::exception& error) {
    outcome.Error = error.what();
  }
  outcome.Counter = tool.Counter;
  return outcome;
}

TOutcome Resize(const std::string& path, int32_t fit, const TTarget& target, bool streaming, bool autoOrient = true) {
  TImageTool tool;
  Configure(tool, fit, target, autoOrient);
  return Resize(tool, path, streaming);
}

// Compares both paths over every fit and target; gives how many cases streamed.
int ExpectSameOutcomes(const std::string& path, bool autoOrient = true) {
  // The size from the header; a file that does not open gets a few fixed targets.
  int width = 64, height = 48;
  try {
    TImageTool probe;
    probe.OpenFromFile(path);
    width = probe.Image->Width();
    height = probe.Image->Height();
  } catch (const std::exception&) {
  }
  int streamed = 0;
  for (int32_t fit = ImageFitFirst; fit <= ImageFitLast; ++fit)
    for (const TTarget& target : TargetsFor(width, height)) {
      SCOPED_TRACE(path + " fit " + std::to_string(fit) + " to " + std::to_string(target.Width) + "x" +
                   std::to_string(target.Height) + " background " + std::to_string(target.Background));
      const TOutcome whole = Resize(path, fit, target, false, autoOrient);
      const TOutcome rows = Resize(path, fit, target, true, autoOrient);
      EXPECT_EQ(rows.Error, whole.Error);
      EXPECT_EQ(rows.Counter, whole.Counter);
      EXPECT_EQ(rows.Width, whole.Width);
      EXPECT_EQ(rows.Height, whole.Height);
      EXPECT_EQ(rows.Layout, whole.Layout);
      EXPECT_EQ(rows.LoadedBytes, whole.LoadedBytes);
      EXPECT_TRUE(rows.Pixels == whole.Pixels) << "pixels differ";
      EXPECT_EQ(rows.Metadata.Orientation, whole.Metadata.Orientation);
      EXPECT_TRUE(rows.Metadata.Exif == whole.Metadata.Exif && rows.Metadata.Xmp == whole.Metadata.Xmp &&
                  rows.Metadata.IccProfile == whole.Metadata.IccProfile && rows.Metadata.Iptc == whole.Metadata.Iptc &&
                  rows.Metadata.Resolution == whole.Metadata.Resolution)
          << "metadata differs";
      EXPECT_EQ(rows.Notes, whole.Notes);
      streamed += rows.Streamed;
      if (::testing::Test::HasFailure()) return streamed;  // one broken case tells enough
    }
  return streamed;
}

std::string SuitesDir() {
  return std::string(VANTREL_FIXTURES_DIR) + "/../suites";
}

std::vector<std::string> SuiteFiles(const std::string& folder, std::initializer_list<const char*> extensions) {
  std::vector<std::string> files;
  if (!std::filesystem::is_directory(folder)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
    for (const char* extension : extensions)
      if (entry.is_regular_file() && entry.path().extension() == extension) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// A photo-like picture: smooth gradients, hard edges, grain; with alpha that varies.
TRasterImage PhotoLike(int width, int height, TPixelLayout layout, unsigned seed) {
  std::mt19937 random(seed);
  std::normal_distribution<double> grain(0, 6);
  return MakeImage(width, height, layout, [&](int x, int y) -> std::array<uint8_t, 4> {
    const auto clamp = [](double v) { return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0)); };
    const bool disc = std::hypot(x - width * 0.4, y - height * 0.55) < height * 0.3;
    const double base = disc ? 200 : 255.0 * x / width;
    return {clamp(base + grain(random)), clamp(255.0 * y / height + grain(random)),
            clamp((disc ? 40 : 128) + 60 * std::sin(x * 0.05) + grain(random)),
            static_cast<uint8_t>((x * 7 + y * 3) % 256)};
  });
}

}  // namespace

TEST(StreamingResize, SuitesGiveTheWholePictureResult) {
  std::map<std::string, int> streamedPerFormat;
  for (const std::string& path : SuiteFiles(SuitesDir() + "/png", {".png"}))
    streamedPerFormat["png"] += ExpectSameOutcomes(path);
  for (const std::string& path : SuiteFiles(SuitesDir() + "/jpeg", {".jpg"}))
    streamedPerFormat["jpeg"] += ExpectSameOutcomes(path);
  for (const std::string& path : SuiteFiles(SuitesDir() + "/bmp", {".bmp"}))
    streamedPerFormat["bmp"] += ExpectSameOutcomes(path);
  for (const std::string& path : SuiteFiles(SuitesDir() + "/gif", {".gif"}))
    streamedPerFormat["gif"] += ExpectSameOutcomes(path);
  for (const std::string& path : SuiteFiles(SuitesDir() + "/tiff", {".tif", ".tiff"}))
    streamedPerFormat["tiff"] += ExpectSameOutcomes(path);
  // Each format really went through the row path, not only the whole-picture one.
  EXPECT_GT(streamedPerFormat["bmp"], 100);
  EXPECT_GT(streamedPerFormat["gif"], 50);
  EXPECT_GT(streamedPerFormat["png"], 100);
  EXPECT_GT(streamedPerFormat["jpeg"], 10);
  EXPECT_GT(streamedPerFormat["tiff"], 300);
}

TEST(StreamingResize, PhotoLikePicturesGiveTheWholePictureResult) {
  TScratchFolder folder;
  const std::string png = folder.File("photo.png"), alpha = folder.File("alpha.png");
  const std::string jpeg = folder.File("photo.jpg"), progressive = folder.File("progressive.jpg");
  WriteImageFile<TPortableNetworkGraphic>(png, PhotoLike(320, 240, TPixelLayout::Rgb8, 1));
  WriteImageFile<TPortableNetworkGraphic>(alpha, PhotoLike(151, 203, TPixelLayout::Rgba8, 2));
  WriteImageFile<TJpegImage>(jpeg, PhotoLike(320, 240, TPixelLayout::Rgb8, 3));
  {
    TJpegImage graphic;
    graphic.SetImage(PhotoLike(200, 256, TPixelLayout::Rgb8, 4));
    graphic.ProgressiveEncoding = true;
    TFileStream stream = TFileStream::Create(progressive);
    graphic.SaveToStream(stream);
  }
  for (const std::string& path : {png, alpha, jpeg, progressive}) EXPECT_GT(ExpectSameOutcomes(path), 20) << path;
}

// A picture the load turns upright is decoded whole; without turning it streams. Either
// way the output is the whole-picture one, metadata included.
TEST(StreamingResize, TurnedPicturesGiveTheWholePictureResult) {
  TScratchFolder folder;
  const std::string jpeg = folder.File("turned.jpg"), png = folder.File("turned.png");
  for (const std::string& path : {jpeg, png}) {
    std::unique_ptr<TGraphic> graphic;
    if (path == jpeg)
      graphic = std::make_unique<TJpegImage>();
    else
      graphic = std::make_unique<TPortableNetworkGraphic>();
    graphic->SetImage(PhotoLike(120, 90, TPixelLayout::Rgb8, 8));
    // An EXIF block of one entry: orientation 6, the picture turned a quarter clockwise.
    graphic->EmbeddedMetadata.Exif = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3,
                                      0,   1,   0,  0, 0, 6, 0, 0, 0, 0, 0,    0,    0};
    graphic->EmbeddedMetadata.Resolution = TResolution{300, 300, TResolutionUnit::Inch};
    TFileStream stream = TFileStream::Create(path);
    graphic->SaveToStream(stream);
    stream.Close();
    TImageTool probe;
    probe.OpenFromFile(path);
    EXPECT_EQ(probe.Image->Width(), 90) << path;  // turned on load
    EXPECT_FALSE(probe.Image->HasPendingRows()) << path;
    EXPECT_EQ(ExpectSameOutcomes(path), 0) << path;
    EXPECT_GT(ExpectSameOutcomes(path, false), 20) << path;
  }
}

TEST(StreamingResize, DamageFoundWhileStreamingFailsAsItFailsTheLoad) {
  TScratchFolder folder;
  const std::string png = folder.File("photo.png"), jpeg = folder.File("photo.jpg");
  WriteImageFile<TPortableNetworkGraphic>(png, PhotoLike(320, 240, TPixelLayout::Rgb8, 5));
  WriteImageFile<TJpegImage>(jpeg, PhotoLike(320, 240, TPixelLayout::Rgb8, 6));
  for (const std::string& path : {png, jpeg}) {
    const std::vector<uint8_t> bytes = FileBytes(path);
    struct TDamage {
      const char* Name;
      std::vector<uint8_t> Bytes;
    };
    std::vector<TDamage> damages;
    // Cut in the middle of the pixel data; a byte of the data changed; the end's checksum broken.
    damages.push_back({"cut", std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() * 3 / 5)});
    damages.push_back({"flipped", bytes});
    damages.back().Bytes[bytes.size() / 2] ^= 0x5A;
    damages.push_back({"tail", bytes});
    damages.back().Bytes[bytes.size() - 2] ^= 0xFF;
    for (const TDamage& damage : damages) {
      const std::string damaged =
          folder.File(std::string(damage.Name) + std::filesystem::path(path).extension().string());
      TFileStream stream = TFileStream::Create(damaged);
      stream.Write(damage.Bytes.data(), damage.Bytes.size());
      stream.Close();
      // A changed JPEG byte may only garble the picture; the other damages fail it.
      const bool fails = damage.Name != std::string("flipped") && (damage.Name != std::string("tail") || path == png);
      if (fails) {
        EXPECT_FALSE(Resize(damaged, ifInside, {100, 80, clNone}, false).Error.empty()) << damaged;
      }
      ExpectSameOutcomes(damaged);
    }
  }
  // The cut PNG fails, and not before its rows were streamed.
  const std::string cut = folder.File("cut.png");
  const TOutcome rows = Resize(cut, ifInside, {100, 80, clNone}, true);
  EXPECT_TRUE(rows.Streamed);
  EXPECT_FALSE(rows.Error.empty());
  EXPECT_EQ(rows.Counter, 0);
}

TEST(StreamingResize, OpenedFileIsDecodedWholeWhenNothingShrinks) {
  TScratchFolder folder;
  const std::string png = folder.File("small.png");
  WriteImageFile<TPortableNetworkGraphic>(png, PhotoLike(40, 30, TPixelLayout::Rgb8, 7));
  TImageTool tool;
  Configure(tool, ifStretch, {40, 30, clNone});
  tool.OpenFromFile(png);
  EXPECT_TRUE(tool.Image->HasPendingRows());
  EXPECT_EQ(tool.Image->Width(), 40);
  EXPECT_FALSE(tool.ResizePlan().StreamsRows);
  tool.ResizeImage();
  // Unchanged: the file's own bytes are written back, after the pixels were decoded.
  EXPECT_FALSE(tool.Image->HasPendingRows());
  EXPECT_TRUE(tool.Image->HasLoadedBytes());
  EXPECT_EQ(tool.Image->Image().Width(), 40);
}

// The estimate a worker asks the budget for: the decoded picture, unless the rows stream;
// a GIF's whole screen; a file without a readable header its bytes.
TEST(StreamingResize, MemoryEstimateFollowsWhatTheResizeHolds) {
  TScratchFolder folder;
  const std::string png = folder.File("large.png"), gif = folder.File("screen.gif"), junk = folder.File("junk.png");
  WriteImageFile<TPortableNetworkGraphic>(
      png, MakeImage(2000, 1500, TPixelLayout::Rgb8, [](int x, int y) -> std::array<uint8_t, 4> {
        return {static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0, 255};
      }));
  const int64_t picture = int64_t{2000} * 1500 * 3;
  TImageTool tool;
  Configure(tool, ifInside, {200, 150, clNone});
  EXPECT_LT(tool.EstimateMemory(png), picture / 4);
  tool.StreamRows = false;
  EXPECT_GE(tool.EstimateMemory(png), picture);
  tool.StreamRows = true;
  Configure(tool, ifStretch, {4000, 3000, clNone});  // enlarged: decoded whole, then the output
  EXPECT_GE(tool.EstimateMemory(png), picture + int64_t{4000} * 3000 * 3);

  const uint8_t screen[] = {'G', 'I', 'F', '8', '9', 'a', 0xA0, 0x0F, 0xA0, 0x0F, 0x80, 0, 0, 0,    0,    0, 255, 255,
                            255, ',', 0,   0,   0,   0,   1,    0,    1,    0,    0,    2, 2, 0x44, 0x01, 0, ';'};
  TFileStream stream = TFileStream::Create(gif);
  stream.Write(screen, sizeof screen);
  stream.Close();
  // Its screen is composed row by row when shrunk, and decoded whole when not.
  Configure(tool, ifInside, {200, 150, clNone});
  EXPECT_LT(tool.EstimateMemory(gif), int64_t{4000} * 4000);
  Configure(tool, ifStretch, {4000, 4000, clNone});
  EXPECT_GE(tool.EstimateMemory(gif), int64_t{4000} * 4000 * 4);

  WriteText(junk, "not a picture at all");
  EXPECT_EQ(tool.EstimateMemory(junk), 20);

  // A TIFF streams its rows only when they are stored top row first.
  const std::string plain = folder.File("plain.tif"), tiff = folder.File("large.tif");
  WriteImageFile<TTiffImage>(plain,
                             MakeImage(2000, 1500, TPixelLayout::Rgb8, [](int x, int y) -> std::array<uint8_t, 4> {
                               return {static_cast<uint8_t>(x / 256), static_cast<uint8_t>(y / 256), 0, 255};
                             }));
  ASSERT_TRUE(RunCommand("tiffcp -c zip " + ShellQuote(plain) + " " + ShellQuote(tiff)));
  const int64_t tiffPicture = int64_t{2000} * 1500 * 4;
  Configure(tool, ifInside, {200, 150, clNone});
  EXPECT_LT(tool.EstimateMemory(tiff), tiffPicture / 4);
  ASSERT_TRUE(RunCommand("tiffset -s 274 4 " + ShellQuote(tiff)));
  EXPECT_GE(tool.EstimateMemory(tiff), tiffPicture);
}

// TIFF strips and tiles in the forms libtiff's tools make of a file of ours: each of the
// three ways the reader takes (our own form, 16-bit associated alpha, libtiff's RGBA
// interface) streams; rows stored bottom first decode whole. Damage met in the middle of
// the rows fails as the whole decode fails.
TEST(StreamingResize, TiffStripsAndTilesGiveTheWholePictureResult) {
  TScratchFolder folder;
  const std::string rgb = folder.File("rgb.tif"), rgba = folder.File("rgba.tif");
  WriteImageFile<TTiffImage>(rgb, PhotoLike(97, 75, TPixelLayout::Rgb8, 9));
  WriteImageFile<TTiffImage>(rgba, PhotoLike(80, 61, TPixelLayout::Rgba8, 10));
  const std::string alpha16 = std::string(VANTREL_FIXTURES_DIR) + "/tiff/rgba16-associated-alpha-45x33.tif";
  const struct {
    const char* Name;
    std::string Source;
    const char* Options;
    bool Streams;
  } forms[] = {
      {"ours", rgb, nullptr, true},
      {"ours-alpha", rgba, nullptr, true},
      {"lzw-strips", rgb, "-c lzw -r 7", true},
      {"deflate-strips", rgba, "-c zip -r 3", true},
      {"tiles", rgb, "-c lzw -t -w 16 -l 16", true},
      {"tiles-alpha", rgba, "-t -w 32 -l 48", true},
      {"planar", rgba, "-p separate -r 5", true},
      {"alpha16-strips", alpha16, "-c zip -r 5", true},
      {"alpha16-tiles", alpha16, "-c zip -t -w 16 -l 16", true},
      {"bottom-first", rgb, "-r 7", false},
  };
  std::vector<std::string> paths;
  for (const auto& form : forms) {
    SCOPED_TRACE(form.Name);
    std::string path = form.Source;
    if (form.Options) {
      path = folder.File(std::string(form.Name) + ".tif");
      ASSERT_TRUE(
          RunCommand(std::string("tiffcp ") + form.Options + " " + ShellQuote(form.Source) + " " + ShellQuote(path)));
    }
    if (!form.Streams) {
      ASSERT_TRUE(RunCommand("tiffset -s 274 4 " + ShellQuote(path)));
    }
    TImageTool probe;
    probe.OpenFromFile(path);
    EXPECT_EQ(probe.Image->HasPendingRows(), form.Streams);
    const int streamed = ExpectSameOutcomes(path);
    if (form.Streams)
      EXPECT_GT(streamed, 20);
    else
      EXPECT_EQ(streamed, 0);
    EXPECT_EQ(ExpectSameOutcomes(path, false), form.Streams ? streamed : 0);
    paths.push_back(path);
  }

  // Bytes changed all over the pixel data of the compressed forms.
  int failedWhileStreaming = 0;
  for (const std::string& path : {paths[2], paths[3], paths[4], paths[8]}) {
    const std::vector<uint8_t> bytes = FileBytes(path);
    for (const size_t at : {bytes.size() / 5, bytes.size() / 3, bytes.size() / 2}) {
      std::vector<uint8_t> damaged = bytes;
      for (size_t i = at; i < at + 24 && i < damaged.size(); ++i) damaged[i] ^= 0xA5;
      const std::string damagedPath = folder.File("damaged.tif");
      TFileStream stream = TFileStream::Create(damagedPath);
      stream.Write(damaged.data(), damaged.size());
      stream.Close();
      SCOPED_TRACE(path + " damaged at " + std::to_string(at));
      ExpectSameOutcomes(damagedPath);
      const TOutcome rows = Resize(damagedPath, ifInside, {20, 15, clNone}, true);
      if (rows.Streamed && !rows.Error.empty()) {
        ++failedWhileStreaming;
        EXPECT_EQ(rows.Counter, 0);
      }
    }
  }
  EXPECT_GT(failedWhileStreaming, 0);
}

// Several outputs from one streamed decode (ResizeRowsFrom): each output's pixels, metadata,
// notes and counter are those of the same tool resizing the file by itself; a decoding error
// met in the rows fails them all with the error of a load of their own.
namespace {

std::vector<TImageOptions> SharedOutputs(int width, int height) {
  std::vector<TImageOptions> outputs;
  // Every fit, each its own part of the picture, a third of each side.
  for (int32_t fit = ImageFitFirst; fit <= ImageFitLast; ++fit) {
    TImageOptions options;
    options.ResizeFit = static_cast<TImageFit>(fit);
    options.TargetWidth = width / 3;
    options.TargetHeight = height / 4;
    outputs.push_back(options);
  }
  // A crop onto a background, filtered with Lanczos in linear light.
  outputs[ifOutsideCrop - ImageFitFirst].BackgroundColor = 0x00336699;
  outputs[ifOutsideCrop - ImageFitFirst].ResampleFilter = rfLanczos;
  outputs[ifOutsideCrop - ImageFitFirst].LinearLight = true;
  // A pad onto white, Mitchell without alpha weighting.
  outputs[ifInsidePad - ImageFitFirst].BackgroundColor = 0x00FFFFFF;
  outputs[ifInsidePad - ImageFitFirst].ResampleFilter = rfMitchell;
  outputs[ifInsidePad - ImageFitFirst].AlphaWeighted = false;
  // A percent size, and a shrink of one row's height to a single row.
  TImageOptions percent;
  percent.PercentageSize = true;
  percent.TargetWidth = 37;
  percent.TargetHeight = 21;
  percent.ResampleFilter = rfLinear;
  outputs.push_back(percent);
  TImageOptions line;
  line.ResizeFit = ifStretch;
  line.TargetWidth = width - 1;
  line.TargetHeight = 1;
  line.ResampleFilter = rfNearest;
  outputs.push_back(line);
  return outputs;
}

// The outcome of each tool after the shared decode, or the error it threw.
std::vector<TOutcome> ResizeTogether(const std::string& path, const std::vector<TImageOptions>& outputs,
                                     std::string& sharedError) {
  TImageTool shared(outputs.front());
  std::vector<std::unique_ptr<TImageTool>> tools;
  std::vector<TImageTool*> toolPointers;
  for (const TImageOptions& options : outputs) {
    tools.push_back(std::make_unique<TImageTool>(options));
    toolPointers.push_back(tools.back().get());
  }
  std::vector<TOutcome> outcomes(outputs.size());
  try {
    shared.OpenFromFile(path);
    for (const TImageTool* tool : toolPointers) EXPECT_TRUE(tool->StreamsFrom(shared));
    TImageTool::ResizeRowsFrom(shared, toolPointers);
  } catch (const std::exception& error) {
    sharedError = error.what();
    // As the worker does: the file did not load, and no output is made.
    for (TOutcome& outcome : outcomes) outcome.Error = sharedError;
    return outcomes;
  }
  for (size_t i = 0; i < tools.size(); ++i) {
    TImageTool& tool = *tools[i];
    TOutcome& outcome = outcomes[i];
    try {
      tool.ResizeFrom(shared);
      RecordImage(tool, outcome);
    } catch (const std::exception& error) {
      outcome.Error = error.what();
    }
    outcome.Counter = tool.Counter;
  }
  return outcomes;
}

TOutcome ResizeAlone(const std::string& path, const TImageOptions& options) {
  TImageTool tool(options);
  return Resize(tool, path, true);
}

}  // namespace

TEST(StreamingResize, SeveralOutputsFromOneStreamedDecodeAreEachTheirOwnResize) {
  TScratchFolder folder;
  const std::string alpha = folder.File("alpha.png"), photo = folder.File("photo.jpg"), cut = folder.File("cut.png");
  WriteImageFile<TPortableNetworkGraphic>(alpha, PhotoLike(301, 203, TPixelLayout::Rgba8, 7));
  WriteImageFile<TJpegImage>(photo, PhotoLike(320, 240, TPixelLayout::Rgb8, 8));
  const std::vector<uint8_t> bytes = FileBytes(alpha);
  TFileStream stream = TFileStream::Create(cut);
  stream.Write(bytes.data(), bytes.size() * 3 / 5);
  stream.Close();
  for (const auto& [path, width, height] : {std::tuple{alpha, 301, 203}, {photo, 320, 240}, {cut, 301, 203}}) {
    SCOPED_TRACE(path);
    const std::vector<TImageOptions> outputs = SharedOutputs(width, height);
    std::string sharedError;
    const std::vector<TOutcome> together = ResizeTogether(path, outputs, sharedError);
    for (size_t i = 0; i < outputs.size(); ++i) {
      SCOPED_TRACE("output " + std::to_string(i));
      const TOutcome alone = ResizeAlone(path, outputs[i]);
      EXPECT_TRUE(alone.Streamed);
      EXPECT_EQ(together[i].Error, alone.Error);
      if (path == cut) {
        // The rows fail in the shared decode, with the error the output's own load gives,
        // which leaves its counter as a file that does not load.
        EXPECT_FALSE(alone.Error.empty());
        EXPECT_EQ(sharedError, alone.Error);
        EXPECT_EQ(alone.Counter, 0);
        continue;
      }
      EXPECT_EQ(sharedError, "");
      EXPECT_EQ(together[i].Counter, alone.Counter);
      EXPECT_EQ(together[i].Width, alone.Width);
      EXPECT_EQ(together[i].Height, alone.Height);
      EXPECT_EQ(together[i].Layout, alone.Layout);
      EXPECT_TRUE(together[i].Pixels == alone.Pixels) << "pixels differ";
      EXPECT_EQ(together[i].LoadedBytes, alone.LoadedBytes);
      EXPECT_TRUE(together[i].Metadata.Exif == alone.Metadata.Exif &&
                  together[i].Metadata.IccProfile == alone.Metadata.IccProfile &&
                  together[i].Metadata.Orientation == alone.Metadata.Orientation)
          << "metadata differs";
      EXPECT_EQ(together[i].Notes, alone.Notes);
    }
  }
}
