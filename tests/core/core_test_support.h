#pragma once

// Small fixtures for the image core tests: images made in code, files read and written.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codecs/Graphic.h"
#include "platform/Stream.h"
#include "resampling/RasterImage.h"
#include "support/ScratchFolder.h"

namespace vantrel::testing {

inline std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// An image whose every pixel is given by pixel(x, y) -> {r, g, b, a}.
template <typename F>
TRasterImage MakeImage(int width, int height, TPixelLayout layout, F pixel) {
  TRasterImage image(width, height, layout);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::array<uint8_t, 4> rgba = pixel(x, y);
      uint8_t* p = image.Row(y) + static_cast<size_t>(x) * image.Channels();
      for (int c = 0; c < image.Channels(); ++c) p[c] = rgba[c];
    }
  return image;
}

// Encodes the pixels with a graphic of class T and writes the file.
template <typename T>
void WriteImageFile(const std::string& path, TRasterImage image) {
  T graphic;
  graphic.SetImage(std::move(image));
  TFileStream stream = TFileStream::Create(path);
  graphic.SaveToStream(stream);
  stream.Close();
}

}  // namespace vantrel::testing
