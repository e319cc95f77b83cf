#pragma once

#include <cmath>
#include <cstdint>

namespace vantrel {

// Nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4). Relies on the
// default rounding mode (to nearest), which the program never changes. The value must
// lie within the range of int64_t.
inline int64_t RoundHalfEven(long double x) {
  return static_cast<int64_t>(std::nearbyintl(x));
}

}  // namespace vantrel
