// GIF suites: the first frame of each file, and every frame of an animation, against the
// suites' own pictures.
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "codecs/GifFrameReader.h"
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

// Every frame of a GIF as the frame reader composes it, as RGBA.
std::vector<TDecodedImage> OurFrames(const std::string& path, std::vector<int>* delays = nullptr) {
  const std::vector<uint8_t> bytes = vantrel::ReadFileBytes(path);
  const auto reader = vantrel::OpenGifFrames(bytes);
  std::vector<TDecodedImage> frames;
  if (!reader) return frames;
  vantrel::TRasterImage frame;
  int delay = 0;
  while (reader->NextFrame(frame, delay)) {
    TDecodedImage image;
    image.Width = frame.Width();
    image.Height = frame.Height();
    image.Rgba.assign(frame.Data(), frame.Data() + frame.ByteSize());
    frames.push_back(std::move(image));
    if (delays) delays->push_back(delay);
  }
  return frames;
}

}  // namespace

TEST(GifSuite, EveryFrameOfAnAnimationMatchesTheSuitesPictures) {
  const std::string suite = SuitesDir() + "/gif/gif-peterdn";
  int compared = 0;
  for (const auto& path : FilesIn(suite, ".gif")) {
    const std::string name = BaseName(path);
    if (name.rfind("animated", 0) != 0) continue;
    SCOPED_TRACE(name);
    const auto frames = OurFrames(path);
    for (size_t i = 0;; ++i) {
      const std::string picture = suite + "/frames/" + name + "-" + std::to_string(i) + ".png";
      if (!std::filesystem::exists(picture)) {
        EXPECT_EQ(frames.size(), i);
        break;
      }
      const auto expected = DecodeWithQt(picture);
      ASSERT_TRUE(expected) << picture;
      ASSERT_LT(i, frames.size());
      EXPECT_EQ(CompareImages(frames[i], *expected), "") << "frame " << i;
      ++compared;
    }
  }
  EXPECT_GT(compared, 30);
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

// Every frame of the LGPL suite's animations, with its delay (hundredths of a second in the
// suite's files), read in place; its images without a delay are shown with the next one.
TEST(GifSuite, EveryFrameOfTheSecondSuitesAnimations) {
  const auto shared = SharedSuitesDir();
  if (!shared || !std::filesystem::is_directory(*shared + "/gif-ancell/test-suite"))
    GTEST_SKIP() << "../shared/testsuites/gif-ancell is not beside the checkout (its LGPL-3 data is not copied)";
  const std::string folder = *shared + "/gif-ancell/test-suite";
  int compared = 0;
  for (const auto& conf : FilesIn(folder, ".conf")) {
    // Every section of the case: [config] and each [frameN].
    std::map<std::string, std::map<std::string, std::string>> sections;
    std::ifstream in(conf);
    std::string section;
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line[0] == '[') section = line.substr(1, line.find(']') - 1);
      const size_t equals = line.find(" = ");
      if (!section.empty() && equals != std::string::npos)
        sections[section][line.substr(0, equals)] = line.substr(equals + 3);
    }
    const std::string frameList = sections["config"]["frames"];
    if (frameList.find(',') == std::string::npos) continue;  // not an animation
    // The suite restores a disposed image of a file without transparency to transparent, as
    // browsers do; ours restores the background colour there, as the format says and Pillow
    // does (and as our first frame has it around the image).
    if (BaseName(conf) == "dispose-restore-background") continue;
    SCOPED_TRACE(BaseName(conf));
    std::vector<int> delays;
    const auto frames = OurFrames(folder + "/" + sections["config"]["input"], &delays);
    std::stringstream names(frameList);
    size_t index = 0;
    for (std::string name; std::getline(names, name, ','); ++index) {
      ASSERT_LT(index, frames.size());
      TDecodedImage expected;
      expected.Width = std::stoi(sections["config"]["width"]);
      expected.Height = std::stoi(sections["config"]["height"]);
      const auto bytes = vantrel::ReadFileBytes(folder + "/" + sections[name]["pixels"]);
      expected.Rgba.assign(bytes.begin(), bytes.end());
      EXPECT_EQ(CompareImages(frames[index], expected), "") << name;
      if (sections[name].count("delay")) { EXPECT_EQ(delays[index], std::stoi(sections[name]["delay"]) * 10) << name; }
      ++compared;
    }
    EXPECT_EQ(frames.size(), index);
  }
  EXPECT_GT(compared, 30);
}
