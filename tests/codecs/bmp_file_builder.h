#pragma once

// Hand-built BMP files for the reader tests: every header field is spelled out,
// so a test shows exactly which bytes a reader meets.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vantrel::testing {

struct TBmpSpec {
  uint32_t HeaderSize = 40;  // 12, 40, 52, 56, 108, 124 (or anything, for broken files)
  int32_t Width = 1;
  int32_t Height = 1;
  uint16_t Planes = 1;
  uint16_t BitCount = 24;
  uint32_t Compression = 0;
  uint32_t ColorsUsed = 0;
  // Red, green, blue[, alpha]: inside a header of 52 bytes or more, else after a 40-byte one.
  std::vector<uint32_t> Masks;
  std::vector<uint32_t> Palette;  // 0xRRGGBB, stored as B,G,R(,0)
  std::vector<uint8_t> Pixels;    // stored pixel data, as it follows the offset
  std::optional<uint32_t> PixelOffset;
};

inline void PutLE(std::vector<uint8_t>& out, size_t at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

inline std::vector<uint8_t> BuildBmp(const TBmpSpec& spec) {
  const bool core = spec.HeaderSize == 12;
  const size_t masksAfter = spec.HeaderSize == 40 ? spec.Masks.size() * 4 : 0;
  const size_t entry = core ? 3 : 4;
  const size_t headerEnd = 14 + spec.HeaderSize + masksAfter;
  const size_t offset = spec.PixelOffset.value_or(static_cast<uint32_t>(headerEnd + entry * spec.Palette.size()));
  std::vector<uint8_t> out(std::max(offset, headerEnd + entry * spec.Palette.size()), 0);
  out[0] = 'B', out[1] = 'M';
  PutLE(out, 10, offset, 4);
  if (out.size() >= 18) PutLE(out, 14, spec.HeaderSize, 4);
  if (core) {
    PutLE(out, 18, static_cast<uint16_t>(spec.Width), 2);
    PutLE(out, 20, static_cast<uint16_t>(spec.Height), 2);
    PutLE(out, 22, spec.Planes, 2);
    PutLE(out, 24, spec.BitCount, 2);
  } else if (spec.HeaderSize >= 40) {
    PutLE(out, 18, static_cast<uint32_t>(spec.Width), 4);
    PutLE(out, 22, static_cast<uint32_t>(spec.Height), 4);
    PutLE(out, 26, spec.Planes, 2);
    PutLE(out, 28, spec.BitCount, 2);
    PutLE(out, 30, spec.Compression, 4);
    PutLE(out, 34, spec.Pixels.size(), 4);
    PutLE(out, 38, 2835, 4);
    PutLE(out, 42, 2835, 4);
    PutLE(out, 46, spec.ColorsUsed, 4);
    const size_t maxMasks = spec.HeaderSize == 40 ? spec.Masks.size() : (spec.HeaderSize - 40) / 4;
    if (spec.Masks.size() > maxMasks) throw std::logic_error("masks do not fit the header");
    for (size_t i = 0; i < spec.Masks.size(); ++i) PutLE(out, 54 + 4 * i, spec.Masks[i], 4);
  }
  size_t at = 14 + spec.HeaderSize + masksAfter;
  for (uint32_t rgb : spec.Palette) {
    out[at] = static_cast<uint8_t>(rgb), out[at + 1] = static_cast<uint8_t>(rgb >> 8);
    out[at + 2] = static_cast<uint8_t>(rgb >> 16);
    at += entry;
  }
  // An offset inside the headers keeps them whole; the pixels then follow the palette.
  if (offset >= at) out.resize(offset);
  out.insert(out.end(), spec.Pixels.begin(), spec.Pixels.end());
  PutLE(out, 2, out.size(), 4);
  return out;
}

// Rows as stored (first given = first in the file), each padded to 4 bytes.
inline std::vector<uint8_t> PaddedRows(const std::vector<std::vector<uint8_t>>& rows) {
  std::vector<uint8_t> out;
  for (const auto& row : rows) {
    out.insert(out.end(), row.begin(), row.end());
    out.resize((out.size() + 3) / 4 * 4, 0);
  }
  return out;
}

// Runs fn and gives the message of the exception it throws ("" when it throws none).
template <typename F>
std::string ThrownMessage(F&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

}  // namespace vantrel::testing
