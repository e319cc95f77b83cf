// The SIMD horizontal passes called directly on single rows, against a sum written
// from the rule (nearbyint rounds halves to even under the default rounding mode).
// Each row ends where an unreadable page begins, so a read past the row faults.

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "resampling/ImageResamplers.h"
#include "resampling/PairedWeights.h"
#include "resampling/RowFilterAvx2.h"
#include "resampling/RowFilterAvx512.h"
#include "resampling/TapTable.h"

using namespace vantrel;

namespace {

// Pages for one row whose last byte is followed by a page without access.
class GuardedRow {
 public:
  explicit GuardedRow(size_t bytes) {
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    Usable_ = (bytes + page - 1) / page * page;
    Size_ = Usable_ + page;
    void* base = ::mmap(nullptr, Size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) throw std::runtime_error("mmap failed");
    Base_ = static_cast<uint8_t*>(base);
    if (::mprotect(Base_ + Usable_, page, PROT_NONE) != 0) throw std::runtime_error("mprotect failed");
    Row_ = Base_ + Usable_ - bytes;
  }
  GuardedRow(const GuardedRow&) = delete;
  GuardedRow& operator=(const GuardedRow&) = delete;
  ~GuardedRow() { ::munmap(Base_, Size_); }
  uint8_t* Row() const { return Row_; }

 private:
  uint8_t* Base_ = nullptr;
  uint8_t* Row_ = nullptr;
  size_t Usable_ = 0, Size_ = 0;
};

struct RowCase {
  std::string Label;
  int Width = 0;
  int Taps = 0;
  std::vector<int32_t> FirstIndex;
  std::vector<double> ByteWeights;  // weight * 257, as the engine passes them
};

RowCase FromTable(int oldSize, int newSize) {
  static const auto lanczos = CreateImageResampler(5);
  const TTapTable table = BuildTapTable(oldSize, newSize, dynamic_cast<const TFPBaseInterpolation&>(*lanczos));
  RowCase c{std::to_string(oldSize) + " -> " + std::to_string(newSize), oldSize, table.TapCount, table.FirstIndex, {}};
  for (float w : table.WeightData) c.ByteWeights.push_back(257.0 * w);
  return c;
}

// Random weights up to 1.5 each, so that sums pass 65535 and saturate; the last
// entries start at the last possible pixel.
RowCase RandomWeights(int width, int taps, int count, std::mt19937& random) {
  RowCase c{"random " + std::to_string(width) + " px, " + std::to_string(taps) + " taps", width, taps, {}, {}};
  std::uniform_int_distribution<int> first(0, width - taps);
  std::uniform_real_distribution<float> weight(0.0f, 1.5f);
  for (int i = 0; i < count; ++i) c.FirstIndex.push_back(i + 2 >= count ? width - taps : first(random));
  std::sort(c.FirstIndex.begin(), c.FirstIndex.end());  // ascending, as in every tap table
  for (int i = 0; i < count * taps; ++i) c.ByteWeights.push_back(257.0 * weight(random));
  return c;
}

std::vector<uint16_t> Expected(const RowCase& c, int channels, const uint8_t* row) {
  std::vector<uint16_t> out;
  for (size_t i = 0; i < c.FirstIndex.size(); ++i)
    for (int k = 0; k < channels; ++k) {
      double sum = 0;
      for (int j = 0; j < c.Taps; ++j)
        sum += std::nearbyint(row[(c.FirstIndex[i] + j) * channels + k] * c.ByteWeights[i * c.Taps + j]);
      out.push_back(static_cast<uint16_t>(std::min(sum, 65535.0)));
    }
  return out;
}

std::vector<RowCase> Cases() {
  std::vector<RowCase> cases;
  std::mt19937 random(404);
  for (int taps = 2; taps <= 20; ++taps) {
    for (int newSize : {1, 2, 5, 13}) cases.push_back(FromTable(taps * newSize - (taps * 7) % newSize, newSize));
    cases.push_back(RandomWeights(taps + 1, taps, 3, random));
    cases.push_back(RandomWeights(3 * taps + 40, taps, 60, random));
  }
  for (const auto& [oldSize, newSize] : {std::pair{2, 5}, {3, 40}, {17, 40}, {9, 10}})
    cases.push_back(FromTable(oldSize, newSize));
  return cases;
}

constexpr uint16_t Untouched = 0xA5A5;

}  // namespace

