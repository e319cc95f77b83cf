// The header readers against the decoders, over every conformance file and fixture: a header
// that reads gives the size the decoder gives, never claims less alpha than the decode has,
// and a file the decoder takes never has a header that fails. Run on the sanitized codecs,
// this also reads every broken fixture's header.
#include <filesystem>
#include <set>

#include "codecs/AvifImage.h"
#include "codecs/HeifImage.h"
#include "codecs/WebPImage.h"
#include "suites/suite_support.h"

using namespace vantrel;
using namespace vantrel::testing;

namespace {

std::vector<std::string> ImageFilesUnder(const std::string& root) {
  static const std::set<std::string> extensions = {".bmp", ".gif",  ".png",  ".jpg",  ".jpeg",
                                                   ".tif", ".tiff", ".webp", ".avif", ".heic"};
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.is_regular_file() && extensions.count(entry.path().extension().string()))
      files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

std::unique_ptr<TGraphic> GraphicOf(const std::string& file) {
  const std::string extension = std::filesystem::path(file).extension().string();
  if (extension == ".webp") return std::make_unique<TWebPImage>();
  if (extension == ".avif") return std::make_unique<TAvifImage>();
  if (extension == ".heic") return std::make_unique<THeifImage>();
  return GraphicForExtension(file);
}

TEST(HeaderSuite, HeadersAgreeWithTheDecoders) {
  std::vector<std::string> files = ImageFilesUnder(SuitesDir());
  const std::vector<std::string> fixtures = ImageFilesUnder(VANTREL_FIXTURES_DIR);
  files.insert(files.end(), fixtures.begin(), fixtures.end());
  ASSERT_GT(files.size(), 300u);

  int compared = 0;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    std::unique_ptr<TGraphic> graphic = GraphicOf(file);
    std::optional<TDecodePlan> header;
    std::string headerError;
    try {
      TFileStream stream = TFileStream::Open(file);
      if (graphic->ClassType()->IsStreamFormat(stream)) header = graphic->ClassType()->ReadHeader(stream);
    } catch (const std::exception& error) {
      headerError = error.what();
    }
    bool decoded = false;
    std::string decodeError;
    try {
      graphic->LoadFromBytes(ReadFileBytes(file));
      decoded = true;
    } catch (const std::exception& error) {
      decodeError = error.what();
    }
    if (!decoded) {
      // A size over the limits fails the header with the decoder's own message.
      if (decodeError.find("exceeds the supported limit") != std::string::npos && header)
        ADD_FAILURE() << "the header read, the decoder failed: " << decodeError;
      continue;
    }
    // A GIF without a frame decodes to nothing, whatever its screen; its header is refused
    // when the screen is over the limits, as the decode of any frame on it would be.
    if (graphic->Image().Empty()) continue;
    ASSERT_TRUE(header) << "the decoder read it, the header failed: " << headerError;
    EXPECT_EQ(header->Width, graphic->Width());
    EXPECT_EQ(header->Height, graphic->Height());
    if (graphic->Image().HasAlpha()) {
      EXPECT_EQ(header->Layout, TPixelLayout::Rgba8);
    }
    EXPECT_GE(header->FrameWidth, 1);
    EXPECT_LE(header->FrameWidth, header->Width);
    EXPECT_LE(header->FrameHeight, header->Height);
    ++compared;
  }
  EXPECT_GT(compared, 250);
}

}  // namespace
