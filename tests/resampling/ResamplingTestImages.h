#pragma once

// Small images for the resampling tests.

#include <cstdint>
#include <random>
#include <vector>

#include "resampling/RasterImage.h"

namespace vantrel::testing {

// A width x height image whose bytes are given row by row.
inline TRasterImage MakeImage(int width, int height, TPixelLayout layout, const std::vector<uint8_t>& bytes) {
  TRasterImage image(width, height, layout);
  std::copy(bytes.begin(), bytes.end(), image.Data());
  return image;
}

// A one-row grey Rgb8 image: each value becomes (v, v, v).
inline TRasterImage GreyRow(const std::vector<uint8_t>& values) {
  TRasterImage image(static_cast<int>(values.size()), 1, TPixelLayout::Rgb8);
  for (size_t i = 0; i < values.size(); ++i)
    for (int k = 0; k < 3; ++k) image.Data()[i * 3 + k] = values[i];
  return image;
}

inline std::vector<uint8_t> Bytes(const TRasterImage& image) {
  return std::vector<uint8_t>(image.Data(), image.Data() + image.ByteSize());
}

// Random bytes, with 0 and 255 common so that sums reach the saturation limit.
inline TRasterImage RandomImage(int width, int height, TPixelLayout layout, std::mt19937& random) {
  TRasterImage image(width, height, layout);
  std::uniform_int_distribution<int> pick(0, 5);
  std::uniform_int_distribution<int> byte(0, 255);
  for (size_t i = 0; i < image.ByteSize(); ++i) {
    const int kind = pick(random);
    image.Data()[i] = static_cast<uint8_t>(kind == 0 ? 0 : kind == 1 ? 255 : byte(random));
  }
  return image;
}

}  // namespace vantrel::testing
