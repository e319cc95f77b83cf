// libFuzzer harness for the TIFF decoder (TTiffImage::LoadFromBytes).
// Built as a CMake target with -DVANTREL_FUZZERS=ON (clang); seeds in seeds/tiff/.
#include "codecs/TiffImage.h"
#include "fuzz_graphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzGraphicLoad<vantrel::TTiffImage>(data, size);
}
