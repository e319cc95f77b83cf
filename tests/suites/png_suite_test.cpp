// PngSuite: every valid file decodes to Qt's pixels, every x* file is rejected.
#include <set>

#include "codecs/gif_pixbuf_decoder.h"
#include "suites/suite_support.h"

using namespace vantrel::testing;

namespace {

std::vector<std::string> PngSuite() {
  return FilesIn(SuitesDir() + "/png/pngsuite", ".png");
}

bool Invalid(const std::string& path) {
  return BaseName(path)[0] == 'x';
}

}  // namespace

TEST(PngSuite, ValidFilesDecodeToTheIndependentDecodersPixels) {
  const auto files = PngSuite();
  ASSERT_GT(files.size(), 150u);
  for (const auto& path : files) {
    if (Invalid(path)) continue;
    SCOPED_TRACE(BaseName(path));
    const TOurDecode ours = DecodeWithOurs(path);
    ASSERT_TRUE(ours.Image) << ours.Error;
    // Qt ignores the transparent colour of 16-bit RGB files; gdk-pixbuf does not.
    static const std::set<std::string> qtIgnoresTransparency = {"tbbn2c16", "tbgn2c16"};
    const bool pixbuf = qtIgnoresTransparency.count(BaseName(path)) > 0;
    const auto theirs = pixbuf ? DecodeWithGdkPixbuf(path) : DecodeWithQt(path);
    ASSERT_TRUE(theirs) << "the independent decoder cannot read it";
    // 16-bit samples: we keep the high byte, Qt rounds.
    const bool sixteenBits = BaseName(path).ends_with("16");
    EXPECT_EQ(CompareImages(*ours.Image, *theirs, sixteenBits ? 1 : 0, sixteenBits ? 1 : 0), "");
  }
}

TEST(PngSuite, InvalidFilesFailWithAMessage) {
  int invalid = 0;
  for (const auto& path : PngSuite()) {
    if (!Invalid(path)) continue;
    ++invalid;
    SCOPED_TRACE(BaseName(path));
    const TOurDecode ours = DecodeWithOurs(path);
    EXPECT_FALSE(ours.Image);
    EXPECT_GT(ours.Error.size(), 10u) << ours.Error;
  }
  EXPECT_GT(invalid, 10);
}
