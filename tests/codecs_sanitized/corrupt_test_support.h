#pragma once

// What the corrupt-file tests load: a fixture's bytes, and the outcome of reading a file the way
// a run does (its plan from the header first, then the whole decode), with any error the
// graphic raised.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "platform/Stream.h"

namespace vantrel::testing {

// A file of tests/fixtures, by its path below that folder.
inline std::vector<uint8_t> Fixture(const std::string& name) {
  std::ifstream in(std::string(VANTREL_FIXTURES_DIR) + "/" + name, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct TOutcome {
  std::optional<std::string> Error;
  int Width = 0, Height = 0;
  size_t Bytes = 0;
};

template <typename T>
TOutcome Load(const std::vector<uint8_t>& bytes) {
  // The header reader may fail as it likes: the decode says what the file is.
  try {
    TBytesViewStream stream(bytes);
    if (T::IsStreamFormat(stream)) T::ReadHeader(stream);
  } catch (const Exception&) {
  }
  T graphic;
  TOutcome outcome;
  try {
    graphic.LoadFromBytes(bytes);
  } catch (const Exception& e) {
    outcome.Error = e.what();
    return outcome;
  }
  outcome.Width = graphic.Width();
  outcome.Height = graphic.Height();
  outcome.Bytes = graphic.Image().ByteSize();
  return outcome;
}

}  // namespace vantrel::testing
