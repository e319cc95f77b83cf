// libFuzzer harness for the PNG decoder (TPortableNetworkGraphic::LoadFromBytes).
// Built as a CMake target with -DVANTREL_FUZZERS=ON (clang); seeds in seeds/png/.
#include <zlib.h>

#include "codecs/PortableNetworkGraphic.h"
#include "fuzz_graphic.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

// Mutations almost always break a chunk CRC, and the decoder rejects those at
// once; mend the CRCs afterwards so that the mutated chunk contents get decoded.
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int) {
  size = LLVMFuzzerMutate(data, size, maxSize);
  size_t at = 8;
  while (at + 12 <= size) {
    const uint32_t length = BigEndian32(data + at);
    if (length > size - at - 12) break;
    const uint32_t crc = static_cast<uint32_t>(crc32(0, data + at + 4, length + 4));
    uint8_t* field = data + at + 8 + length;
    field[0] = static_cast<uint8_t>(crc >> 24), field[1] = static_cast<uint8_t>(crc >> 16);
    field[2] = static_cast<uint8_t>(crc >> 8), field[3] = static_cast<uint8_t>(crc);
    at += 12 + length;
  }
  return size;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return FuzzGraphicLoad<vantrel::TPortableNetworkGraphic>(data, size);
}
