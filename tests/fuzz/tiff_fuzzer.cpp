// libFuzzer harness for the TIFF decoder (TTiffImage::LoadFromBytes). Not built by CMake.
// Build from the repository root:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc -Itests/fuzz tests/fuzz/tiff_fuzzer.cpp \
//     src/codecs/*.cpp src/resampling/RasterImage.cpp src/platform/Stream.cpp src/platform/Format.cpp \
//     -ljpeg -lpng -ltiff -lz -o /tmp/tiff_fuzzer
// Run, seeded with the fixtures (new inputs go to the first folder):
//   mkdir -p /tmp/tiff_corpus && /tmp/tiff_fuzzer -rss_limit_mb=2048 -timeout=10 /tmp/tiff_corpus tests/fixtures/tiff
#include "codecs/TiffImage.h"
#include "fuzz_graphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzGraphicLoad<vantrel::TTiffImage>(data, size);
}
