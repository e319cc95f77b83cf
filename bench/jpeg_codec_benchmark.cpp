// TJpegImage against bare libjpeg-turbo with the same settings: the graphic
// should add nothing measurable to decoding a large photo or encoding a
// resized one.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>

#include "codecs/JpegImage.h"

namespace {

using vantrel::TJpegImage;
using vantrel::TMemoryStream;
using vantrel::TPixelLayout;
using vantrel::TRasterImage;

// Gradients, a few soft shapes, fine texture and noise: entropy close to a photo's.
TRasterImage PhotoLike(int width, int height) {
  TRasterImage image(width, height, TPixelLayout::Rgb8);
  uint32_t seed = 12345;
  for (int y = 0; y < height; ++y) {
    uint8_t* row = image.Row(y);
    for (int x = 0; x < width; ++x) {
      // Unsigned arithmetic wraps at 32 bits, which gives the generator its modulus. It steps once
      // per pixel, so the three channels of a pixel share the same noise.
      seed = seed * 1664525u + 1013904223u;
      const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
      const double shape = 60 * std::sin(9 * u + 4 * v) * std::cos(7 * v - 3 * u);
      const double texture = 12 * std::sin(x * 0.9) * std::sin(y * 0.7);
      // The top four bits give 0 to 15, shifted to -8 to 7. The first pixel draws 0, so its noise
      // is -8; shape and texture are zero there, and it comes out as 82, 72, 132.
      const int noise = static_cast<int>(seed >> 28) - 8;
      const double base[3] = {90 + 100 * u + shape, 80 + 90 * v - shape / 2, 140 - 80 * u + shape / 3};
      // Red's terms can add up to as much as 90 + 100 + 60 + 12 + 7 = 269, so the value is limited
      // to 0 to 255 before it is rounded and narrowed to a byte.
      for (int c = 0; c < 3; ++c)
        row[x * 3 + c] = static_cast<uint8_t>(std::lround(std::fmin(255, std::fmax(0, base[c] + texture + noise))));
    }
  }
  return image;
}

std::vector<uint8_t> Encode(const TRasterImage& image, int quality) {
  TJpegImage jpeg;
  // The graphic gets its own copy, as the caller's image is const and, for the resized photo,
  // shared between benchmarks.
  jpeg.SetImage(image.Clone());
  jpeg.CompressionQuality = quality;
  TMemoryStream stream;
  jpeg.SaveToStream(stream);
  return stream.TakeBytes();
}

const std::vector<uint8_t>& LargePhoto() {
  // Built on the first call and kept for the process. The benchmarks call this ahead of their
  // loops, which keeps the generation and encoding out of the measurements.
  static const std::vector<uint8_t> bytes = Encode(PhotoLike(6000, 4000), 90);
  return bytes;
}

const TRasterImage& ResizedPhoto() {
  static const TRasterImage image = PhotoLike(800, 533);
  return image;
}

void BM_DecodeLargePhoto_TJpegImage(benchmark::State& state) {
  const std::vector<uint8_t>& file = LargePhoto();
  for (auto _ : state) {
    // The load consumes its byte vector, so each iteration needs a new copy. Making that copy and
    // the empty graphic is left out of the time; destroying the graphic at the end of the body is
    // counted, as the clock is running again by then.
    state.PauseTiming();
    std::vector<uint8_t> bytes = file;  // the file read into memory, as when loading
    TJpegImage jpeg;
    state.ResumeTiming();
    jpeg.LoadFromBytes(std::move(bytes));
    benchmark::DoNotOptimize(jpeg.Image().Data());
  }
  // Counts decoded RGB bytes, 72,000,000 per iteration, not the compressed size. The cast comes
  // first so that the whole product is computed in 64 bits.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 6000 * 4000 * 3);
}

// Bare decode into a buffer; reused across iterations (the library's best
// case) or fresh each time (what any decoder that makes a new image pays).
void DecodeBare(const std::vector<uint8_t>& file, std::vector<uint8_t>& pixels) {
  jpeg_decompress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, file.data(), file.size());
  jpeg_read_header(&info, TRUE);
  info.dct_method = JDCT_ISLOW;
  info.do_fancy_upsampling = TRUE;
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  // The output dimensions are final only once decompression has started, so the buffer is sized
  // here.
  const size_t stride = static_cast<size_t>(info.output_width) * 3;
  // Does nothing when the vector already has this size. A new vector pays for the allocation and
  // for zero-filling, which is the difference between the two bare decode benchmarks.
  pixels.resize(stride * info.output_height);
  JSAMPROW rows[16];
  while (info.output_scanline < info.output_height) {
    // The call may deliver fewer rows than asked for, so the row pointers are rebuilt from
    // output_scanline each time. The minimum keeps the last group from pointing past the buffer.
    const JDIMENSION count = std::min<JDIMENSION>(16, info.output_height - info.output_scanline);
    for (JDIMENSION i = 0; i < count; ++i) rows[i] = pixels.data() + (info.output_scanline + i) * stride;
    jpeg_read_scanlines(&info, rows, count);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  benchmark::DoNotOptimize(pixels.data());
}

void BM_DecodeLargePhoto_BareLibjpeg(benchmark::State& state) {
  const std::vector<uint8_t>& file = LargePhoto();
  // Outside the loop: the first decode grows it, and later ones write into the same memory.
  std::vector<uint8_t> pixels;
  for (auto _ : state) DecodeBare(file, pixels);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 6000 * 4000 * 3);
}

void BM_DecodeLargePhoto_BareLibjpegFreshBuffer(benchmark::State& state) {
  const std::vector<uint8_t>& file = LargePhoto();
  for (auto _ : state) {
    std::vector<uint8_t> pixels;
    DecodeBare(file, pixels);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 6000 * 4000 * 3);
}

void BM_EncodeResized_TJpegImage(benchmark::State& state) {
  const TRasterImage& image = ResizedPhoto();
  for (auto _ : state) {
    // The clone and the empty stream are prepared off the clock, leaving the encoding and the
    // clean-up at the end of the body as the timed part.
    state.PauseTiming();
    TJpegImage jpeg;
    jpeg.SetImage(image.Clone());
    jpeg.CompressionQuality = 90;
    TMemoryStream stream;
    state.ResumeTiming();
    jpeg.SaveToStream(stream);
    benchmark::DoNotOptimize(stream.Bytes().data());
  }
}

void BM_EncodeResized_BareLibjpeg(benchmark::State& state) {
  const TRasterImage& image = ResizedPhoto();
  for (auto _ : state) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    // Starting from null makes the library allocate the output itself and enlarge it as needed;
    // pointer and size are valid after the finish call.
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(image.Width());
    info.image_height = static_cast<JDIMENSION>(image.Height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
      // The library's row type is not const, but the encoder only reads the samples, so the shared
      // image stays unchanged.
      JSAMPROW row = const_cast<uint8_t*>(image.Row(static_cast<int>(info.next_scanline)));
      jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    benchmark::DoNotOptimize(buffer);
    // The output buffer belongs to the caller even after the encoder is destroyed; without this,
    // each iteration would leak one encoded picture.
    std::free(buffer);
  }
}

// Rates and times use the wall clock, so work done on other threads would not be missed.
BENCHMARK(BM_DecodeLargePhoto_TJpegImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeLargePhoto_BareLibjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeLargePhoto_BareLibjpegFreshBuffer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeResized_TJpegImage)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeResized_BareLibjpeg)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
