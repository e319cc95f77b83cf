// libFuzzer harness for the JPEG XL decoder (TJxlImage::LoadFromBytes) and its header reader.
// Built as a CMake target with -DVANTREL_FUZZERS=ON (clang); seeds in seeds/jxl/.
#include "codecs/JxlImage.h"
#include "fuzz_graphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzGraphicHeader<vantrel::TJxlImage>(data, size);
  return FuzzGraphicLoad<vantrel::TJxlImage>(data, size);
}
