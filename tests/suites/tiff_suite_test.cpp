// libtiff's test images: each decodes to the suite's own PNM picture where it
// has one, else to gdk-pixbuf's reading; the few that libtiff cannot read
// either fail with a message.
#include <unistd.h>

#include <cstring>
#include <map>
#include <sstream>

#include "codecs/gif_pixbuf_decoder.h"
#include "suites/suite_support.h"

using namespace vantrel::testing;

namespace {

// Binary PBM, PGM or PPM (maxval up to 65535; 16-bit samples rounded to 8 bits).
std::optional<TDecodedImage> ReadNetpbm(const std::string& path) {
  const auto bytes = vantrel::ReadFileBytes(path);
  size_t at = 0;
  auto token = [&] {
    std::string text;
    while (at < bytes.size()) {
      if (bytes[at] == '#') {
        while (at < bytes.size() && bytes[at] != '\n') ++at;
      } else if (std::isspace(bytes[at])) {
        if (!text.empty()) break;
        ++at;
      } else {
        text += static_cast<char>(bytes[at++]);
      }
    }
    return text;
  };
  const std::string magic = token();
  TDecodedImage image;
  image.Width = std::stoi(token());
  image.Height = std::stoi(token());
  const int maxValue = magic == "P4" ? 1 : std::stoi(token());
  ++at;  // the single blank before the samples
  const size_t pixels = static_cast<size_t>(image.Width) * image.Height;
  const int channels = magic == "P6" ? 3 : 1;
  const int sampleBytes = maxValue > 255 ? 2 : 1;
  for (int y = 0; y < image.Height; ++y)
    for (int x = 0; x < image.Width; ++x) {
      uint8_t rgb[3];
      if (magic == "P4") {
        const size_t rowBytes = (static_cast<size_t>(image.Width) + 7) / 8;
        const bool black = (bytes.at(at + y * rowBytes + x / 8) >> (7 - x % 8)) & 1;
        rgb[0] = rgb[1] = rgb[2] = black ? 0 : 255;
      } else {
        const size_t index = (static_cast<size_t>(y) * image.Width + x) * channels;
        for (int c = 0; c < channels; ++c) {
          const size_t i = at + (index + c) * sampleBytes;
          const uint32_t v = sampleBytes == 2 ? (bytes.at(i) << 8 | bytes.at(i + 1)) : bytes.at(i);
          rgb[c] = static_cast<uint8_t>((v * 255 + maxValue / 2) / maxValue);
        }
        if (channels == 1) rgb[1] = rgb[2] = rgb[0];
      }
      image.Rgba.insert(image.Rgba.end(), rgb, rgb + 3);
      image.Rgba.push_back(255);
    }
  if (image.Rgba.size() != pixels * 4) return std::nullopt;
  return image;
}

// Images of the file's main chain (not SubIFDs) as tiffinfo lists them: the
// index of the largest, the last of equally large ones; -1 for a single image.
int LargestImageIndex(const std::string& path) {
  const auto listing = RunCommand("tiffinfo " + ShellQuote(path) + " 2>/dev/null");
  if (!listing) return -1;
  std::istringstream lines(*listing);
  int index = -1, largest = -1, count = 0;
  uint64_t largestArea = 0;
  bool subImage = false, inMain = false;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("--- SubIFD ", 0) == 0 && line.find(" of chain ") != std::string::npos) subImage = true;
    if (line.rfind("TIFF Directory", 0) == 0) {
      inMain = !subImage;
      subImage = false;
      if (inMain) ++index, ++count;
    }
    unsigned width = 0, height = 0;
    if (inMain && std::sscanf(line.c_str(), "  Image Width: %u Image Length: %u", &width, &height) == 2) {
      const uint64_t area = uint64_t{width} * height;
      if (area >= largestArea) largestArea = area, largest = index;
    }
  }
  return count > 1 ? largest : -1;
}

// Associated alpha as gdk-pixbuf hands it out: colours premultiplied.
TDecodedImage Premultiplied(TDecodedImage image) {
  for (size_t i = 0; i < image.Rgba.size(); i += 4)
    for (int c = 0; c < 3; ++c)
      image.Rgba[i + c] = static_cast<uint8_t>((image.Rgba[i + c] * image.Rgba[i + 3] + 127) / 255);
  return image;
}

}  // namespace

TEST(TiffSuite, ImagesDecodeToTheirReferencePictures) {
  const std::string suite = SuitesDir() + "/tiff/libtiff";
  const std::map<std::string, std::string> failures = {
      {"test_float64_predictor2_be_lzw", "Sorry, can not handle images with 64-bit samples"},
      {"test_float64_predictor2_le_lzw", "Sorry, can not handle images with 64-bit samples"},
      // libtiff's own tools cannot read their first strip either.
      {"testfax3_bug54_1dnoEOL", "Cannot read the TIFF image data"},
      {"testfax3_bug_513", "Fax3Decode1D: Buffer overflow at line 0 of strip 0"},
  };
  std::vector<std::string> files = FilesIn(suite, ".tiff");
  const auto tif = FilesIn(suite, ".tif");
  files.insert(files.end(), tif.begin(), tif.end());
  ASSERT_GT(files.size(), 30u);
  int withReference = 0;
  for (const auto& path : files) {
    const std::string base = BaseName(path);
    SCOPED_TRACE(base);
    const TOurDecode ours = DecodeWithOurs(path);
    if (failures.count(base)) {
      EXPECT_EQ(ours.Error, failures.at(base));
      continue;
    }
    if (!ours.Image) {
      ADD_FAILURE() << ours.Error;
      continue;
    }
    std::optional<TDecodedImage> expected;
    for (const char* extension : {".ppm", ".pgm", ".pbm"})
      if (std::filesystem::exists(suite + "/" + base + extension))
        expected = ReadNetpbm(suite + "/" + base + extension);
    if (expected) {
      ++withReference;
      EXPECT_EQ(CompareImages(*ours.Image, *expected, 1), "") << "against the suite's picture";
      continue;
    }
    // gdk-pixbuf reads the first image of a file; ours is the largest, so that
    // one is taken out with tiffcp first.
    std::string single = path;
    if (const int index = LargestImageIndex(path); index >= 0) {
      single = std::filesystem::temp_directory_path() / ("vantrel-suite-" + std::to_string(::getpid()) + ".tif");
      ASSERT_TRUE(RunCommand("tiffcp " + ShellQuote(path + "," + std::to_string(index)) + " " + ShellQuote(single) +
                             " 2>/dev/null"));
    }
    expected = DecodeWithGdkPixbuf(single);
    if (single != path) std::filesystem::remove(single);
    if (!expected) {
      ADD_FAILURE() << "gdk-pixbuf cannot read it";
      continue;
    }
    // gdk-pixbuf keeps alpha premultiplied, as libtiff delivers it.
    EXPECT_EQ(CompareImages(Premultiplied(*ours.Image), *expected, 1, 0), "") << "against gdk-pixbuf";
  }
  EXPECT_EQ(withReference, 4);
}
