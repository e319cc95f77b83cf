#pragma once

// Builds GIF files block by block for the reader tests. Its LZW coder shares no
// code with ours: it writes only single-index codes and clears the table before
// the code width could grow, which every GIF decoder must accept.

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::testing {

using TGifRgb = std::array<uint8_t, 3>;

// LZW data of the indices (without the code size byte or sub-block framing).
inline std::vector<uint8_t> LiteralLzw(const std::vector<uint8_t>& indices, int minCodeSize, bool endCode = true) {
  const int clear = 1 << minCodeSize;
  const int width = minCodeSize + 1;
  // After a clear the decoder adds one entry per code from the second on and
  // widens when its next code reaches 2^width: stay below that.
  const size_t perClear = static_cast<size_t>(std::max(1, clear - 2));
  std::vector<uint8_t> out;
  uint32_t buffer = 0;
  int bits = 0;
  auto emit = [&](int code) {
    buffer |= static_cast<uint32_t>(code) << bits;
    bits += width;
    while (bits >= 8) {
      out.push_back(static_cast<uint8_t>(buffer));
      buffer >>= 8;
      bits -= 8;
    }
  };
  for (size_t i = 0; i < indices.size(); ++i) {
    if (i % perClear == 0) emit(clear);
    emit(indices[i]);
  }
  if (indices.empty()) emit(clear);
  if (endCode) emit(clear + 1);
  if (bits > 0) out.push_back(static_cast<uint8_t>(buffer));
  return out;
}

struct TGifTestFrame {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  std::vector<uint8_t> Indices{};     // rows in storage order (already interlaced if Interlaced)
  std::vector<TGifRgb> LocalTable{};  // empty: none; size must be a power of two >= 2
  bool Interlaced = false;
  int MinCodeSize = 8;
  std::optional<std::vector<uint8_t>> RawLzw{};  // replaces the LZW data of Indices
};

class TGifFileBuilder {
 public:
  // Header and, when the table is not empty, the global colour table.
  TGifFileBuilder& Header(int width, int height, const std::vector<TGifRgb>& globalTable = {},
                          uint8_t backgroundIndex = 0, const char* signature = "GIF89a") {
    Append(std::string(signature));
    Word(width);
    Word(height);
    Byte(static_cast<uint8_t>(globalTable.empty() ? 0x70 : 0xF0 | TableSizeBits(globalTable.size())));
    Byte(backgroundIndex);
    Byte(0);
    Table(globalTable);
    return *this;
  }

  // disposal: 0 none, 1 keep, 2 background, 3 previous.
  TGifFileBuilder& Control(std::optional<uint8_t> transparentIndex, int delay = 10, int disposal = 0) {
    Bytes({0x21, 0xF9, 4, static_cast<uint8_t>((transparentIndex ? 1 : 0) | disposal << 2)});
    Word(delay);
    Bytes({transparentIndex.value_or(0), 0});
    return *this;
  }

  TGifFileBuilder& Loop(int count, const char* identifier = "NETSCAPE2.0") {
    Bytes({0x21, 0xFF, 11});
    Append(identifier);
    Bytes({3, 1});
    Word(count);
    Byte(0);
    return *this;
  }

  TGifFileBuilder& Comment(const std::string& text) {
    Bytes({0x21, 0xFE});
    SubBlocks(std::vector<uint8_t>(text.begin(), text.end()));
    return *this;
  }

  TGifFileBuilder& Frame(const TGifTestFrame& frame) {
    Byte(0x2C);
    Word(frame.Left);
    Word(frame.Top);
    Word(frame.Width);
    Word(frame.Height);
    uint8_t packed = frame.Interlaced ? 0x40 : 0;
    if (!frame.LocalTable.empty()) packed |= 0x80 | TableSizeBits(frame.LocalTable.size());
    Byte(packed);
    Table(frame.LocalTable);
    Byte(static_cast<uint8_t>(frame.MinCodeSize));
    SubBlocks(frame.RawLzw ? *frame.RawLzw : LiteralLzw(frame.Indices, frame.MinCodeSize));
    return *this;
  }

  TGifFileBuilder& Trailer() { return Byte(0x3B); }

  TGifFileBuilder& Byte(uint8_t value) {
    FBytes.push_back(value);
    return *this;
  }
  TGifFileBuilder& Bytes(std::initializer_list<uint8_t> values) {
    FBytes.insert(FBytes.end(), values);
    return *this;
  }
  TGifFileBuilder& Word(int value) {
    Byte(static_cast<uint8_t>(value & 0xFF));
    return Byte(static_cast<uint8_t>((value >> 8) & 0xFF));
  }
  TGifFileBuilder& Append(const std::string& text) {
    FBytes.insert(FBytes.end(), text.begin(), text.end());
    return *this;
  }
  // Data sub-blocks of at most 255 bytes and the terminator.
  TGifFileBuilder& SubBlocks(const std::vector<uint8_t>& data) {
    for (size_t i = 0; i < data.size(); i += 255) {
      const size_t n = std::min<size_t>(255, data.size() - i);
      Byte(static_cast<uint8_t>(n));
      FBytes.insert(FBytes.end(), data.begin() + static_cast<std::ptrdiff_t>(i),
                    data.begin() + static_cast<std::ptrdiff_t>(i + n));
    }
    return Byte(0);
  }

  const std::vector<uint8_t>& Result() const { return FBytes; }

 private:
  static uint8_t TableSizeBits(size_t entries) {
    uint8_t bits = 0;
    while ((size_t{2} << bits) < entries) ++bits;
    return bits;
  }
  void Table(const std::vector<TGifRgb>& table) {
    for (const auto& entry : table) Bytes({entry[0], entry[1], entry[2]});
  }

  std::vector<uint8_t> FBytes;
};

}  // namespace vantrel::testing
