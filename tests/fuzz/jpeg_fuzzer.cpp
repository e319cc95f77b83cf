// libFuzzer harness for the JPEG decoder (TJpegImage::LoadFromBytes).
// Built as a CMake target with -DVANTREL_FUZZERS=ON (clang); seeds in seeds/jpeg/.
#include "codecs/JpegImage.h"
#include "fuzz_graphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzGraphicLoad<vantrel::TJpegImage>(data, size);
}
