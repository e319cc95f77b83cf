#include "codecs/CodedFrameSize.h"

#include <dav1d/dav1d.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace vantrel {

namespace {

// A meta box larger than this holds no ordinary still image's properties.
constexpr uint64_t MaxMetaBytes = uint64_t{16} << 20;

uint64_t BigEndian(const uint8_t* p, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | p[i];
  return value;
}

// One ISO base media box of a span: its type and its contents.
struct TBox {
  char Type[4];
  std::span<const uint8_t> Contents;
};

// The boxes of a span, in order; stops at the first that does not fit.
std::vector<TBox> Boxes(std::span<const uint8_t> data) {
  std::vector<TBox> boxes;
  for (size_t at = 0; data.size() - at >= 8;) {
    uint64_t size = BigEndian(data.data() + at, 4);
    size_t header = 8;
    if (size == 1) {
      if (data.size() - at < 16) break;
      size = BigEndian(data.data() + at + 8, 8);
      header = 16;
    } else if (size == 0) {
      size = data.size() - at;
    }
    if (size < header || size > data.size() - at) break;
    TBox box;
    std::memcpy(box.Type, data.data() + at + 4, 4);
    box.Contents = data.subspan(at + header, static_cast<size_t>(size) - header);
    boxes.push_back(box);
    at += static_cast<size_t>(size);
  }
  return boxes;
}

bool Is(const TBox& box, const char* type) {
  return std::memcmp(box.Type, type, 4) == 0;
}

// Bits of an HEVC NAL unit's payload, emulation prevention bytes (00 00 03) taken out.
class TBitReader {
 public:
  explicit TBitReader(std::span<const uint8_t> nal) {
    int zeros = 0;
    for (const uint8_t byte : nal) {
      if (byte == 3 && zeros >= 2) {  // 00 00 03: the 03 is not part of the payload
        zeros = 0;
        continue;
      }
      zeros = byte == 0 ? zeros + 1 : 0;
      FBytes.push_back(byte);
    }
  }
  bool Bits(int count, uint64_t& value) {
    value = 0;
    for (int i = 0; i < count; ++i) {
      if (FAt >= FBytes.size() * 8) return false;
      value = value << 1 | ((FBytes[FAt / 8] >> (7 - FAt % 8)) & 1);
      ++FAt;
    }
    return true;
  }
  bool Skip(int count) {
    uint64_t ignored = 0;
    for (; count > 32; count -= 32)
      if (!Bits(32, ignored)) return false;
    return Bits(count, ignored);
  }
  // Exp-Golomb, unsigned: at most 32 leading zeros.
  bool Golomb(uint64_t& value) {
    int zeros = 0;
    uint64_t bit = 0;
    for (;;) {
      if (!Bits(1, bit)) return false;
      if (bit) break;
      if (++zeros > 32) return false;
    }
    uint64_t rest = 0;
    if (!Bits(zeros, rest)) return false;
    value = (uint64_t{1} << zeros) - 1 + rest;
    return true;
  }

