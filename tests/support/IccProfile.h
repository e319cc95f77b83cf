/*
 * Builds the profile in one growing byte vector: a fixed header, then the tag table, then the tag
 * data. Small lambdas encode numbers and text in big-endian order, and the elements are collected
 * first because their count fixes where the data begins. The total size goes into the first header
 * field last, once everything is appended.
 */
#pragma once

// A small but complete ICC v4 display profile with Display P3 primaries and a gamma
// curve, made in code so that tests can attach a real, libpng-acceptable profile
// whose bytes they know. grey makes a grey ("GRAY", kTRC) profile instead.

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::testing {

inline std::vector<uint8_t> DisplayP3LikeProfile(const std::string& description = "Display P3 like (test)",
                                                 bool grey = false) {
  std::vector<uint8_t> p(128, 0);
  // Grows the buffer when needed, whereas text4 writes only into bytes that already exist.
  const auto put32 = [&](size_t at, uint32_t v) {
    if (p.size() < at + 4) p.resize(at + 4);
    for (int i = 0; i < 4; ++i) p[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  const auto text4 = [&](size_t at, const char* s) {
    for (int i = 0; i < 4; ++i) p[at + i] = static_cast<uint8_t>(s[i]);
  };
  // Signed 16.16 fixed point, rounded to nearest: 0.9642 becomes 63190 (0xF6D6), and -0.0011
  // becomes -72, stored as 0xFFFFFFB8.
  const auto fixed = [](double v) { return static_cast<uint32_t>(static_cast<int32_t>(v * 65536.0 + (v < 0 ? -0.5 : 0.5))); };
  put32(8, 0x04300000);
  text4(12, "mntr");
  text4(16, grey ? "GRAY" : "RGB ");
  text4(20, "XYZ ");
  const uint16_t date[6] = {2024, 1, 1, 0, 0, 0};
  for (int i = 0; i < 6; ++i) p[24 + 2 * i] = static_cast<uint8_t>(date[i] >> 8), p[25 + 2 * i] = static_cast<uint8_t>(date[i]);
  text4(36, "acsp");
  put32(68, fixed(0.9642)), put32(72, fixed(1.0)), put32(76, fixed(0.8249));

  // Tag elements, each 4-aligned, after a table of (signature, offset, size).
  struct TElement {
    const char* Signature;
    std::vector<uint8_t> Data;
  };
  const auto xyz = [&](double x, double y, double z) {
    std::vector<uint8_t> d = {'X', 'Y', 'Z', ' ', 0, 0, 0, 0};
    for (double v : {x, y, z})
      for (int i = 0; i < 4; ++i) d.push_back(static_cast<uint8_t>(fixed(v) >> (24 - 8 * i)));
    return d;
  };
  // One 12-byte record after a 16-byte head, hence text offset 28. Each char becomes a UTF-16 unit
  // with a zero high byte, so the text must be ASCII; length counts bytes, two per char.
  const auto mluc = [](const std::string& s) {
    std::vector<uint8_t> d = {'m', 'l', 'u', 'c', 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 12, 'e', 'n', 'U', 'S'};
    const uint32_t length = static_cast<uint32_t>(s.size() * 2);
    for (uint32_t v : {length, 28u})
      for (int i = 0; i < 4; ++i) d.push_back(static_cast<uint8_t>(v >> (24 - 8 * i)));
    for (char c : s) d.push_back(0), d.push_back(static_cast<uint8_t>(c));
    return d;
  };
  // A count of 1 means a single 8.8 fixed-point exponent: 0x0233 is 2 + 51/256, about 2.199.
  const std::vector<uint8_t> curve = {'c', 'u', 'r', 'v', 0, 0, 0, 0, 0, 0, 0, 1, 0x02, 0x33};  // gamma 2.2
  std::vector<TElement> elements = {{"desc", mluc(description)},
                                    {"cprt", mluc("No copyright, test data")},
                                    {"wtpt", xyz(0.9642, 1.0, 0.8249)}};
  if (grey) {
    elements.push_back({"kTRC", curve});
  } else {
    elements.push_back({"rXYZ", xyz(0.5151, 0.2412, -0.0011)});
    elements.push_back({"gXYZ", xyz(0.2920, 0.6922, 0.0419)});
    elements.push_back({"bXYZ", xyz(0.1571, 0.0666, 0.7841)});
    for (const char* trc : {"rTRC", "gTRC", "bTRC"}) elements.push_back({trc, curve});
  }
  put32(128, static_cast<uint32_t>(elements.size()));
  // Data starts after the header, the tag count and 12 bytes per entry: 240 for the nine colour
  // tags, 180 for the four grey ones.
  size_t offset = 132 + 12 * elements.size();
  p.resize(offset, 0);
  for (size_t i = 0; i < elements.size(); ++i) {
    const size_t entry = 132 + 12 * i;
    text4(entry, elements[i].Signature);
    put32(entry + 4, static_cast<uint32_t>(offset));
    // The recorded size leaves out the padding added below: a curve has 14 bytes but takes up 16.
    put32(entry + 8, static_cast<uint32_t>(elements[i].Data.size()));
    p.insert(p.end(), elements[i].Data.begin(), elements[i].Data.end());
    while (p.size() % 4) p.push_back(0);
    offset = p.size();
  }
  put32(0, static_cast<uint32_t>(p.size()));
  return p;
}

}  // namespace vantrel::testing
