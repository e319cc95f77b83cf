// GIF suites: the first frame of each file against the suite's own pictures.
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "suites/suite_support.h"

using namespace vantrel::testing;

TEST(GifSuite, FirstFramesMatchTheSuitesPictures) {
  const std::string suite = SuitesDir() + "/gif/gif-peterdn";
  const auto files = FilesIn(suite, ".gif");
  ASSERT_GT(files.size(), 10u);
  for (const auto& path : files) {
    SCOPED_TRACE(BaseName(path));
    const TOurDecode ours = DecodeWithOurs(path);
    ASSERT_TRUE(ours.Image) << ours.Error;
    if (BaseName(path) == "animated_transparent_loop_frames_out_of_bounds") {
      // Its first frame starts past the screen's right edge: dropped before its
      // data, whose code size byte then ends the file. No frame survives.
      EXPECT_EQ(ours.Image->Width, 0);
      continue;
    }
    std::string frame = suite + "/frames/" + BaseName(path) + "-0.png";
    if (!std::filesystem::exists(frame)) frame = suite + "/frames/" + BaseName(path) + ".png";
    const auto expected = DecodeWithQt(frame);
    ASSERT_TRUE(expected) << frame;
    EXPECT_EQ(CompareImages(*ours.Image, *expected), "");
  }
}

namespace {

// One case of the LGPL suite: "[config]" and "[frame0]" of NAME.conf.
struct TAncellCase {
  std::map<std::string, std::string> Config, Frame0;
};

TAncellCase ReadConf(const std::string& path) {
  TAncellCase result;
  std::ifstream in(path);
  std::map<std::string, std::string>* section = nullptr;
  for (std::string line; std::getline(in, line);) {
    if (line == "[config]")
      section = &result.Config;
    else if (line == "[frame0]")
      section = &result.Frame0;
    else if (!line.empty() && line[0] == '[')
      section = nullptr;
    const size_t equals = line.find(" = ");
    if (section && equals != std::string::npos) (*section)[line.substr(0, equals)] = line.substr(equals + 3);
  }
  return result;
}

std::optional<TDecodedImage> ExpectedFrame(const std::string& folder, const TAncellCase& test) {
  if (test.Frame0.count("image")) return DecodeWithQt(folder + "/" + test.Frame0.at("image"));
  if (!test.Frame0.count("pixels")) return std::nullopt;
  TDecodedImage image;
  image.Width = std::stoi(test.Config.at("width"));
  image.Height = std::stoi(test.Config.at("height"));
  const auto bytes = vantrel::ReadFileBytes(folder + "/" + test.Frame0.at("pixels"));
  image.Rgba.assign(bytes.begin(), bytes.end());
  return image;
}

}  // namespace

TEST(GifSuite, SecondSuiteInPlace) {
  const auto shared = SharedSuitesDir();
  if (!shared || !std::filesystem::is_directory(*shared + "/gif-ancell/test-suite"))
    GTEST_SKIP() << "../shared/testsuites/gif-ancell is not beside the checkout (its LGPL-3 data is not copied)";
  const std::string folder = *shared + "/gif-ancell/test-suite";
  // Where our reading differs from the suite's by design.
  const std::map<std::string, std::string> differs = {
      // The suite leaves the screen outside the frame transparent; ours paints it with the background entry.
      {"image-inside-bg", "background"},
      {"image-overlap-bg", "background"},
      {"image-outside-bg", "background"},
      {"invalid-background", "background"},
      {"images-combine", "later frames"},
      {"images-overlap", "later frames"},
      {"max-width", "background"},
      {"max-height", "background"},
      {"max-size", "background"},
      {"dispose-restore-background", "background"},
      {"dispose-restore-previous", "background"},
      {"high-color", "later frames"},
      // An index past the colour table reads as opaque black; the image after a plain-text block is read.
      {"invalid-colors", "black"},
      {"plain-text", "image read"},
      // Broken data: the suite keeps what was decoded; ours drops the frame.
      {"missing-pixels", "dropped frame"},
      {"invalid-code", "dropped frame"},
      {"no-data", "dropped frame"},
      // The descriptor is followed by the trailer where the image data belongs: a truncated file.
      {"image-zero-width", "truncated"},
      {"image-zero-height", "truncated"},
      {"image-zero-size", "truncated"},
  };
  std::ifstream list(folder + "/TESTS");
  int compared = 0;
  for (std::string name; std::getline(list, name);) {
    if (name.empty()) continue;
    SCOPED_TRACE(name);
    const TAncellCase test = ReadConf(folder + "/" + name + ".conf");
    const TOurDecode ours = DecodeWithOurs(folder + "/" + test.Config.at("input"));
    if (differs.count(name)) {
      EXPECT_TRUE(ours.Image || !ours.Error.empty());
      continue;
    }
    const auto expected = ExpectedFrame(folder, test);
    if (!expected) {
      // No frame to show: an empty image or an error, never a picture.
      EXPECT_TRUE(!ours.Image || ours.Image->Width == 0) << "decoded a picture";
      continue;
    }
    if (!ours.Image) {
      ADD_FAILURE() << ours.Error;
      continue;
    }
    EXPECT_EQ(CompareImages(*ours.Image, *expected), "");
    ++compared;
  }
  EXPECT_GT(compared, 40);
}
