// libFuzzer harness for the GIF decoder (TGIFImageEx::LoadFromBytes). Not built by CMake.
// Build from the repository root:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc -Itests/fuzz tests/fuzz/gif_fuzzer.cpp \
//     src/codecs/Gif*.cpp src/codecs/Graphic.cpp src/resampling/RasterImage.cpp src/platform/Stream.cpp \
//     src/platform/Format.cpp -o /tmp/gif_fuzzer
// Run, seeded with the fixtures (new inputs go to the first folder):
//   mkdir -p /tmp/gif_corpus && /tmp/gif_fuzzer -rss_limit_mb=2048 -timeout=10 /tmp/gif_corpus tests/fixtures/gif
#include "codecs/GifImage.h"
#include "fuzz_graphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A declared screen of up to 2^28 pixels is legal and costs a gigabyte per run;
  // the fuzzer would spend its time filling canvases. The size check itself has
  // its own fixture, so only screens of at most 16 million pixels are decoded here.
  if (size >= 10 && static_cast<int64_t>(data[6] | data[7] << 8) * (data[8] | data[9] << 8) > (int64_t{1} << 24))
    return 0;
  return FuzzGraphicLoad<vantrel::TGIFImageEx>(data, size);
}
