// libFuzzer harness for the output name pattern (TImageTool::ExpandPattern and
// GetTargetFileName). Built as a CMake target with -DVANTREL_FUZZERS=ON (clang);
// seeds in seeds/name_pattern/.
//
// Input: one byte of output format, one of counter, then the pattern, a zero
// byte and the source file name.
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "codecs/Bitmap.h"
#include "core/FilePaths.h"
#include "core/ImageTool.h"
#include "fuzz_input.h"

namespace {

bool IsBlank(char c) {
  return c != '\0' && static_cast<unsigned char>(c) <= ' ';
}

std::vector<std::string> Segments(const std::string& path) {
  std::vector<std::string> segments;
  for (size_t start = 0;;) {
    const size_t end = path.find('/', start);
    segments.push_back(path.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return segments;
    start = end + 1;
  }
}

// The deepest folder that the pattern's own text names for any values of its tags (the source
// is absolute): the source's folder for a relative pattern, then the pattern's literal
// segments up to the first that holds a tag. After that one, each literal ".." may climb past
// it (its value may be empty) and so takes one more folder off. A pattern whose name is a step
// names a file in the folder above the one it reaches.
std::string FolderThePatternNames(const std::string& source, std::string pattern) {
  std::replace(pattern.begin(), pattern.end(), '\\', '/');
  const bool absolute = pattern.front() == '/';
  size_t last = pattern.size();
  while (last > 0 && IsBlank(pattern[last - 1])) --last;
  pattern.resize(last);
  std::vector<std::string> folder;
  if (!absolute)
    for (const std::string& segment : Segments(vantrel::TidyPath(vantrel::ExtractFilePath(source))))
      if (!segment.empty()) folder.push_back(segment);

  std::vector<std::string> segments = Segments(pattern);
  const std::string name = segments.back();
  segments.pop_back();
  const bool nameIsStep = name == "." || name == "..";
  if (nameIsStep) segments.push_back(name);
  bool belowAValue = false;
  for (const std::string& segment : segments) {
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      if (!folder.empty()) folder.pop_back();
    } else if (segment.find('%') != std::string::npos) {
      belowAValue = true;
    } else if (!belowAValue) {
      folder.push_back(segment);
    }
  }
  if (nameIsStep && !folder.empty()) folder.pop_back();
  std::string path = "/";
  for (const std::string& segment : folder) path += segment + "/";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TFuzzInput input(data, size);
  vantrel::TImageTool tool;
  tool.Options.OutputFormat = input.Byte() % 7;  // 6 is past the catalogue
  tool.Counter = input.Byte();
  tool.Options.TargetPattern = input.Text();
  tool.SourceFileName = "/" + input.Text();
  tool.SourceFormat = 1;
  tool.Options.TargetWidth = 640;
  tool.Options.TargetHeight = 480;
  auto image = std::make_unique<vantrel::TBitmap>();
  image->SetImage(vantrel::TRasterImage(3, 2, vantrel::TPixelLayout::Rgb8));
  tool.Image = std::move(image);
  std::string target;
  try {
    tool.ExpandPattern(tool.Options.TargetPattern);
    target = tool.GetTargetFileName();
  } catch (const std::exception&) {
    return 0;
  }
  // No value of a tag, whatever it is trimmed or tidied to, takes the target out of the folder
  // that the pattern's own text names.
  // (A pattern that expands to nothing names no folder: its target is the extension alone.)
  if (!tool.ExpandPattern(tool.Options.TargetPattern).empty()) {
    const std::string folder = FolderThePatternNames(tool.SourceFileName, tool.Options.TargetPattern);
    if (target.compare(0, folder.size(), folder) != 0) std::abort();
  }
  return 0;
}
