#pragma once

// Decoding by programs that share no code with ours, to check what we write.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::testing {

struct TDecodedImage {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Rgba;  // Width * Height * 4 bytes, not premultiplied

  const uint8_t* Pixel(int x, int y) const { return Rgba.data() + (static_cast<size_t>(y) * Width + x) * 4; }
};

// Output of a shell command (stdout), or nullopt when it exits non-zero.
inline std::optional<std::string> RunCommand(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string output;
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = ::pclose(pipe);
  if (status != 0) return std::nullopt;
  return output;
}

inline std::string ShellQuote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// BMP, GIF, PNG, JPEG (and TIFF where Qt's TIFF plugin is installed) through Qt's
// image readers; nullopt when Qt cannot read the file.
inline std::optional<TDecodedImage> DecodeWithQt(const std::string& path) {
  const auto output = RunCommand("QT_QPA_PLATFORM=offscreen " + ShellQuote(VANTREL_TEST_TOOLS_DIR "/qimage_dump") +
                                 " " + ShellQuote(path) + " 2>/dev/null");
  if (!output) return std::nullopt;
  TDecodedImage image;
  const size_t header = output->find('\n');
  if (header == std::string::npos || std::sscanf(output->c_str(), "%d %d", &image.Width, &image.Height) != 2)
    return std::nullopt;
  image.Rgba.assign(output->begin() + static_cast<std::ptrdiff_t>(header) + 1, output->end());
  if (image.Rgba.size() != static_cast<size_t>(image.Width) * image.Height * 4) return std::nullopt;
  return image;
}

// A PAM (P7) picture with RGB or RGB_ALPHA tuples of 8 bits, as dwebp writes it.
inline std::optional<TDecodedImage> ParsePam(const std::string& pam) {
  TDecodedImage image;
  int depth = 0;
  int maxval = 0;
  size_t at = 0;
  if (pam.compare(0, 3, "P7\n") != 0) return std::nullopt;
  at = 3;
  for (;;) {
    const size_t end = pam.find('\n', at);
    if (end == std::string::npos) return std::nullopt;
    const std::string line = pam.substr(at, end - at);
    at = end + 1;
    if (line == "ENDHDR") break;
    std::sscanf(line.c_str(), "WIDTH %d", &image.Width);
    std::sscanf(line.c_str(), "HEIGHT %d", &image.Height);
    std::sscanf(line.c_str(), "DEPTH %d", &depth);
    std::sscanf(line.c_str(), "MAXVAL %d", &maxval);
  }
  const size_t pixels = static_cast<size_t>(image.Width) * image.Height;
  if ((depth != 3 && depth != 4) || maxval != 255 || pam.size() - at != pixels * depth) return std::nullopt;
  image.Rgba.resize(pixels * 4);
  for (size_t i = 0; i < pixels; ++i) {
    for (int c = 0; c < depth; ++c) image.Rgba[i * 4 + c] = static_cast<uint8_t>(pam[at + i * depth + c]);
    if (depth == 3) image.Rgba[i * 4 + 3] = 255;
  }
  return image;
}

// A WebP file through dwebp (libwebp's own tool); nullopt when it refuses the file.
inline std::optional<TDecodedImage> DecodeWithDwebp(const std::string& path) {
  const auto output = RunCommand("dwebp -quiet " + ShellQuote(path) + " -pam -o - 2>/dev/null");
  if (!output) return std::nullopt;
  return ParsePam(*output);
}

// A HEIF or AVIF file through heif-convert (libheif's own tool) into a PNG, read by Qt;
// nullopt when either refuses. The PNG goes next to the file; of a file with several
// pictures heif-convert writes one PNG each, numbered from 1, and the first is taken.
inline std::optional<TDecodedImage> DecodeWithHeifConvert(const std::string& path) {
  const std::string png = path + ".heif-convert.png";
  if (!RunCommand("heif-convert --quiet " + ShellQuote(path) + " " + ShellQuote(png) + " >/dev/null 2>&1"))
    return std::nullopt;
  if (FILE* single = std::fopen(png.c_str(), "rb")) {
    std::fclose(single);
    return DecodeWithQt(png);
  }
  return DecodeWithQt(path + ".heif-convert-1.png");
}

}  // namespace vantrel::testing

namespace vantrel::testing {

// A picture as Pillow reads it, with what Pillow tells of the file: its mode ("RGB",
// "RGBA", "L", "P" ...) and its info entries as "key=value;" (compression, progressive
// ...; a block of bytes as "key=bytes"; white space left out), for the checks of what an
// encoder chose.
struct TPillowImage {
  TDecodedImage Image;
  std::string Mode;
  std::string Info;
};

inline std::optional<TPillowImage> DecodeWithPillow(const std::string& path) {
  static const char* const Script =
      "import sys\n"
      "from PIL import Image\n"
      "im = Image.open(sys.argv[1])\n"
      "info = ''.join('%s=%s;' % (k, v if isinstance(v, (int, str, tuple)) else type(v).__name__)\n"
      "               for k, v in sorted(im.info.items()))\n"
      "sys.stdout.write('%d %d %s %s\\n' % (im.size[0], im.size[1], im.mode, ''.join(info.split())))\n"
      "sys.stdout.flush()\n"
      "sys.stdout.buffer.write(im.convert('RGBA').tobytes())\n";
  const auto output =
      RunCommand("/usr/bin/python3 -c " + ShellQuote(Script) + " " + ShellQuote(path) + " 2>/dev/null");
  if (!output) return std::nullopt;
  const size_t header = output->find('\n');
  if (header == std::string::npos) return std::nullopt;
  TPillowImage result;
  char mode[32] = {};
  std::vector<char> info(header + 1);
  if (std::sscanf(output->c_str(), "%d %d %31s %s", &result.Image.Width, &result.Image.Height, mode, info.data()) < 3)
    return std::nullopt;
  result.Mode = mode;
  result.Info = info.data();
  result.Image.Rgba.assign(output->begin() + static_cast<std::ptrdiff_t>(header) + 1, output->end());
  if (result.Image.Rgba.size() != static_cast<size_t>(result.Image.Width) * result.Image.Height * 4)
    return std::nullopt;
  return result;
}

}  // namespace vantrel::testing
