/*
 * Builds weight tables for pairs of old and new sizes and checks them in three ways: against
 * entries worked out by hand, against bounds that must hold for every listed size pair and for
 * resampler ids 1 to 5, and against the shape of each kernel when enlarging. A table has one entry
 * per target pixel, made of a first source index and TapCount weights, and TapCount is shared by
 * the whole table. The exact cases go through ExpectTable, while the other tests read FirstIndex
 * and Weights directly.
 */
#include <gtest/gtest.h>

#include "resampling/ImageResamplers.h"
#include "resampling/TapTable.h"

using namespace vantrel;

namespace {

struct Entry {
  int First;
  std::vector<double> Weights;
};

void ExpectTable(const TTapTable& table, TTapTableKind kind, const std::vector<Entry>& entries) {
  EXPECT_EQ(table.Kind, kind);
  // Fatal, because the loop indexes entries by the table's count. ASSERT leaves only this helper,
  // so the calling test still goes on to its next table.
  ASSERT_EQ(table.Count(), static_cast<int>(entries.size()));
  for (int i = 0; i < table.Count(); ++i) {
    EXPECT_EQ(table.FirstIndex[i], entries[i].First) << "entry " << i;
    ASSERT_EQ(table.TapCount, static_cast<int>(entries[i].Weights.size()));
    for (int j = 0; j < table.TapCount; ++j)
      EXPECT_NEAR(table.Weights(i)[j], entries[i].Weights[j], 1e-7) << "entry " << i << " tap " << j;
  }
}

}  // namespace

TEST(TapTable, FourCasesWithTheirWeights) {
  TFPBaseInterpolation base;
  ExpectTable(BuildTapTable(3, 3, base), TTapTableKind::Copy, {{0, {1}}, {1, {1}}, {2, {1}}});
  ExpectTable(BuildTapTable(4, 2, base), TTapTableKind::Shrink, {{0, {0.5, 0.5}}, {2, {0.5, 0.5}}});
  // Each target pixel covers 3/2 = 1.5 source pixels: the first takes pixel 0 whole (1/1.5 = 2/3)
  // and half of pixel 1 (0.5/1.5 = 1/3).
  ExpectTable(BuildTapTable(3, 2, base), TTapTableKind::Shrink, {{0, {2 / 3., 1 / 3.}}, {1, {1 / 3., 2 / 3.}}});
  ExpectTable(BuildTapTable(5, 2, base), TTapTableKind::Shrink, {{0, {0.4, 0.4, 0.2}}, {2, {0.2, 0.4, 0.4}}});
  // [5/3, 10/3) covers pixels 1, 2 and 3 but there are two taps: the last one takes the remainder.
  ExpectTable(BuildTapTable(5, 3, base), TTapTableKind::Shrink, {{0, {0.6, 0.4}}, {1, {0.2, 0.8}}, {3, {0.4, 0.6}}});
  ExpectTable(BuildTapTable(1, 3, base), TTapTableKind::SinglePixel, {{0, {1}}, {0, {1}}, {0, {1}}});
  // Positions 0.125, 0.375, 0.625, 0.875 between the two pixels; the base kernel is linear.
  ExpectTable(BuildTapTable(2, 4, base), TTapTableKind::Enlarge,
              {{0, {0.875, 0.125}}, {0, {0.625, 0.375}}, {0, {0.375, 0.625}}, {0, {0.125, 0.875}}});
  // Positions 0.25 + 0.5 i over 0..2.
  ExpectTable(BuildTapTable(3, 4, base), TTapTableKind::Enlarge,
              {{0, {0.75, 0.25}}, {0, {0.25, 0.75}}, {1, {0.75, 0.25}}, {1, {0.25, 0.75}}});
  // The middle weights of a wide shrink are all 1/F.
  const TTapTable wide = BuildTapTable(45, 6, base);
  // Each target pixel covers 45/6 = 7.5 source pixels. Entry 1 spans [7.5, 15), which is half of
  // pixel 7 and the whole of 8 to 14, so 8 taps.
  EXPECT_EQ(wide.TapCount, 8);
  // Tap 0 is the half pixel and the last tap takes the remainder, so only the taps between them
  // are compared, and these exactly.
  for (int j = 1; j < 7; ++j) EXPECT_EQ(wide.Weights(1)[j], static_cast<float>(6 / 45.0));
}

