#pragma once

#include <cstdint>

namespace vantrel {

// A colour of four 16-bit channels; 0 is none, 65535 full.
struct TFPColor {
  uint16_t Red = 0;
  uint16_t Green = 0;
  uint16_t Blue = 0;
  uint16_t Alpha = 0;

  friend bool operator==(const TFPColor&, const TFPColor&) = default;
};

inline constexpr TFPColor colTransparent{0, 0, 0, 0};

// 8-bit storage: a byte v reads as v * 257, a 16-bit channel is stored as its high byte.
constexpr uint16_t ByteToChannel(uint8_t v) { return static_cast<uint16_t>(v * 257); }
constexpr uint8_t ChannelToByte(uint16_t x) { return static_cast<uint8_t>(x >> 8); }

}  // namespace vantrel
