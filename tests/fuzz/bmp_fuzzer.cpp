// libFuzzer harness for the BMP decoder (TBitmap::LoadFromBytes).
// Built as a CMake target with -DVANTREL_FUZZERS=ON (clang); seeds in seeds/bmp/.
#include "codecs/Bitmap.h"
#include "fuzz_graphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzGraphicLoad<vantrel::TBitmap>(data, size);
}
