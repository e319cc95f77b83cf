// libFuzzer harness for the GIF decoder (TGIFImageEx::LoadFromBytes) and its reader and
// writer of every frame.
// Built as a CMake target with -DVANTREL_FUZZERS=ON (clang); seeds in seeds/gif/.
#include "codecs/GifImage.h"
#include "fuzz_graphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A declared screen of up to 2^28 pixels is legal and costs a gigabyte per run;
  // the fuzzer would spend its time filling canvases. The size check itself has
  // its own fixture, so only screens of at most 16 million pixels are decoded here.
  if (size >= 10 && static_cast<int64_t>(data[6] | data[7] << 8) * (data[8] | data[9] << 8) > (int64_t{1} << 24))
    return 0;
  FuzzGraphicFrames<vantrel::TGIFImageEx>(data, size);
  return FuzzGraphicLoad<vantrel::TGIFImageEx>(data, size);
}
