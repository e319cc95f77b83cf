#pragma once

// The on-disk layout of BMP files, shared by the reader and the writer.

#include <cstddef>
#include <cstdint>

namespace vantrel::bmp {

inline constexpr size_t FileHeaderSize = 14;
// Information header sizes by version; the size field tells them apart.
inline constexpr uint32_t CoreHeaderSize = 12;  // 16-bit width and height, 3-byte palette entries
inline constexpr uint32_t InfoHeaderSize = 40;
inline constexpr uint32_t V2HeaderSize = 52;  // + red, green and blue masks
inline constexpr uint32_t V3HeaderSize = 56;  // + alpha mask
inline constexpr uint32_t V4HeaderSize = 108;
inline constexpr uint32_t V5HeaderSize = 124;

enum TCompression : uint32_t {
  BI_RGB = 0,
  BI_RLE8 = 1,
  BI_RLE4 = 2,
  BI_BITFIELDS = 3,
  BI_JPEG = 4,
  BI_PNG = 5,
  BI_ALPHABITFIELDS = 6,
};

// Bytes of one stored row: bits rounded up to whole 32-bit words.
constexpr uint64_t RowStride(uint64_t width, uint32_t bitsPerPixel) {
  return (width * bitsPerPixel + 31) / 32 * 4;
}

inline uint16_t GetU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t GetI32(const uint8_t* p) {
  return static_cast<int32_t>(GetU32(p));
}

inline void PutU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
  PutU16(p, v);
  PutU16(p + 2, v >> 16);
}

}  // namespace vantrel::bmp
