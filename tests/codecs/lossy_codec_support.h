#pragma once

// Pictures and comparisons for the tests of the lossy encoders (WebP, AVIF, HEIF), whose
// output is checked against the formats' reference tools within a tolerance.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "codecs/Graphic.h"
#include "codecs/PortableNetworkGraphic.h"
#include "platform/Stream.h"
#include "resampling/RasterImage.h"
#include "support/IndependentDecoder.h"
#include "support/ScratchFolder.h"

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

// What the graphic writes when saved.
inline std::vector<uint8_t> SavedBytes(TGraphic& graphic, const TEncodeOptions& options = {}) {
  TMemoryStream stream;
  graphic.SaveToStream(stream, options);
  return stream.TakeBytes();
}

// The picture encoded by a graphic of class T with the options, after prepare (when set) has
// set the graphic's own properties.
template <typename T>
std::vector<uint8_t> Encoded(TRasterImage image, const TEncodeOptions& options,
                             const std::function<void(T&)>& prepare = {}) {
  T graphic;
  graphic.SetImage(std::move(image));
  if (prepare) prepare(graphic);
  return SavedBytes(graphic, options);
}

template <typename T>
std::vector<uint8_t> EncodeAs(TRasterImage image, int quality) {
  T graphic;
  graphic.SetImage(std::move(image));
  graphic.CompressionQuality = quality;
  return SavedBytes(graphic);
}

template <typename T>
TRasterImage DecodeAs(const std::vector<uint8_t>& bytes) {
  T graphic;
  graphic.LoadFromBytes(bytes);
  return graphic.TakeImage();
}

// A PNG of the pixels in the folder, for the reference encoders to start from; its path.
inline std::string WritePng(const TScratchFolder& folder, const std::string& name, TRasterImage image) {
  TPortableNetworkGraphic png;
  png.SetImage(std::move(image));
  TFileStream stream = TFileStream::Create(folder.File(name));
  png.SaveToStream(stream);
  stream.Close();
  return folder.File(name);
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

namespace vantrel::testing {

// A TIFF-structured EXIF block with one tag, Artist.
inline std::vector<uint8_t> ExifWithArtist(const std::string& artist) {
  const std::string text = artist + '\0';
  std::vector<uint8_t> block = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0};  // header, IFD at 8 with one entry
  const uint32_t valueOffset = 8 + 2 + 12 + 4;
  const uint32_t count = static_cast<uint32_t>(text.size());
  const uint8_t entry[12] = {
      0x3B, 0x01, 2, 0, uint8_t(count), uint8_t(count >> 8), 0, 0, uint8_t(valueOffset), uint8_t(valueOffset >> 8),
      0,    0};
  block.insert(block.end(), entry, entry + 12);
  block.insert(block.end(), {0, 0, 0, 0});  // no next IFD
  block.insert(block.end(), text.begin(), text.end());
  return block;
}

inline std::string XmpWithTitle(const std::string& title) {
  return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
         "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:title><rdf:Alt>"
         "<rdf:li xml:lang='x-default'>" +
         title + "</rdf:li></rdf:Alt></dc:title></rdf:Description></rdf:RDF></x:xmpmeta>";
}

// A display profile for RGB: its header and one copyright tag, what a reader needs to
// tell its class and colour space.
inline std::vector<uint8_t> RgbIccProfile() {
  std::vector<uint8_t> profile(160, 0);
  profile[3] = 160;                                       // size
  profile[8] = 2, profile[9] = 0x10;                      // version 2.1
  std::copy_n("mntrRGB XYZ ", 12, profile.begin() + 12);  // class, colour space, connection space
  std::copy_n("acsp", 4, profile.begin() + 36);           // signature
  const uint8_t d50[12] = {0, 0, 0xF6, 0xD6, 0, 1, 0, 0, 0, 0, 0xD3, 0x2D};
  std::copy_n(d50, 12, profile.begin() + 68);
  profile[131] = 1;                                                  // one tag:
  std::copy_n("cprt", 4, profile.begin() + 132);                     // signature,
  profile[139] = 144, profile[143] = 16;                             // offset and size,
  std::copy_n("text\0\0\0\0Free\0\0\0", 16, profile.begin() + 144);  // a text
  return profile;
}

// Tags of a file as exiftool prints them (-s3: the values only, one a line, in the order
// asked), or "" when it prints none.
inline std::string ExifToolTags(const std::string& path, const std::string& tags) {
  const auto output = RunCommand("exiftool -s3 " + tags + " " + ShellQuote(path) + " 2>/dev/null");
  if (!output) return "";
  std::string value = *output;
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
  return value;
}

}  // namespace vantrel::testing
