#include "codecs/GifLzw.h"

#include <algorithm>
#include <cstring>

namespace vantrel {

// --- TGifLzwDecoder ---

namespace {
int CheckedMinCodeSize(int minCodeSize) {
  if (minCodeSize < 1 || minCodeSize > 11) throw EGifLzwError();
  return minCodeSize;
}
}  // namespace

TGifLzwDecoder::TGifLzwDecoder(std::span<const uint8_t> data, int minCodeSize)
    : FData(data),
      FMinCodeSize(CheckedMinCodeSize(minCodeSize)),
      FClearCode(1 << FMinCodeSize),
      FEndCode(FClearCode + 1) {
  for (int code = 0; code < FClearCode; ++code) {
    FPrefix[code] = 0;
    FSuffix[code] = static_cast<uint16_t>(code);
    FFirst[code] = static_cast<uint16_t>(code);
  }
  // Streams that do not start with a clear code are accepted: the state is that
  // of a fresh table.
  Reset();
}

void TGifLzwDecoder::Fail() {
  throw EGifLzwError();
}

void TGifLzwDecoder::Reset() {
  FCodeSize = FMinCodeSize + 1;
  FNextCode = FEndCode + 1;
  FOldCode = NoCode;
}

int TGifLzwDecoder::ReadCode() {
  while (FBitCount < FCodeSize) {
    if (FDataPos >= FData.size()) Fail();
    FBitBuffer |= static_cast<uint32_t>(FData[FDataPos++]) << FBitCount;
    FBitCount += 8;
  }
  const int code = static_cast<int>(FBitBuffer & ((1u << FCodeSize) - 1));
  FBitBuffer >>= FCodeSize;
  FBitCount -= FCodeSize;
  return code;
}

template <typename TIndex>
void TGifLzwDecoder::ReadPixelsAs(TIndex* out, size_t count) {
  while (count > 0) {
    if (FStackSize > 0) {
      const size_t n = std::min(count, static_cast<size_t>(FStackSize));
      for (size_t i = 0; i < n; ++i) {
        const uint16_t index = FStack[--FStackSize];
        if constexpr (sizeof(TIndex) == 1)
          if (index > 255) Fail();
        out[i] = static_cast<TIndex>(index);
      }
      out += n;
      count -= n;
      continue;
    }
    const int code = ReadCode();
    if (code == FClearCode) {
      Reset();
      continue;
    }
    // The end code before the frame is complete means missing pixels.
    if (code == FEndCode) Fail();
    if (FOldCode == NoCode) {
      if (code > FClearCode) Fail();
      FStack[FStackSize++] = static_cast<uint16_t>(code);
      FOldCode = code;
      FOldFirst = static_cast<uint16_t>(code);
      continue;
    }
    int walk = code;
    uint16_t first;
    if (code < FNextCode) {
      first = FFirst[code];
    } else if (code == FNextCode && FNextCode < MaxCodes) {
      // The string being defined by this very code: previous string plus its first index.
      first = FOldFirst;
      FStack[FStackSize++] = first;
      walk = FOldCode;
    } else {
      Fail();
    }
    while (walk > FEndCode) {
      FStack[FStackSize++] = FSuffix[walk];
      walk = FPrefix[walk];
    }
    FStack[FStackSize++] = static_cast<uint16_t>(walk);

    if (FNextCode < MaxCodes) {
      FPrefix[FNextCode] = static_cast<uint16_t>(FOldCode);
      FSuffix[FNextCode] = first;
      FFirst[FNextCode] = FOldFirst;
      ++FNextCode;
      // ">=" rather than "==": a minimum code size of 1 starts with a full table.
      if (FNextCode >= (1 << FCodeSize) && FCodeSize < 12) ++FCodeSize;
    }
    FOldCode = code;
    FOldFirst = first;
  }
}

void TGifLzwDecoder::ReadPixels(uint16_t* out, size_t count) {
  ReadPixelsAs(out, count);
}

void TGifLzwDecoder::ReadPixels(uint8_t* out, size_t count) {
  ReadPixelsAs(out, count);
}

// --- TGifLzwEncoder ---

TGifLzwEncoder::TGifLzwEncoder(TStream& stream, int minCodeSize)
    : FStream(stream), FMinCodeSize(minCodeSize), FClearCode(1 << minCodeSize), FEndCode(FClearCode + 1) {
  FOut.reserve(1 << 16);
  FCodeSize = FMinCodeSize + 1;
  EmitCode(FClearCode);
  ClearTable();
}

void TGifLzwEncoder::ClearTable() {
  std::memset(FHashKey, 0, sizeof FHashKey);
  FCodeSize = FMinCodeSize + 1;
  FNextCode = FEndCode + 1;
}

int TGifLzwEncoder::FindOrInsert(int prefix, uint8_t index, bool& found) {
  const uint32_t key = ((static_cast<uint32_t>(prefix) << 8) | index) + 1;
  uint32_t slot = (key * 2654435761u) >> (32 - 13);
  static_assert(HashSize == 1 << 13);
  while (FHashKey[slot] != 0) {
    if (FHashKey[slot] == key) {
      found = true;
      return FHashCode[slot];
    }
    slot = (slot + 1) & (HashSize - 1);
  }
  found = false;
  if (FNextCode < MaxCodes) {
    FHashKey[slot] = key;
    FHashCode[slot] = static_cast<uint16_t>(FNextCode);
  }
  return -1;
}

void TGifLzwEncoder::WritePixels(const uint8_t* indices, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t index = indices[i];
    if (FCurrent < 0) {
      FCurrent = index;
      continue;
    }
    bool found;
    const int code = FindOrInsert(FCurrent, index, found);
    if (found) {
      FCurrent = code;
      continue;
    }
    EmitCode(FCurrent);
    if (FNextCode == MaxCodes) {
      // Table full: start over rather than keep coding with a frozen table.
      EmitCode(FClearCode);
      ClearTable();
    } else {
      // The decoder defines each code one step later than we do; it widens its
      // codes when its next free code reaches 2^size, which is when we assign it.
      if (FNextCode == (1 << FCodeSize)) ++FCodeSize;
      ++FNextCode;
    }
    FCurrent = index;
  }
}

