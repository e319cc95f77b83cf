// The yardstick for the batch pipeline: what libjpeg-turbo alone needs for one file
// of a batch, with the decoder and encoder settings the JPEG graphic uses. Reads the
// file, decodes it at full size, encodes a picture of the output size taken from the
// decoded pixels (nearest pixel, so the encoder gets photo content without any
// resampling work) and writes it. Built beside the benchmarks, for hyperfine and
// callgrind, which want a plain program per measurement:
//
//   jpeg_roundtrip_baseline [-jN] [--box WxH] OUTPUT_FOLDER FILE...  one output per file,
//                                    N files at once (default 1), fitting WxH (800x600)
//   jpeg_roundtrip_baseline --generate FILE [W H Q]   writes a photo-like JPEG
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>  // before jpeglib.h, which needs FILE and size_t
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <jpeglib.h>

namespace {

int OutputWidth = 800, OutputHeight = 600;  // the target box (--box WxH); the fit keeps the aspect
constexpr int Quality = 90;

std::vector<unsigned char> ReadFile(const char* name) {
  std::vector<unsigned char> bytes;
  std::FILE* file = std::fopen(name, "rb");
  if (!file) {
    std::perror(name);
    std::exit(1);
  }
  unsigned char chunk[1 << 16];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  std::fclose(file);
  return bytes;
}

void Encode(const unsigned char* pixels, int width, int height, int quality, const std::string& name) {
  jpeg_compress_struct encoder{};
  jpeg_error_mgr errors{};
  encoder.err = jpeg_std_error(&errors);
  jpeg_create_compress(&encoder);
  unsigned char* encoded = nullptr;
  unsigned long encodedSize = 0;
  jpeg_mem_dest(&encoder, &encoded, &encodedSize);
  encoder.image_width = static_cast<JDIMENSION>(width);
  encoder.image_height = static_cast<JDIMENSION>(height);
  encoder.input_components = 3;
  encoder.in_color_space = JCS_RGB;
  jpeg_set_defaults(&encoder);
  jpeg_set_quality(&encoder, quality, TRUE);
  jpeg_start_compress(&encoder, TRUE);
  while (encoder.next_scanline < encoder.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(pixels) + static_cast<size_t>(encoder.next_scanline) * width * 3;
    jpeg_write_scanlines(&encoder, &row, 1);
  }
  jpeg_finish_compress(&encoder);
  jpeg_destroy_compress(&encoder);
  std::FILE* sink = std::fopen(name.c_str(), "wb");
  if (!sink || std::fwrite(encoded, 1, encodedSize, sink) != encodedSize || std::fclose(sink) != 0) {
    std::perror(name.c_str());
    std::exit(1);
  }
  std::free(encoded);
}

// One decode buffer per thread for the whole run, touched only by the decoder: the
// cheapest libjpeg-turbo can be, which keeps the yardstick strict.
thread_local std::unique_ptr<unsigned char[]> Pixels;
thread_local size_t PixelBytes = 0;

void RoundTrip(const char* input, const std::string& output) {
  const std::vector<unsigned char> bytes = ReadFile(input);
  jpeg_decompress_struct decoder{};
  jpeg_error_mgr errors{};
  decoder.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&decoder);
  jpeg_mem_src(&decoder, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_read_header(&decoder, TRUE);
  decoder.out_color_space = JCS_RGB;
  decoder.dct_method = JDCT_ISLOW;
  decoder.do_fancy_upsampling = TRUE;
  jpeg_start_decompress(&decoder);
  const int width = static_cast<int>(decoder.output_width), height = static_cast<int>(decoder.output_height);
  const size_t bytesNeeded = static_cast<size_t>(width) * height * 3;
  if (bytesNeeded > PixelBytes) {
    Pixels = std::make_unique_for_overwrite<unsigned char[]>(bytesNeeded);
    PixelBytes = bytesNeeded;
  }
  unsigned char* const pixels = Pixels.get();
  while (decoder.output_scanline < decoder.output_height) {
    JSAMPROW rows[16];
    const int first = static_cast<int>(decoder.output_scanline);
    const int count = std::min(16, height - first);
    for (int i = 0; i < count; ++i) rows[i] = pixels + static_cast<size_t>(first + i) * width * 3;
    jpeg_read_scanlines(&decoder, rows, static_cast<JDIMENSION>(count));
  }
  jpeg_finish_decompress(&decoder);
  jpeg_destroy_decompress(&decoder);

  // The size the inside fit gives, with the same rounding (halves to even).
  const double scale = std::min(static_cast<double>(OutputWidth) / width, static_cast<double>(OutputHeight) / height);
  const int outWidth = std::max(1, static_cast<int>(std::nearbyint(width * scale)));
  const int outHeight = std::max(1, static_cast<int>(std::nearbyint(height * scale)));
  std::vector<unsigned char> small(static_cast<size_t>(outWidth) * outHeight * 3);
  for (int y = 0; y < outHeight; ++y) {
    const unsigned char* from = pixels + static_cast<size_t>(y) * height / outHeight * width * 3;
    unsigned char* to = small.data() + static_cast<size_t>(y) * outWidth * 3;
    for (int x = 0; x < outWidth; ++x) std::memcpy(to + 3 * x, from + static_cast<size_t>(x) * width / outWidth * 3, 3);
  }
  Encode(small.data(), outWidth, outHeight, Quality, output);
}

// A picture with what makes photos cost what they cost in the entropy coder: smooth
// light, hard edges of objects, fine texture and sensor noise.
void Generate(const std::string& name, int width, int height, int quality) {
  std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 3);
  std::mt19937 random(20261221);
  std::normal_distribution<float> grain(0.0f, 6.0f);
  struct Disc {
    float X, Y, Radius, Color[3];
  };
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::vector<Disc> discs(60);
  for (Disc& d : discs)
    d = {unit(random) * width,
         unit(random) * height,
         (0.02f + 0.12f * unit(random)) * height,
         {unit(random) * 255, unit(random) * 255, unit(random) * 255}};
  for (int y = 0; y < height; ++y) {
    unsigned char* row = pixels.data() + static_cast<size_t>(y) * width * 3;
    for (int x = 0; x < width; ++x) {
      const float u = static_cast<float>(x) / width, v = static_cast<float>(y) / height;
      float c[3] = {90 + 80 * std::sin(3.1f * u + 1.3f * v), 110 + 60 * std::cos(2.3f * v - 1.7f * u),
                    120 + 70 * std::sin(4.0f * u * v + 0.5f)};
      for (const Disc& d : discs) {
        const float dx = x - d.X, dy = y - d.Y;
        if (dx * dx + dy * dy < d.Radius * d.Radius)
          for (int k = 0; k < 3; ++k) c[k] = 0.35f * c[k] + 0.65f * d.Color[k];
      }
      const float texture = 10 * std::sin(x * 0.21f) * std::sin(y * 0.17f + 0.02f * x);
      for (int k = 0; k < 3; ++k) {
        const float value = c[k] + texture + grain(random);
        row[3 * x + k] = static_cast<unsigned char>(std::clamp(value, 0.0f, 255.0f));
      }
    }
  }
  Encode(pixels.data(), width, height, quality, name);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "--generate") == 0) {
    const int width = argc > 3 ? std::atoi(argv[3]) : 6000;
    const int height = argc > 4 ? std::atoi(argv[4]) : 4000;
    const int quality = argc > 5 ? std::atoi(argv[5]) : Quality;
    Generate(argv[2], width, height, quality);
    return 0;
  }
  int jobs = 1;
  int first = 1;
  if (argc > first && std::strncmp(argv[first], "-j", 2) == 0) jobs = std::max(1, std::atoi(argv[first++] + 2));
  if (argc > first + 1 && std::strcmp(argv[first], "--box") == 0) {
    std::sscanf(argv[first + 1], "%dx%d", &OutputWidth, &OutputHeight);
    first += 2;
  }
  if (argc - first < 2) {
    std::fprintf(
        stderr, "usage: %s [-jN] [--box WxH] OUTPUT_FOLDER FILE...\n       %s --generate FILE [WIDTH HEIGHT QUALITY]\n",
        argv[0], argv[0]);
    return 2;
  }
  const std::string folder = argv[first];
  std::atomic<int> next{first + 1};
  auto work = [&] {
    for (int i; (i = next++) < argc;) {
      const std::string input = argv[i];
      RoundTrip(argv[i], folder + "/" + input.substr(input.rfind('/') + 1));
    }
  };
  std::vector<std::thread> threads;
  for (int t = 1; t < jobs; ++t) threads.emplace_back(work);
  work();
  for (std::thread& thread : threads) thread.join();
  return 0;
}
