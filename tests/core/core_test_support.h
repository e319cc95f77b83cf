#pragma once

// Small fixtures for the image core tests: a scratch folder and images made in code.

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

namespace vantrel::testing {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TScratchFolder {
 public:
  TScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-core-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    FPath = pattern;
  }
  ~TScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }
  std::string File(const std::string& name) const { return (FPath / name).string(); }
  const std::filesystem::path& Path() const { return FPath; }
  // Names of the entries, hidden ones included, sorted.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(FPath)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::filesystem::path FPath;
};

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
