#pragma once

#include <cstdint>

namespace vantrel {

// A size or position: X is the width (column), Y the height (row).
struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

// Right and Bottom are exclusive.
struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;

  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

// 0x00BBGGRR, red in the low byte; clNone for no colour.
using TColor = int32_t;
inline constexpr TColor clNone = 0x1FFFFFFF;

}  // namespace vantrel
