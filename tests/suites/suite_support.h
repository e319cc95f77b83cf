#pragma once

// Shared by the conformance suite tests: the suite folders, decoding with our
// codecs into the form of the independent decoders, and pixel comparison.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "codecs/Bitmap.h"
#include "codecs/GifImage.h"
#include "codecs/JpegImage.h"
#include "codecs/PortableNetworkGraphic.h"
#include "codecs/TiffImage.h"
#include "platform/Stream.h"
#include "support/IndependentDecoder.h"

namespace vantrel::testing {

// The suites copied into the repository (tests/suites/<format>/<suite>/).
inline std::string SuitesDir() {
  return std::string(VANTREL_FIXTURES_DIR) + "/../suites";
}

// The suites that may only be read in place: ../shared/testsuites beside the
// checkout, when it is there.
inline std::optional<std::string> SharedSuitesDir() {
  const std::filesystem::path path = std::filesystem::path(VANTREL_FIXTURES_DIR) / "../../../shared/testsuites";
  if (!std::filesystem::is_directory(path)) return std::nullopt;
  return std::filesystem::weakly_canonical(path).string();
}

// Regular files of a folder with the extension (".png"), sorted by name.
inline std::vector<std::string> FilesIn(const std::string& folder, const std::string& extension) {
  std::vector<std::string> files;
  if (!std::filesystem::is_directory(folder)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().extension() == extension) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

inline std::string BaseName(const std::string& path) {
  return std::filesystem::path(path).stem().string();
}

// Our decoding of a file: the pixels as RGBA (alpha 255 without an alpha
// channel), or the error message.
struct TOurDecode {
  std::optional<TDecodedImage> Image;
  std::string Error;
};

inline std::unique_ptr<TGraphic> GraphicForExtension(const std::string& path) {
  const std::string extension = std::filesystem::path(path).extension().string();
  if (extension == ".bmp") return std::make_unique<TBitmap>();
  if (extension == ".gif") return std::make_unique<TGIFImageEx>();
  if (extension == ".png") return std::make_unique<TPortableNetworkGraphic>();
  if (extension == ".jpg" || extension == ".jpeg") return std::make_unique<TJpegImage>();
  return std::make_unique<TTiffImage>();
}

inline TOurDecode DecodeWithOurs(const std::string& path) {
  TOurDecode result;
  auto graphic = GraphicForExtension(path);
  try {
    graphic->LoadFromBytes(ReadFileBytes(path));
  } catch (const std::exception& e) {
    result.Error = e.what();
    if (result.Error.empty()) result.Error = "(empty message)";
    return result;
  }
  const TRasterImage& image = graphic->Image();
  TDecodedImage decoded;
  decoded.Width = image.Width();
  decoded.Height = image.Height();
  const int channels = image.Channels();
  for (int y = 0; y < image.Height(); ++y) {
    const uint8_t* p = image.Row(y);
    for (int x = 0; x < image.Width(); ++x, p += channels) {
      decoded.Rgba.insert(decoded.Rgba.end(), p, p + 3);
      decoded.Rgba.push_back(channels == 4 ? p[3] : 255);
    }
  }
  result.Image = std::move(decoded);
  return result;
}

// Compares two decodings. Colour channels may differ by colourTolerance, alpha
// by alphaTolerance; where both are fully transparent the colour is not
// compared (it carries no picture). Empty text when they agree, else the
// first difference and the number of differing pixels.
inline std::string CompareImages(const TDecodedImage& ours, const TDecodedImage& theirs, int colourTolerance = 0,
                                 int alphaTolerance = 0) {
  if (ours.Width != theirs.Width || ours.Height != theirs.Height)
    return "size " + std::to_string(ours.Width) + "x" + std::to_string(ours.Height) + ", expected " +
           std::to_string(theirs.Width) + "x" + std::to_string(theirs.Height);
  size_t differing = 0;
  std::string first;
  for (int y = 0; y < ours.Height; ++y)
    for (int x = 0; x < ours.Width; ++x) {
      const uint8_t* a = ours.Pixel(x, y);
      const uint8_t* b = theirs.Pixel(x, y);
      const bool transparent = a[3] == 0 && b[3] == 0;
      bool same = std::abs(a[3] - b[3]) <= alphaTolerance;
      for (int c = 0; c < 3 && same && !transparent; ++c) same = std::abs(a[c] - b[c]) <= colourTolerance;
      if (same) continue;
      if (differing++ == 0) {
        char text[160];
        std::snprintf(text, sizeof text, "pixel (%d, %d) is %u,%u,%u,%u, expected %u,%u,%u,%u", x, y, a[0], a[1], a[2],
                      a[3], b[0], b[1], b[2], b[3]);
        first = text;
      }
    }
  if (differing == 0) return "";
  return first + " (" + std::to_string(differing) + " pixels differ)";
}

}  // namespace vantrel::testing
