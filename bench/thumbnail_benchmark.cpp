// A list thumbnail of a photo (a 4000 x 3000 JPEG to 64 pixels): decoded whole, with the draft
// decode (libjpeg's scaled IDCT) the list uses, and from the camera's EXIF thumbnail (160 x 120).
#include <benchmark/benchmark.h>

#include <exiv2/exiv2.hpp>

#include <cstdio>
#include <filesystem>
#include <string>

#include "codecs/JpegImage.h"
#include "core/Thumbnail.h"
#include "platform/Stream.h"

namespace {

using namespace vantrel;

// Returns the path of the JPEG it wrote. The two variants have different names, so neither
// replaces the other in the temp folder.
std::string WritePhoto(bool cameraThumbnail) {
    const std::string file = (std::filesystem::temp_directory_path() /
                              (cameraThumbnail ? "vantrel-thumbnail-benchmark-exif.jpg" : "vantrel-thumbnail-benchmark.jpg"))
                                 .string();
    TRasterImage image(4000, 3000, TPixelLayout::Rgb8);
    // The fixed start value gives both variants the same pixels on every run.
    uint32_t state = 7;
    for (int y = 0; y < image.Height(); ++y) {
      uint8_t* row = image.Row(y);
      for (int x = 0; x < image.Width(); ++x) {
        state = state * 1664525u + 1013904223u;
        // The top four bits give 0 to 15, so grain runs from -8 to 7; the low bits of such a
        // generator repeat too soon to serve as noise.
        const int grain = static_cast<int>(state >> 28) - 8;
        row[x * 3] = static_cast<uint8_t>(x * 255 / image.Width() + grain / 2 + 4);
        row[x * 3 + 1] = static_cast<uint8_t>(y * 255 / image.Height() / 2 + 60 + grain);
        row[x * 3 + 2] = static_cast<uint8_t>(120 + grain);
      }
    }
    TJpegImage jpeg;
    if (cameraThumbnail) {
      TRasterImage small(160, 120, TPixelLayout::Rgb8);
      // Here x counts bytes, not pixels. As 25 leaves remainder 1 when divided by 3, the channel
      // is kept: byte 4 (pixel 1, green) reads byte 100 (pixel 33, green). This must come before
      // image is moved from below.
      for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160 * 3; ++x) small.Row(y)[x] = image.Row(y * 25)[x * 25];
      TJpegImage thumbnail;
      thumbnail.SetImage(std::move(small));
      TMemoryStream bytes;
      thumbnail.SaveToStream(bytes);
      Exiv2::ExifData exif;
      exif["Exif.Image.Orientation"] = static_cast<uint16_t>(1);
      Exiv2::ExifThumb(exif).setJpegThumbnail(bytes.Bytes().data(), static_cast<long>(bytes.Bytes().size()));
      Exiv2::Blob blob;
      Exiv2::ExifParser::encode(blob, Exiv2::littleEndian, exif);
      jpeg.EmbeddedMetadata.Exif.assign(blob.begin(), blob.end());
    }
    jpeg.SetImage(std::move(image));
    TFileStream stream = TFileStream::Create(file);
    jpeg.SaveToStream(stream);
    stream.Close();
    return file;
}

// The first call writes both files, whichever is asked for; later calls only return a stored path.
const std::string& PhotoFile(bool cameraThumbnail = false) {
  static const std::string plain = WritePhoto(false);
  static const std::string exif = WritePhoto(true);
  return cameraThumbnail ? exif : plain;
}

// Argument 0 decodes whole, 1 and 2 both ask for the draft; 2 differs from 1 only in the file it
// reads.
void BM_ThumbnailOfPhoto(benchmark::State& state) {
  const bool draft = state.range(0) != 0;
  const bool camera = state.range(0) == 2;
  for (auto _ : state) {
    TThumbnail thumbnail = MakeThumbnail(PhotoFile(camera), ThumbnailSide, draft);
    if (!thumbnail.ErrorMessage.empty()) state.SkipWithError(thumbnail.ErrorMessage.c_str());
    benchmark::DoNotOptimize(thumbnail.Pixels.Data());
  }
  // camera is tested first because draft is true for argument 2 as well.
  state.SetLabel(camera ? "EXIF thumbnail" : draft ? "draft decode" : "whole decode");
}
BENCHMARK(BM_ThumbnailOfPhoto)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Uses the plain photo, without the EXIF thumbnail.
void BM_ThumbnailHeader(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ReadThumbnailHeader(PhotoFile()).FileBytes);
}
BENCHMARK(BM_ThumbnailHeader)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