TEST(TapTable, EveryEntryStaysInsideTheSourceAndSumsToOne) {
  for (int id = 1; id <= 5; ++id) {
    const auto object = CreateImageResampler(id);
    // The reference points into object, which must outlive it. A resampler of another type would
    // throw std::bad_cast here.
    const auto& kernel = dynamic_cast<const TFPBaseInterpolation&>(*object);
    std::vector<std::pair<int, int>> sizes;
    for (int a = 1; a <= 24; ++a)
      for (int b = 1; b <= 24; ++b) sizes.emplace_back(a, b);
    sizes.insert(sizes.end(), {{6000, 800},
                               {5120, 1920},
                               {2880, 5760},
                               {65535, 1},
                               {1, 65535},
                               {4000, 533},
                               {1000, 999},
                               {999, 1000},
                               {7, 10000}});
    for (const auto& [oldSize, newSize] : sizes) {
      const TTapTable table = BuildTapTable(oldSize, newSize, kernel);
      ASSERT_EQ(table.Count(), newSize);
      for (int i = 0; i < newSize; ++i) {
        ASSERT_GE(table.FirstIndex[i], 0);
        // With the check above, reading TapCount pixels from FirstIndex stays within 0 to oldSize
        // - 1.
        ASSERT_LE(table.FirstIndex[i] + table.TapCount, oldSize) << oldSize << "->" << newSize << " entry " << i;
        if (i > 0) {
          // A step larger than TapCount would leave out a source pixel between two windows. In 5
          // to 3 the starts are 0, 1 and 3 with two taps, so the step of 2 just fits.
          ASSERT_LE(table.FirstIndex[i] - table.FirstIndex[i - 1], table.TapCount);
        }
        double sum = 0;
        for (int j = 0; j < table.TapCount; ++j) {
          ASSERT_GE(table.Weights(i)[j], 0.0f);
          ASSERT_LE(table.Weights(i)[j], 1.0f);
          sum += table.Weights(i)[j];
        }
        ASSERT_NEAR(sum, 1, 1e-6) << oldSize << "->" << newSize << " entry " << i;
      }
    }
  }
}

// Enlarging weights follow the kernel by distance: box picks the nearer pixel,
// linear matches the base's linear blend, and every kernel is symmetric about the middle
// (6 -> 23 never samples exactly on a pixel, where the floor would break the mirror).
TEST(TapTable, EnlargingWeightsFollowTheKernel) {
  TFPBaseInterpolation base;
  const TTapTable linearBase = BuildTapTable(6, 23, base);
  for (int id = 1; id <= 5; ++id) {
    const auto object = CreateImageResampler(id);
    const TTapTable table = BuildTapTable(6, 23, dynamic_cast<const TFPBaseInterpolation&>(*object));
    for (int i = 0; i < 23; ++i) {
      const float* w = table.Weights(i);
      EXPECT_EQ(table.FirstIndex[i], linearBase.FirstIndex[i]);
      // Entry i lies at 5/23 * (i + 0.5), so entries i and 22 - i are mirror images and the left
      // weight of one is the right weight of the other. Entry 11 lies at 2.5 and mirrors itself.
      EXPECT_NEAR(w[0], table.Weights(22 - i)[1], 1e-6) << id << " entry " << i;
      const double closeness = linearBase.Weights(i)[0];
      if (id == 1) {
        // Halfway between two pixels neither is nearer, so each gets half.
        EXPECT_EQ(w[0], closeness > 0.5 ? 1.0f : closeness < 0.5 ? 0.0f : 0.5f) << i;
      }
      if (id == 2) {
        EXPECT_NEAR(w[0], closeness, 1e-7) << i;
      }
      // The spline is smoother than a linear blend, Lanczos sharper.
      if (id == 3 && closeness > 0.5) {
        EXPECT_LT(w[0], closeness) << i;
      }
      if (id == 5 && closeness > 0.5) {
        EXPECT_GT(w[0], closeness) << i;
      }
    }
  }
}