TEST(RowFilters, SimdPassesGiveTheRuleSumsUpToTheRowEnd) {
  const bool avx2 = RowFilterAvx2Enabled(), avx512 = RowFilterAvx512Enabled();
  if (!avx2 && !avx512) GTEST_SKIP() << "no SIMD pass on this CPU";
  std::mt19937 random(405);
  std::uniform_int_distribution<int> byte(0, 255);
  std::set<int> tapCounts;
  for (const RowCase& c : Cases()) {
    tapCounts.insert(c.Taps);
    const int count = static_cast<int>(c.FirstIndex.size());
    for (int channels : {3, 4}) {
      SCOPED_TRACE(c.Label + ", " + std::to_string(channels) + " channels");
      GuardedRow row(static_cast<size_t>(c.Width) * channels);
      for (int i = 0; i < c.Width * channels; ++i)
        row.Row()[i] = static_cast<uint8_t>(byte(random) < 80 ? 255 : byte(random));
      const std::vector<uint16_t> expected = Expected(c, channels, row.Row());
      // Room after the entries: the AVX2 pass may store one value there, the AVX-512 pass none.
      std::vector<uint16_t> out(expected.size() + 4, Untouched);
      if (avx512) {
        TRowWeightsAvx512 weights(channels, c.ByteWeights.data(), c.Taps, count);
        FilterRowAvx512(channels, row.Row(), out.data(), c.FirstIndex.data(), weights, c.Taps, count);
        EXPECT_EQ(std::vector<uint16_t>(out.begin(), out.begin() + expected.size()), expected) << "AVX-512";
        EXPECT_EQ(std::vector<uint16_t>(out.begin() + expected.size(), out.end()), std::vector<uint16_t>(4, Untouched));
      }
      if (avx2) {
        // With three channels the AVX2 pass reads a byte past each tap: it takes the
        // entries that end before the last pixel.
        int end = count;
        while (channels == 3 && end > 0 && c.FirstIndex[end - 1] + c.Taps >= c.Width) --end;
        std::fill(out.begin(), out.end(), Untouched);
        FilterRowAvx2(channels, row.Row(), out.data(), c.FirstIndex.data(), c.ByteWeights.data(), c.Taps, end);
        const size_t values = static_cast<size_t>(end) * channels;
        EXPECT_EQ(std::vector<uint16_t>(out.begin(), out.begin() + values),
                  std::vector<uint16_t>(expected.begin(), expected.begin() + values))
            << "AVX2";
        if (channels == 3) {
          // The same entries from a table with one weight per source byte.
          const TRowWeightsAvx512 spread(3, c.ByteWeights.data(), c.Taps, count);
          std::fill(out.begin(), out.end(), Untouched);
          FilterRowAvx2Rgb(row.Row(), out.data(), c.FirstIndex.data(), spread.Data(), c.Taps, end);
          EXPECT_EQ(std::vector<uint16_t>(out.begin(), out.begin() + values),
                    std::vector<uint16_t>(expected.begin(), expected.begin() + values))
              << "AVX2, a weight per byte";
        }
      }
    }
  }
  for (int taps = 2; taps <= 20; ++taps) EXPECT_TRUE(tapCounts.count(taps)) << taps;
}

