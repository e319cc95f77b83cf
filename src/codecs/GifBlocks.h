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

// Which images of a GIF are shown together as one frame. An image with no delay is drawn
// with the images after it up to the next one with a delay, and shown with it: files made
// of several images a frame (more than 256 colours, a change drawn in pieces) are one frame
// a picture, as the format means them. Where no image has a delay, each image is a frame of
// its own, as browsers show such files.
class TGifFrameGrouping {
 public:
  void Image(bool delayed) {
    ++FImages;
    if (delayed) {
      ++FDelayed;
      FUndelayedAtEnd = false;
    } else {
      FUndelayedAtEnd = true;
    }
  }
  // Each image ends a frame where no image has a delay; else a delayed image does, and the
  // undelayed images after the last delayed one make a last frame.
  bool EndsFrames(bool delayed) const { return FDelayed == 0 || delayed; }
  int64_t Frames() const { return FDelayed == 0 ? FImages : FDelayed + (FUndelayedAtEnd ? 1 : 0); }

 private:
  int64_t FImages = 0;
  int64_t FDelayed = 0;
  bool FUndelayedAtEnd = false;
};

// Colour table of a frame: always 256 entries, red, green, blue, alpha (the
// order of an Rgba8 pixel, so entries are copied as they are).
using TGifColorTable = std::array<std::array<uint8_t, 4>, 256>;

}  // namespace vantrel
