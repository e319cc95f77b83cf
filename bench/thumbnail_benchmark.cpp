// A list thumbnail of a photo (a 4000 x 3000 JPEG to 64 pixels): decoded whole, and with the
// draft decode (libjpeg's scaled IDCT) the list uses.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "codecs/JpegImage.h"
#include "core/Thumbnail.h"
#include "platform/Stream.h"

namespace {

using namespace vantrel;

const std::string& PhotoFile() {
  static const std::string path = [] {
    const std::string file = (std::filesystem::temp_directory_path() / "vantrel-thumbnail-benchmark.jpg").string();
    TRasterImage image(4000, 3000, TPixelLayout::Rgb8);
    uint32_t state = 7;
    for (int y = 0; y < image.Height(); ++y) {
      uint8_t* row = image.Row(y);
      for (int x = 0; x < image.Width(); ++x) {
        state = state * 1664525u + 1013904223u;
        const int grain = static_cast<int>(state >> 28) - 8;
        row[x * 3] = static_cast<uint8_t>(x * 255 / image.Width() + grain / 2 + 4);
        row[x * 3 + 1] = static_cast<uint8_t>(y * 255 / image.Height() / 2 + 60 + grain);
        row[x * 3 + 2] = static_cast<uint8_t>(120 + grain);
      }
    }
    TJpegImage jpeg;
    jpeg.SetImage(std::move(image));
    TFileStream stream = TFileStream::Create(file);
    jpeg.SaveToStream(stream);
    stream.Close();
    return file;
  }();
  return path;
}

void BM_ThumbnailOfPhoto(benchmark::State& state) {
  const bool draft = state.range(0) != 0;
  for (auto _ : state) {
    TThumbnail thumbnail = MakeThumbnail(PhotoFile(), ThumbnailSide, draft);
    if (!thumbnail.ErrorMessage.empty()) state.SkipWithError(thumbnail.ErrorMessage.c_str());
    benchmark::DoNotOptimize(thumbnail.Pixels.Data());
  }
  state.SetLabel(draft ? "draft decode" : "whole decode");
}
BENCHMARK(BM_ThumbnailOfPhoto)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ThumbnailHeader(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(ReadThumbnailHeader(PhotoFile()).FileBytes);
}
BENCHMARK(BM_ThumbnailHeader)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
