#pragma once

// What the GIF reader of the first frame and the reader of every frame share: the block
// identifiers and a bounds-checked cursor over the file in memory.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vantrel {

inline constexpr uint8_t GifExtensionIntroducer = 0x21;
inline constexpr uint8_t GifImageSeparator = 0x2C;
inline constexpr uint8_t GifTrailer = 0x3B;
inline constexpr uint8_t GifGraphicControlLabel = 0xF9;
inline constexpr uint8_t GifApplicationLabel = 0xFF;

// The data ended in the middle of a block. Only a missing block identifier
// counts as the end of the file; inside a block it is a read error.
struct TGifDataEnd {};

// Bounds-checked cursor over the file in memory.
class TGifInput {
 public:
  explicit TGifInput(std::span<const uint8_t> data) : FData(data) {}

  bool AtEnd() const { return FPos >= FData.size(); }
  size_t Position() const { return FPos; }

  uint8_t Byte() {
    if (AtEnd()) throw TGifDataEnd();
    return FData[FPos++];
  }
  uint16_t Word() {
    const uint8_t low = Byte();
    return static_cast<uint16_t>(low | Byte() << 8);
  }
  std::span<const uint8_t> Take(size_t count) {
    if (FData.size() - FPos < count) throw TGifDataEnd();
    const auto bytes = FData.subspan(FPos, count);
    FPos += count;
    return bytes;
  }
  // Data sub-blocks up to and including the zero-length terminator.
  void SkipSubBlocks() {
    for (uint8_t size; (size = Byte()) != 0;) Take(size);
  }

 private:
  std::span<const uint8_t> FData;
  size_t FPos = 0;
};

// Colour table of a frame: always 256 entries, red, green, blue, alpha (the
// order of an Rgba8 pixel, so entries are copied as they are).
using TGifColorTable = std::array<std::array<uint8_t, 4>, 256>;

}  // namespace vantrel
