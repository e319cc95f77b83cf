// Lanczos resampling through the canvas, as the image tool does it, and each filter and mode
// on one thread. Counters give
// megapixels per second of source and of output.

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "resampling/ImageCanvas.h"
#include "resampling/ImageResamplers.h"
#include "resampling/RowFilterAvx2.h"
#include "resampling/RowFilterAvx512.h"
#include "resampling/SeparableResampler.h"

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

// 4000 x 3000 to 800 x 600 on one thread by each filter and mode: range(0) is the filter
// (0 area average, 1 Lanczos, 2 Mitchell, 3 B-spline, 4 linear, 5 nearest), range(1) alpha
// weighting, range(2) linear light, range(3) 1 for an opaque Rgba8 picture, 2 for one with
// alpha 200 everywhere (0: Rgb8).
void Filters4000x3000(benchmark::State& state) {
  const int filter = static_cast<int>(state.range(0));
  const bool rgba = state.range(3) != 0;
  TRasterImage source = PhotoLikeImage(4000, 3000, rgba ? TPixelLayout::Rgba8 : TPixelLayout::Rgb8);
  if (state.range(3) == 1)
    for (size_t i = 3; i < source.ByteSize(); i += 4) source.Data()[i] = 255;
  TRasterImage target(800, 600, source.Layout());
  std::unique_ptr<TFPBaseInterpolation> kernel;
  if (filter == 5) {
    kernel = std::make_unique<TPixelCentreInterpolation>();
  } else {
    static constexpr int ids[] = {5, 5, 4, 3, 2};
    kernel.reset(dynamic_cast<TFPBaseInterpolation*>(CreateImageResampler(ids[filter]).release()));
    kernel->Convolve = filter != 0;
  }
  kernel->Mode.AlphaWeighted = state.range(1) != 0;
  kernel->Mode.LinearLight = state.range(2) != 0;
  const int threads = ResampleThreadLimit();
  SetResampleThreadLimit(1);
  for (auto _ : state) {
    TFPImageCanvas canvas(target);
    canvas.SetInterpolation(kernel.get());
    canvas.StretchImage(0, 0, 800, 600, source);
    benchmark::DoNotOptimize(target.Data());
    benchmark::ClobberMemory();
  }
  SetResampleThreadLimit(threads);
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

BENCHMARK(Filters4000x3000)
    ->ArgNames({"filter", "alpha", "linear", "rgba"})
    ->Args({0, 0, 0, 0})
    ->Args({1, 0, 0, 0})
    ->Args({2, 0, 0, 0})
    ->Args({3, 0, 0, 0})
    ->Args({4, 0, 0, 0})
    ->Args({5, 0, 0, 0})
    ->Args({0, 0, 1, 0})
    ->Args({1, 0, 1, 0})
    ->Args({0, 0, 0, 1})
    ->Args({0, 1, 0, 1})
    ->Args({1, 0, 0, 1})
    ->Args({1, 1, 0, 1})
    ->Args({0, 0, 0, 2})
    ->Args({0, 1, 0, 2})
    ->Args({1, 0, 0, 2})
    ->Args({1, 1, 0, 2})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
