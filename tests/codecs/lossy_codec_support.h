#pragma once

// Pictures and comparisons for the tests of the lossy encoders (WebP, AVIF, HEIF), whose
// output is checked against the formats' reference tools within a tolerance.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codecs/Graphic.h"
#include "platform/Stream.h"
#include "resampling/RasterImage.h"
#include "support/IndependentDecoder.h"

namespace vantrel::testing {

// Smooth colour ramps (what lossy coders keep well) with a soft alpha ramp when the
// layout has alpha: fully transparent at the left, opaque at the right.
inline TRasterImage SmoothPicture(int width, int height, TPixelLayout layout) {
  TRasterImage image(width, height, layout);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = image.Row(y) + static_cast<size_t>(x) * image.Channels();
      p[0] = static_cast<uint8_t>(40 + 160 * x / std::max(1, width - 1));
      p[1] = static_cast<uint8_t>(200 - 150 * y / std::max(1, height - 1));
      p[2] = static_cast<uint8_t>(90 + 60 * (x + y) / std::max(1, width + height - 2));
      if (image.HasAlpha()) p[3] = static_cast<uint8_t>(255 * x / std::max(1, width - 1));
    }
  return image;
}

template <typename T>
std::vector<uint8_t> EncodeAs(TRasterImage image, int quality) {
  T graphic;
  graphic.SetImage(std::move(image));
  graphic.CompressionQuality = quality;
  TMemoryStream stream;
  graphic.SaveToStream(stream);
  return stream.TakeBytes();
}

inline std::string WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return path;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct TDifference {
  int Max = 0;        // largest difference of one channel of one pixel
  double Mean = 0;    // mean over every compared channel of every pixel
  bool Sized = true;  // false when the sizes differ (nothing is compared then)
};

// Colour channels of the pixels, and alpha when withAlpha. Colours are compared premultiplied
// by their alpha (as they show over black): encoders may change the colour under a nearly
// transparent pixel, and that counts for as little as it shows.
inline TDifference Difference(const TRasterImage& ours, const TDecodedImage& theirs, bool withAlpha) {
  TDifference result;
  if (ours.Width() != theirs.Width || ours.Height() != theirs.Height) {
    result.Sized = false;
    return result;
  }
  long long sum = 0;
  long long count = 0;
  for (int y = 0; y < ours.Height(); ++y)
    for (int x = 0; x < ours.Width(); ++x) {
      const uint8_t* a = ours.Row(y) + static_cast<size_t>(x) * ours.Channels();
      const uint8_t* b = theirs.Pixel(x, y);
      const int alphaA = ours.HasAlpha() ? a[3] : 255;
      for (int c = 0; c < (withAlpha ? 4 : 3); ++c) {
        const int d = c < 3 ? (std::abs(a[c] * alphaA - b[c] * b[3]) + 127) / 255 : std::abs(alphaA - b[3]);
        result.Max = std::max(result.Max, d);
        sum += d;
        ++count;
      }
    }
  result.Mean = count ? static_cast<double>(sum) / count : 0;
  return result;
}

// Our decoded pixels as the reference tools give theirs.
inline TDecodedImage AsDecoded(const TRasterImage& image) {
  TDecodedImage decoded;
  decoded.Width = image.Width();
  decoded.Height = image.Height();
  decoded.Rgba.resize(static_cast<size_t>(image.Width()) * image.Height() * 4);
  for (int y = 0; y < image.Height(); ++y)
    for (int x = 0; x < image.Width(); ++x) {
      const uint8_t* p = image.Row(y) + static_cast<size_t>(x) * image.Channels();
      uint8_t* q = decoded.Rgba.data() + (static_cast<size_t>(y) * image.Width() + x) * 4;
      q[0] = p[0], q[1] = p[1], q[2] = p[2], q[3] = image.HasAlpha() ? p[3] : 255;
    }
  return decoded;
}

}  // namespace vantrel::testing
