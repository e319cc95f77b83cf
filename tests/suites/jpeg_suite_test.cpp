// libjpeg-turbo's test images against djpeg (the accurate integer DCT and smooth
// chroma upsampling, as we decode).
#include "suites/suite_support.h"

using namespace vantrel::testing;

namespace {

// Turns djpeg's binary PPM into RGBA with alpha 255, the form CompareImages takes. A failed
// command, a header other than 8-bit P6 or a wrong length gives nullopt.
std::optional<TDecodedImage> DecodeWithDjpeg(const std::string& path) {
  const auto ppm = RunCommand("djpeg -dct int -ppm " + ShellQuote(path) + " 2>/dev/null");
  if (!ppm) return std::nullopt;
  int width = 0, height = 0, maxValue = 0, header = 0;
  if (std::sscanf(ppm->c_str(), "P6 %d %d %d%n", &width, &height, &maxValue, &header) != 3 || maxValue != 255)
    return std::nullopt;
  TDecodedImage image{width, height, {}};
  // sscanf's %n gives the characters read up to the end of maxval, and one blank follows: for
  // "P6\n227 149\n255\n" header is 14 and the samples start at 15.
  const size_t start = static_cast<size_t>(header) + 1;
  // The exact length also keeps i + 3 within the output in the loop below.
  if (ppm->size() != start + static_cast<size_t>(width) * height * 3) return std::nullopt;
  for (size_t i = start; i < ppm->size(); i += 3) {
    image.Rgba.insert(image.Rgba.end(), ppm->begin() + static_cast<std::ptrdiff_t>(i),
                      ppm->begin() + static_cast<std::ptrdiff_t>(i + 3));
    image.Rgba.push_back(255);
  }
  return image;
}

}  // namespace

TEST(JpegSuite, BaselineProgressiveAndArithmeticDecodeAsDjpegDoes) {
  const std::string suite = SuitesDir() + "/jpeg/libjpeg-turbo";
  for (const char* name : {"testorig.jpg", "testimgint.jpg", "testimgari.jpg"}) {
    SCOPED_TRACE(name);
    const TOurDecode ours = DecodeWithOurs(suite + "/" + name);
    // ASSERT ends the whole test at the first undecodable file, while a pixel mismatch lets the
    // loop go on.
    ASSERT_TRUE(ours.Image) << ours.Error;
    const auto theirs = DecodeWithDjpeg(suite + "/" + name);
    ASSERT_TRUE(theirs) << "djpeg cannot read it";
    EXPECT_EQ(CompareImages(*ours.Image, *theirs), "");
  }
}

TEST(JpegSuite, TwelveBitSamplesFailWithAMessage) {
  // The 8-bit libjpeg we link cannot hold 12-bit samples (nor can its djpeg).
  EXPECT_EQ(DecodeWithOurs(SuitesDir() + "/jpeg/libjpeg-turbo/monkey12.jpg").Error,
            "Unsupported JPEG data precision 12");
}