void TGifLzwEncoder::Finish() {
  if (FCurrent >= 0) {
    EmitCode(FCurrent);
    // The decoder adds one more entry on this last code and may widen before the end code.
    if (FNextCode == (1 << FCodeSize) && FCodeSize < 12) ++FCodeSize;
  }
  EmitCode(FEndCode);
  if (FBitCount > 0) {
    FBlock[FBlockSize++] = static_cast<uint8_t>(FBitBuffer);
    FBitBuffer = 0;
    FBitCount = 0;
    if (FBlockSize == 255) FlushBlock();
  }
  if (FBlockSize > 0) FlushBlock();
  FOut.push_back(0);
  FStream.Write(FOut.data(), FOut.size());
  FOut.clear();
}

void TGifLzwEncoder::EmitCode(int code) {
  FBitBuffer |= static_cast<uint32_t>(code) << FBitCount;
  FBitCount += FCodeSize;
  while (FBitCount >= 8) {
    FBlock[FBlockSize++] = static_cast<uint8_t>(FBitBuffer);
    FBitBuffer >>= 8;
    FBitCount -= 8;
    if (FBlockSize == 255) FlushBlock();
  }
}

void TGifLzwEncoder::FlushBlock() {
  FOut.push_back(static_cast<uint8_t>(FBlockSize));
  FOut.insert(FOut.end(), FBlock, FBlock + FBlockSize);
  FBlockSize = 0;
  if (FOut.size() >= (1u << 16)) {
    FStream.Write(FOut.data(), FOut.size());
    FOut.clear();
  }
}

}  // namespace vantrel
