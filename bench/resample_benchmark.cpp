// Lanczos resampling through the canvas, as the image tool does it. Counters give
// megapixels per second of source and of output.

#include <benchmark/benchmark.h>

#include <random>

#include "resampling/ImageCanvas.h"
#include "resampling/ImageResamplers.h"
#include "resampling/RowFilterAvx2.h"
#include "resampling/RowFilterAvx512.h"

using namespace vantrel;

namespace {

// Smooth gradients with noise, so that no row or column is trivially constant.
TRasterImage PhotoLikeImage(int width, int height, TPixelLayout layout) {
  TRasterImage image(width, height, layout);
  std::mt19937 random(1);
  std::uniform_int_distribution<int> noise(-12, 12);
  const int channels = image.Channels();
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image.Row(y);
    for (int x = 0; x < width; ++x)
      for (int k = 0; k < channels; ++k) {
        const int base = k == 3 ? 200 : (x * (k + 1) * 255 / width + y * 255 / height) / 2;
        row[x * channels + k] = static_cast<uint8_t>(std::clamp(base + noise(random), 0, 255));
      }
  }
  return image;
}

void Resample(benchmark::State& state, int sourceWidth, int sourceHeight, TPixelLayout layout) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const TRasterImage source = PhotoLikeImage(sourceWidth, sourceHeight, layout);
  TRasterImage target(width, height, layout);
  for (auto _ : state) {
    TFPImageCanvas canvas(target);
    const auto kernel = CreateImageResampler(5);
    canvas.SetInterpolation(kernel.get());
    canvas.StretchImage(0, 0, width, height, source);
    benchmark::DoNotOptimize(target.Data());
    benchmark::ClobberMemory();
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["source_MP/s"] =
      benchmark::Counter(iterations * sourceWidth * sourceHeight / 1e6, benchmark::Counter::kIsRate);
  state.counters["output_MP/s"] = benchmark::Counter(iterations * width * height / 1e6, benchmark::Counter::kIsRate);
}

void Rgba5120x2880(benchmark::State& state) {
  Resample(state, 5120, 2880, TPixelLayout::Rgba8);
}
void Rgb6000x4000(benchmark::State& state) {
  Resample(state, 6000, 4000, TPixelLayout::Rgb8);
}
// The same with the AVX2 row pass where the CPU would take the AVX-512 one, for comparison.
void Rgb6000x4000Avx2(benchmark::State& state) {
  SetRowFilterAvx512(false);
  Resample(state, 6000, 4000, TPixelLayout::Rgb8);
  SetRowFilterAvx512(true);
}
// The same without the SIMD row pass, for comparison.
void Rgb6000x4000Scalar(benchmark::State& state) {
  SetRowFilterAvx2(false);
  Resample(state, 6000, 4000, TPixelLayout::Rgb8);
  SetRowFilterAvx2(true);
}

}  // namespace

// Large resamples run in bands on several threads, so rates are per wall-clock second:
// the CPU time of the calling thread alone would overstate them.
BENCHMARK(Rgba5120x2880)
    ->Args({800, 450})
    ->Args({1920, 1080})
    ->Args({10240, 5760})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(Rgb6000x4000)->Args({800, 533})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Rgb6000x4000Avx2)->Args({800, 533})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Rgb6000x4000Scalar)->Args({800, 533})->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
