#pragma once

// Splitting one fuzzer input into the pieces a harness needs.

#include <cstddef>
#include <cstdint>
#include <string>

// Reads the input front to back: single bytes, or text up to the next zero byte.
class TFuzzInput {
 public:
  TFuzzInput(const uint8_t* data, size_t size) : FData(data), FSize(size) {}

  uint8_t Byte() { return FPos < FSize ? FData[FPos++] : 0; }
  // Up to (not including) the next zero byte, which is consumed; the rest when there is none.
  std::string Text() {
    std::string text;
    while (FPos < FSize && FData[FPos] != 0) text += static_cast<char>(FData[FPos++]);
    if (FPos < FSize) ++FPos;
    return text;
  }

 private:
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
};
