// libFuzzer harness for the WebP decoder (TWebPImage::LoadFromBytes), its header reader and
// its reader and writer of every frame.
// Built as a CMake target with -DVANTREL_FUZZERS=ON (clang); seeds in seeds/webp/.
#include "codecs/WebPImage.h"
#include "fuzz_graphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzGraphicHeader<vantrel::TWebPImage>(data, size);
  FuzzGraphicFrames<vantrel::TWebPImage>(data, size);
  return FuzzGraphicLoad<vantrel::TWebPImage>(data, size);
}