 private:
  std::vector<uint8_t> FBytes;
  size_t FAt = 0;
};

// The sequence parameter sets of an hvcC property's NAL arrays (ISO/IEC 14496-15, 8.3.3).
void ConsiderHevc(std::optional<TCodedFrameSize>& largest, std::span<const uint8_t> hvcc) {
  if (hvcc.size() < 23) return;
  const size_t arrays = hvcc[22];
  size_t at = 23;
  for (size_t a = 0; a < arrays && hvcc.size() - at >= 3; ++a) {
    const int type = hvcc[at] & 0x3F;
    const size_t count = size_t{hvcc[at + 1]} << 8 | hvcc[at + 2];
    at += 3;
    for (size_t n = 0; n < count && hvcc.size() - at >= 2; ++n) {
      const size_t length = size_t{hvcc[at]} << 8 | hvcc[at + 1];
      at += 2;
      if (length > hvcc.size() - at) return;
      if (type == 33)
        if (const std::optional<TCodedFrameSize> size = HevcPictureSize(hvcc.subspan(at, length)))
          if (!largest || size->Width * size->Height > largest->Width * largest->Height) largest = size;
      at += length;
    }
  }
}

// Reads the bytes at an offset of the file: the start of an item's data.
using TReadAt = std::vector<uint8_t> (*)(void* source, uint64_t offset, uint64_t count);

// Bytes of an item's start enough for the OBUs before its frame: the temporal delimiter and
// the sequence header.
constexpr uint64_t ItemStartBytes = 4096;

void ConsiderAv1(std::optional<TCodedFrameSize>& largest, std::span<const uint8_t> obus) {
  Dav1dSequenceHeader sequence{};
  if (obus.empty() || dav1d_parse_sequence_header(&sequence, obus.data(), obus.size()) != 0) return;
  if (!largest || int64_t{sequence.max_width} * sequence.max_height > largest->Width * largest->Height)
    largest = TCodedFrameSize{sequence.max_width, sequence.max_height};
}

// The items' data in the file, by the iloc box (ISO/IEC 14496-12, 8.11.3): the start of
// each item stored in the file itself (construction method 0), its first extent.
std::vector<std::pair<uint64_t, uint64_t>> ItemStarts(std::span<const uint8_t> iloc) {
  std::vector<std::pair<uint64_t, uint64_t>> starts;
  size_t at = 0;
  const auto take = [&](int bytes, uint64_t& value) {
    if (bytes == 0) return (value = 0, true);
    if (iloc.size() - at < static_cast<size_t>(bytes)) return false;
    value = BigEndian(iloc.data() + at, bytes);
    at += static_cast<size_t>(bytes);
    return true;
  };
  uint64_t version = 0, flags = 0, sizes = 0, items = 0;
  if (!take(1, version) || !take(3, flags) || !take(2, sizes) || version > 2) return starts;
  const int offsetSize = static_cast<int>(sizes >> 12 & 15), lengthSize = static_cast<int>(sizes >> 8 & 15);
  const int baseSize = static_cast<int>(sizes >> 4 & 15), indexSize = version >= 1 ? static_cast<int>(sizes & 15) : 0;
  const auto valid = [](int size) { return size == 0 || size == 4 || size == 8; };
  if (!valid(offsetSize) || !valid(lengthSize) || !valid(baseSize) || !valid(indexSize)) return starts;
  if (!take(version < 2 ? 2 : 4, items)) return starts;
  for (uint64_t item = 0; item < items; ++item) {
    uint64_t id = 0, method = 0, reference = 0, base = 0, extents = 0;
    if (!take(version < 2 ? 2 : 4, id)) break;
    if (version >= 1 && !take(2, method)) break;
    if (!take(2, reference) || !take(baseSize, base) || !take(2, extents)) break;
    for (uint64_t extent = 0; extent < extents; ++extent) {
      uint64_t index = 0, offset = 0, length = 0;
      if (!take(indexSize, index) || !take(offsetSize, offset) || !take(lengthSize, length)) return starts;
      if (extent == 0 && (method & 15) == 0 && reference == 0) starts.emplace_back(base + offset, length);
    }
  }
  return starts;
}

// The largest frame of the coded pictures of a meta box's contents (after its version): each
// picture's header in its configuration property, and an AV1 item's at the start of its data.
std::optional<TCodedFrameSize> LargestInMeta(std::span<const uint8_t> meta, TCodedFormat format, void* source,
                                             TReadAt readAt) {
  if (meta.size() < 4) return std::nullopt;
  std::optional<TCodedFrameSize> largest;
  for (const TBox& box : Boxes(meta.subspan(4))) {
    if (Is(box, "iprp"))
      for (const TBox& ipco : Boxes(box.Contents))
        if (Is(ipco, "ipco"))
          for (const TBox& property : Boxes(ipco.Contents)) {
            // av1C: four bytes of configuration, then the configuration OBUs, often none.
            if (format == TCodedFormat::Av1 && Is(property, "av1C") && property.Contents.size() > 4)
              ConsiderAv1(largest, property.Contents.subspan(4));
            if (format == TCodedFormat::Hevc && Is(property, "hvcC")) ConsiderHevc(largest, property.Contents);
          }
    if (format == TCodedFormat::Av1 && Is(box, "iloc"))
      for (const auto& [offset, length] : ItemStarts(box.Contents)) {
        const std::vector<uint8_t> start = readAt(source, offset, std::min(length == 0 ? ItemStartBytes : length,
                                                                            ItemStartBytes));
        ConsiderAv1(largest, start);  // anything but AV1 data has no sequence header
      }
  }
  return largest;
}

}  // namespace

