// libFuzzer harness for the AVIF decoder (TAvifImage::LoadFromBytes, libheif with dav1d)
// and its header reader. Built as a CMake target with -DVANTREL_FUZZERS=ON (clang); seeds
// in seeds/avif/.
#include "codecs/AvifImage.h"
#include "fuzz_graphic.h"

// Not findings of ours: libheif's AV1 decoding leaks the small data block it made when
// dav1d refuses a corrupt picture (Debian's libheif 1.15), and the encoders that the
// harness's re-encode starts keep process-wide tables (x265's, aom's) to the end.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libdav1d.so\nleak:libx265.so\nleak:libaom.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzGraphicHeader<vantrel::TAvifImage>(data, size);
  return FuzzGraphicLoad<vantrel::TAvifImage>(data, size);
}
