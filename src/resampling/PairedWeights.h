#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantrel {

struct TTapTable;

// The fixed-point weights of a Kernel table laid out for the SIMD row passes, which
// multiply and add two pixels' channels at once (16-bit products summed in pairs): per
// entry its taps in pairs (j, j + 1), each pair as eight 16-bit weights
// w[j] w[j+1] per channel lane (four lanes; with three channels the fourth is 0),
// zero-padded to whole groups of four pairs (eight taps) and on 64-byte boundaries.
// Building it is plain code, callable on any CPU.
class TPairedWeights {
 public:
  TPairedWeights(const TTapTable& table, int channels);
  // Weights of entry i: Groups() groups of 32 values.
  const int16_t* Entry(int i) const { return Values_.data() + Offset_ + static_cast<size_t>(i) * Stride(); }
  int Groups() const { return Groups_; }
  size_t Stride() const { return static_cast<size_t>(Groups_) * 32; }

 private:
  std::vector<int16_t> Values_;
  size_t Offset_ = 0;
  int Groups_ = 0;
};

}  // namespace vantrel
