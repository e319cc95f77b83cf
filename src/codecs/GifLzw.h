#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/Exception.h"
#include "platform/Stream.h"

namespace vantrel {

// Raised by the decoder for any malformed LZW stream, always with the text
// "Error when decoding GIF LZW data". Its own class so that a reader can drop
// the frame without swallowing other errors.
class EGifLzwError : public Exception {
 public:
  EGifLzwError() : Exception("Error when decoding GIF LZW data") {}
};

// Decodes GIF variable-length LZW codes (least significant bit first, 12 bits at
// most, deferred clear allowed) from the concatenated data sub-blocks of one
// image. Pixels are pulled in any number of pieces, so that a frame can be
// decoded row by row without holding all of its indices.
class TGifLzwDecoder {
 public:
  // minCodeSize must be 1..11: GIF89a lets the first code size start above 8,
  // while codes still grow to 12 bits at most. Anything else is a decoding error.
  TGifLzwDecoder(std::span<const uint8_t> data, int minCodeSize);

  // Writes exactly count indices; throws EGifLzwError when the data
  // is malformed or ends (data end or end code) before count indices were produced.
  // Above code size 8 a literal index can exceed 255: the 16-bit form gives it
  // as it is, the 8-bit form fails on it.
  void ReadPixels(uint16_t* out, size_t count);
  void ReadPixels(uint8_t* out, size_t count);

 private:
  static constexpr int MaxCodes = 4096;
  static constexpr int NoCode = -1;

  [[noreturn]] static void Fail();
  int ReadCode();
  void Reset();
  template <typename TIndex>
  void ReadPixelsAs(TIndex* out, size_t count);

  std::span<const uint8_t> FData;
  size_t FDataPos = 0;
  uint32_t FBitBuffer = 0;
  int FBitCount = 0;

  int FMinCodeSize;
  int FClearCode;
  int FEndCode;
  int FCodeSize = 0;
  int FNextCode = 0;
  int FOldCode = NoCode;
  uint16_t FOldFirst = 0;  // first index of the string of FOldCode

  uint16_t FPrefix[MaxCodes];
  uint16_t FSuffix[MaxCodes];
  uint16_t FFirst[MaxCodes];
  // Decoded string waiting to be handed out, stored reversed (last index first).
  uint16_t FStack[MaxCodes + 1];
  int FStackSize = 0;
};

// Encodes indices with GIF LZW and writes them as data sub-blocks of at most 255
// bytes, followed by the block terminator, to a stream (the minimum code size
// byte is the caller's). Output is buffered and written in large pieces.
class TGifLzwEncoder {
 public:
  // minCodeSize 2..8; every index must be below 2^minCodeSize.
  TGifLzwEncoder(TStream& stream, int minCodeSize);

  void WritePixels(const uint8_t* indices, size_t count);
  // Emits the last string, the end code, the final sub-block and the terminator.
  void Finish();

 private:
  static constexpr int MaxCodes = 4096;
  static constexpr int HashSize = 8192;  // power of two, about twice the table

  void EmitCode(int code);
  void FlushBlock();
  void ClearTable();
  int FindOrInsert(int prefix, uint8_t index, bool& found);

  TStream& FStream;
  int FMinCodeSize;
  int FClearCode;
  int FEndCode;
  int FCodeSize = 0;
  int FNextCode = 0;
  int FCurrent = -1;  // code of the string matched so far, -1 before the first pixel

  uint32_t FBitBuffer = 0;
  int FBitCount = 0;
  uint8_t FBlock[255];
  int FBlockSize = 0;
  std::vector<uint8_t> FOut;

  // Open-addressing table from (prefix code, index) to code; key 0 means empty.
  uint32_t FHashKey[HashSize];
  uint16_t FHashCode[HashSize];
};

}  // namespace vantrel