// The fixed-point passes of a kernel table: random 16-bit weights with negative ones and sums
// beyond both ends of 0..65535, against (sum * 257 + half) >> bits clamped, worked out here.
TEST(RowFilters, FixedPointPassesGiveTheRuleSumsUpToTheirReach) {
  const bool avx2 = RowFilterAvx2Enabled(), avx512 = RowFilterAvx512Enabled();
  if (!avx2 && !avx512) GTEST_SKIP() << "no SIMD pass on this CPU";
  std::mt19937 random(406);
  std::uniform_int_distribution<int> byte(0, 255);
  for (const int taps : {2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33}) {
    for (const int bits : {14, 11}) {
      TTapTable table;
      table.Kind = TTapTableKind::Kernel;
      table.TapCount = taps;
      table.FractionBits = bits;
      const int width = 3 * taps + 20, count = 40;
      std::uniform_int_distribution<int> first(0, width - taps);
      for (int i = 0; i < count; ++i) table.FirstIndex.push_back(i + 2 >= count ? width - taps : first(random));
      std::sort(table.FirstIndex.begin(), table.FirstIndex.end());
      // Up to 2^bits * 1.8 of absolute weight per entry: 32 bits hold every sum times 257.
      const int reach = (1 << bits) * 18 / 10 / taps;
      // By thirds: all weights at the most (sums past 65535), mostly negative (below 0), mixed.
      std::uniform_int_distribution<int> negative(-reach, reach / 4), mixed(-reach / 3, reach);
      for (int i = 0; i < count; ++i)
        for (int j = 0; j < taps; ++j)
          table.FixedWeightData.push_back(
              static_cast<int16_t>(i % 3 == 0 ? reach : i % 3 == 1 ? negative(random) : mixed(random)));
      for (int channels : {3, 4}) {
        SCOPED_TRACE(std::to_string(taps) + " taps, " + std::to_string(bits) + " bits, " + std::to_string(channels) +
                     " channels");
        GuardedRow row(static_cast<size_t>(width) * channels);
        for (int i = 0; i < width * channels; ++i)
          row.Row()[i] = static_cast<uint8_t>(byte(random) < 60 ? 255 : byte(random));
        std::vector<uint16_t> expected;
        for (int i = 0; i < count; ++i)
          for (int k = 0; k < channels; ++k) {
            int64_t sum = 0;
            for (int j = 0; j < taps; ++j)
              sum += int64_t{row.Row()[(table.FirstIndex[i] + j) * channels + k]} * table.FixedWeights(i)[j];
            const int64_t value = (sum * 257 + (int64_t{1} << (bits - 1))) >> bits;
            expected.push_back(static_cast<uint16_t>(std::clamp<int64_t>(value, 0, 65535)));
          }
        ASSERT_NE(std::find(expected.begin(), expected.end(), 0), expected.end());
        ASSERT_NE(std::find(expected.begin(), expected.end(), 65535), expected.end());
        const TPairedWeights weights(table, channels);
        std::vector<uint16_t> out(expected.size() + 4, Untouched);
        if (avx512) {
          FilterRowFixedAvx512(channels, row.Row(), out.data(), table.FirstIndex.data(), weights, taps, bits, count);
          EXPECT_EQ(std::vector<uint16_t>(out.begin(), out.begin() + expected.size()), expected) << "AVX-512";
          EXPECT_EQ(std::vector<uint16_t>(out.begin() + expected.size(), out.end()), std::vector<uint16_t>(4, Untouched));
        }
        if (avx2) {
          // Whole steps of four taps, and two bytes more with three channels.
          int end = count;
          const int steps = (taps + 3) / 4;
          while (end > 0 && (table.FirstIndex[end - 1] + 4 * steps) * channels + (channels == 3 ? 2 : 0) >
                                width * channels)
            --end;
          std::fill(out.begin(), out.end(), Untouched);
          FilterRowFixedAvx2(channels, row.Row(), out.data(), table.FirstIndex.data(), weights, taps, bits, end);
          const size_t values = static_cast<size_t>(end) * channels;
          EXPECT_EQ(std::vector<uint16_t>(out.begin(), out.begin() + values),
                    std::vector<uint16_t>(expected.begin(), expected.begin() + values))
              << "AVX2";
          EXPECT_EQ(out[values], Untouched) << "AVX2 stored past its last entry";
        }
      }
    }
  }
}
