// The whole per-file pipeline of a batch (load a large JPEG, resize it to fit
// 800×600, write a JPEG) against what libjpeg-turbo alone needs to decode the
// same file and encode a picture of the output size.
#include <benchmark/benchmark.h>
#include <jpeglib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "codecs/JpegImage.h"
#include "core/ImageFit.h"
#include "core/ImageTool.h"
#include "platform/Stream.h"
#include "resampling/SeparableResampler.h"

namespace {

using namespace vantrel;

// Times two routes from one generated JPEG on disk to a small JPEG on disk: bare libjpeg calls,
// and the image tool's load, resize and save. Both benchmarks ask for the source path before their
// timed loop, so building that file, which happens once per process on first use, is not measured.
// Reading the source and writing the result are inside the loop on both sides. The thread limit is
// shared state that the tool's benchmark sets and puts back.
constexpr int SourceWidth = 6000, SourceHeight = 4000;
// What 6000×4000 becomes inside 800×600: the scale is min(800/6000, 600/4000) = 0.1333, and 4000 ×
// 0.1333 rounds to 533. Change it together with the source size or the target box.
constexpr int OutputWidth = 800, OutputHeight = 533;
constexpr int Quality = 90;

const std::filesystem::path& WorkFolder() {
  static const std::filesystem::path folder = [] {
    auto path = std::filesystem::temp_directory_path() / "vantrel-pipeline-bench";
    std::filesystem::create_directories(path);
    return path;
  }();
  return folder;
}

// A photo-like 24-megapixel JPEG: smooth gradients with noise, so that the entropy
// coder has realistic work.
const std::string& SourceFile() {
  static const std::string path = [] {
    TRasterImage image(SourceWidth, SourceHeight, TPixelLayout::Rgb8);
    // The fixed seed repeats the same noise on each run, so timings of separate runs compare the
    // same content.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> noise(-12, 12);
    for (int y = 0; y < SourceHeight; ++y) {
      uint8_t* row = image.Row(y);
      for (int x = 0; x < SourceWidth; ++x) {
        const double wave = 0.5 + 0.5 * std::sin(x * 0.004 + y * 0.002);
        for (int c = 0; c < 3; ++c) {
          // The channels peak at 85, 170 and 255, and noise moves them by up to 12. At a crest the
          // third can reach 267, which would wrap to 11 in a byte without the clamp.
          const int v = static_cast<int>(255 * wave * (c + 1) / 3) + noise(random);
          row[3 * x + c] = static_cast<uint8_t>(std::clamp(v, 0, 255));
        }
      }
    }
    TJpegImage jpeg;
    jpeg.CompressionQuality = Quality;
    jpeg.SetImage(std::move(image));
    const std::string file = (WorkFolder() / "photo.jpg").string();
    TFileStream out = TFileStream::Create(file);
    jpeg.SaveToStream(out);
    // Closed before the path is returned, because the callers open the file again for reading.
    out.Close();
    return file;
  }();
  return path;
}

void BM_BareLibjpegDecodeAndEncode(benchmark::State& state) {
  const std::string& file = SourceFile();
  std::vector<uint8_t> pixels(static_cast<size_t>(SourceWidth) * SourceHeight * 3);
  std::vector<uint8_t> output(static_cast<size_t>(OutputWidth) * OutputHeight * 3, 128);
  for (auto _ : state) {
    const std::vector<uint8_t> bytes = ReadFileBytes(file);
    jpeg_decompress_struct decoder{};
    jpeg_error_mgr decoderErrors{};
    decoder.err = jpeg_std_error(&decoderErrors);
    jpeg_create_decompress(&decoder);
    // The decoder reads straight from this memory and takes no copy, so bytes must outlive it.
    jpeg_mem_src(&decoder, bytes.data(), bytes.size());
    jpeg_read_header(&decoder, TRUE);
    // Reading the header fills in default decoding parameters, so overrides belong after it and
    // before the start call.
    decoder.out_color_space = JCS_RGB;
    decoder.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&decoder);
    while (decoder.output_scanline < decoder.output_height) {
      JSAMPROW row = pixels.data() + static_cast<size_t>(decoder.output_scanline) * SourceWidth * 3;
      jpeg_read_scanlines(&decoder, &row, 1);
    }
    jpeg_finish_decompress(&decoder);
    jpeg_destroy_decompress(&decoder);

    jpeg_compress_struct encoder{};
    jpeg_error_mgr encoderErrors{};
    encoder.err = jpeg_std_error(&encoderErrors);
    jpeg_create_compress(&encoder);
    unsigned char* encoded = nullptr;
    unsigned long encodedSize = 0;
    jpeg_mem_dest(&encoder, &encoded, &encodedSize);
    encoder.image_width = OutputWidth;
    encoder.image_height = OutputHeight;
    encoder.input_components = 3;
    encoder.in_color_space = JCS_RGB;
    // Needs the input colour space set above, and resets the other parameters, so the quality has
    // to follow it.
    jpeg_set_defaults(&encoder);
    jpeg_set_quality(&encoder, Quality, TRUE);
    jpeg_start_compress(&encoder, TRUE);
    while (encoder.next_scanline < encoder.image_height) {
      JSAMPROW row = output.data() + static_cast<size_t>(encoder.next_scanline) * OutputWidth * 3;
      jpeg_write_scanlines(&encoder, &row, 1);
    }
    jpeg_finish_compress(&encoder);
    jpeg_destroy_compress(&encoder);
    std::FILE* sink = std::fopen((WorkFolder() / "bare.jpg").c_str(), "wb");
    std::fwrite(encoded, 1, encodedSize, sink);
    std::fclose(sink);
    // The memory destination allocated this buffer with malloc, and destroying the encoder does
    // not release it.
    std::free(encoded);
  }
  // 24 megapixels per iteration; the flag multiplies by the iterations and divides by the time, so
  // 100 ms each reads as 240.
  state.counters["source_MP/s"] =
      benchmark::Counter(SourceWidth * SourceHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Argument: resample threads (1: the whole pipeline on one core, as the bare library;
// 0: the default, the cores of the machine).
void BM_VantrelPipeline(benchmark::State& state) {
  const std::string& file = SourceFile();
  SetResampleThreadLimit(static_cast<int>(state.range(0)));
  TImageTool tool;
  tool.Options.TargetWidth = 800;
  tool.Options.TargetHeight = 600;
  tool.Options.ResizeFit = ifInside;
  tool.Options.BackgroundColor = clNone;
  tool.Options.JpegQuality = 9;  // the level that maps to quality 90
  tool.Options.TargetPattern = "Resized/%FILE%";
  const TPixelBlockReuse reuse;  // as the batch worker does
  for (auto _ : state) {
    tool.LoadFromFile(file);
    tool.ResizeImage();
    tool.SaveToFile((WorkFolder() / "vantrel.jpg").string());
    // Inside the loop, so releasing the image counts towards the time.
    tool.FreeImage();
  }
  // Back to the default, so the limit of this run does not carry over to the next benchmark.
  SetResampleThreadLimit(0);
  state.counters["source_MP/s"] =
      benchmark::Counter(SourceWidth * SourceHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_BareLibjpegDecodeAndEncode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VantrelPipeline)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
