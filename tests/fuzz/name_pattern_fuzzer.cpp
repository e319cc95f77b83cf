// libFuzzer harness for the output name pattern (TImageTool::ExpandPattern and
// GetTargetFileName). Built as a CMake target with -DVANTREL_FUZZERS=ON (clang);
// seeds in seeds/name_pattern/.
//
// Input: one byte of output format, one of counter, then the pattern, a zero
// byte and the source file name.
#include <exception>
#include <memory>
#include <string>

#include "codecs/Bitmap.h"
#include "core/ImageTool.h"
#include "fuzz_input.h"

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
  try {
    tool.ExpandPattern(tool.Options.TargetPattern);
    tool.GetTargetFileName();
  } catch (const std::exception&) {
  }
  return 0;
}