std::optional<TCodedFrameSize> LargestCodedFrame(std::span<const uint8_t> file, TCodedFormat format) {
  const TReadAt readAt = [](void* source, uint64_t offset, uint64_t count) {
    const auto& data = *static_cast<std::span<const uint8_t>*>(source);
    if (offset >= data.size()) return std::vector<uint8_t>();
    const auto begin = data.begin() + static_cast<ptrdiff_t>(offset);
    return std::vector<uint8_t>(begin, begin + static_cast<ptrdiff_t>(std::min<uint64_t>(count, data.size() - offset)));
  };
  for (const TBox& box : Boxes(file))
    if (Is(box, "meta")) return LargestInMeta(box.Contents, format, &file, readAt);
  return std::nullopt;
}

std::optional<TCodedFrameSize> LargestCodedFrame(TStream& stream, TCodedFormat format) {
  struct TSource {
    TStream& Stream;
    int64_t Start;
  } source{stream, stream.Position()};
  const TReadAt readAt = [](void* from, uint64_t offset, uint64_t count) {
    auto& s = *static_cast<TSource*>(from);
    const int64_t size = s.Stream.Size() - s.Start;
    if (offset >= static_cast<uint64_t>(size)) return std::vector<uint8_t>();
    std::vector<uint8_t> bytes(static_cast<size_t>(std::min<uint64_t>(count, static_cast<uint64_t>(size) - offset)));
    s.Stream.SetPosition(s.Start + static_cast<int64_t>(offset));
    bytes.resize(s.Stream.Read(bytes.data(), bytes.size()));
    return bytes;
  };
  const int64_t end = stream.Size();
  for (int64_t at = source.Start; end - at >= 8;) {
    stream.SetPosition(at);
    uint8_t header[16];
    if (stream.Read(header, 8) != 8) break;
    uint64_t size = BigEndian(header, 4);
    int64_t headerBytes = 8;
    if (size == 1) {
      if (stream.Read(header + 8, 8) != 8) break;
      size = BigEndian(header + 8, 8);
      headerBytes = 16;
    } else if (size == 0) {
      size = static_cast<uint64_t>(end - at);
    }
    if (size < static_cast<uint64_t>(headerBytes) || size > static_cast<uint64_t>(end - at)) break;
    if (std::memcmp(header + 4, "meta", 4) == 0) {
      if (size - headerBytes > MaxMetaBytes) return std::nullopt;
      std::vector<uint8_t> meta(static_cast<size_t>(size - headerBytes));
      if (stream.Read(meta.data(), meta.size()) != meta.size()) return std::nullopt;
      return LargestInMeta(meta, format, &source, readAt);
    }
    at += static_cast<int64_t>(size);
  }
  return std::nullopt;
}

std::optional<TCodedFrameSize> HevcPictureSize(std::span<const uint8_t> nal) {
  // The NAL header: type 33 is a sequence parameter set (ITU-T H.265, 7.3.2.2).
  if (nal.size() < 2 || ((nal[0] >> 1) & 0x3F) != 33) return std::nullopt;
  TBitReader bits(nal.subspan(2));
  uint64_t value = 0, subLayers = 0;
  if (!bits.Skip(4) || !bits.Bits(3, subLayers) || !bits.Skip(1)) return std::nullopt;
  // profile_tier_level: the general profile and level, then the sub-layers'.
  if (!bits.Skip(96)) return std::nullopt;
  bool profilePresent[8] = {}, levelPresent[8] = {};
  for (uint64_t i = 0; i < subLayers; ++i) {
    if (!bits.Bits(1, value)) return std::nullopt;
    profilePresent[i] = value != 0;
    if (!bits.Bits(1, value)) return std::nullopt;
    levelPresent[i] = value != 0;
  }
  if (subLayers > 0 && !bits.Skip(2 * static_cast<int>(8 - subLayers))) return std::nullopt;
  for (uint64_t i = 0; i < subLayers; ++i)
    if ((profilePresent[i] && !bits.Skip(88)) || (levelPresent[i] && !bits.Skip(8))) return std::nullopt;
  uint64_t chroma = 0, width = 0, height = 0;
  if (!bits.Golomb(value) || !bits.Golomb(chroma)) return std::nullopt;
  if (chroma == 3 && !bits.Skip(1)) return std::nullopt;
  if (!bits.Golomb(width) || !bits.Golomb(height) || width == 0 || height == 0 || width > (uint64_t{1} << 31) ||
      height > (uint64_t{1} << 31))
    return std::nullopt;
  return TCodedFrameSize{static_cast<int64_t>(width), static_cast<int64_t>(height)};
}

}  // namespace vantrel
