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

}  // namespace vantrel::testing
