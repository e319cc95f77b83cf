// The resampling filters, alpha weighting and linear light of vantrel-batch against an
// independent resizer (Pillow) on the same pictures.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli/batch_test_support.h"

namespace vantrel {
namespace {

using testing::RunBatch;
using testing::TRunResult;
using testing::TScratchFolder;
using testing::ShellQuote;

// Writes the pictures (photo-like: smooth areas, edges and fine grain; with and without
// alpha; pixel art; stripes; black and white columns) into the folder.
const char* MakePictures = R"(
import random, sys
from PIL import Image, ImageDraw, ImageFilter
folder = sys.argv[1]
random.seed(7)
def photo(w, h):
    fractal = Image.effect_mandelbrot((w, h), (-2, -1.2, 0.8, 1.2), 60).convert('L')
    ramp = Image.radial_gradient('L').resize((w, h))
    grain = Image.new('L', (w, h))
    grain.putdata([random.randrange(256) for _ in range(w * h)])
    return Image.merge('RGB', (fractal, ramp, grain)).filter(ImageFilter.GaussianBlur(1.2))
photo(600, 450).save(folder + '/large.png')
photo(200, 150).save(folder + '/small.png')
logo = photo(400, 300).convert('RGBA')
mask = Image.new('L', logo.size, 0)
draw = ImageDraw.Draw(mask)
draw.ellipse((40, 30, 360, 270), fill=255)
draw.rectangle((0, 0, 120, 80), fill=90)
logo.putalpha(mask)
# Transparent black where nothing shows, as graphics programs store it.
logo = Image.composite(logo, Image.new('RGBA', logo.size), mask.point(lambda v: 255 if v else 0))
logo.save(folder + '/logo.png')
art = Image.new('RGB', (50, 40))
art.putdata([(random.randrange(256), random.randrange(256), random.randrange(256)) for _ in range(50 * 40)])
art.save(folder + '/art.png')
stripes = Image.new('RGB', (330, 60))
stripes.putdata([(255, 255, 255) if x % 3 == 0 else (0, 0, 0) for y in range(60) for x in range(330)])
stripes.save(folder + '/stripes.png')
columns = Image.new('RGB', (64, 8))
columns.putdata([(255, 255, 255) if x % 2 else (0, 0, 0) for y in range(8) for x in range(64)])
columns.save(folder + '/columns.png')
photo(800, 600).save(folder + '/photo.jpg', quality=92)
)";

// For each output "name.png" beside its source, the mean and largest difference of its bytes
// from Pillow's resize of the same source to the same size with the given filter, one line
// "name mean max" each. With alpha the colours are compared multiplied by alpha, as they are
// seen: the colour of an almost transparent pixel is a ratio of two tiny sums in any resizer.
// "name std" gives the standard deviation of the output's grey.
const char* Compare = R"(
import subprocess, sys
from PIL import Image, ImageStat
folder = sys.argv[1]
filters = {'lanczos': Image.LANCZOS, 'linear': Image.BILINEAR, 'nearest': Image.NEAREST, 'box': Image.BOX,
           'box-colour': Image.BOX, 'pillow-std': Image.LANCZOS}
for request in sys.argv[2:]:
    name, source, pillow = request.split(':')
    ours = Image.open(folder + '/out/' + name + '.png')
    if pillow == 'std':
        print(name, 'std', ImageStat.Stat(ours.convert('L')).stddev[0])
        continue
    if pillow == 'mean':
        print(name, 'mean', ImageStat.Stat(ours.convert('L')).mean[0])
        continue
    original = Image.open(folder + '/' + source + '.png')
    if pillow.startswith('magick-'):
        # ImageMagick's own filter of that name, at the same size.
        subprocess.run(['/usr/bin/convert', folder + '/' + source + '.png', '-filter', pillow[7:], '-resize',
                        '%dx%d!' % ours.size, '-depth', '8', folder + '/magick.png'], check=True)
        theirs = Image.open(folder + '/magick.png')
    else:
        theirs = original.resize(ours.size, filters[pillow])
    if pillow == 'pillow-std':
        print(name + '-pillow', 'std', ImageStat.Stat(theirs.convert('L')).stddev[0])
        continue
    if pillow == 'box-colour':
        # The colours of the pixels at least a quarter opaque, as they are.
        a, b = ours.tobytes(), theirs.tobytes()
        d = [abs(a[i] - b[i]) for i in range(len(a)) if i % 4 != 3 and b[i - i % 4 + 3] >= 64]
        print(name, 'diff', sum(d) / len(d), max(d))
        continue
    a, b = ours.tobytes(), theirs.convert(ours.mode).tobytes()
    if ours.mode == 'RGBA':
        seen = lambda p: bytes(p[i] * p[i - i % 4 + 3] // 255 if i % 4 != 3 else p[i] for i in range(len(p)))
        a, b = seen(a), seen(b)
    d = [abs(x - y) for x, y in zip(a, b)]
    print(name, 'diff', sum(d) / len(d), max(d))
)";

struct TMeasure {
  double Mean = -1;
  int Max = -1;
  double Value = -1;
};

std::map<std::string, TMeasure> RunCompare(const TScratchFolder& dir, const std::vector<std::string>& requests) {
  std::string command = "/usr/bin/python3 " + ShellQuote(dir.File("compare.py")) + " " + ShellQuote(dir.Folder());
  for (const std::string& request : requests) command += " " + ShellQuote(request);
  command += " >" + ShellQuote(dir.File("compare.txt"));
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::map<std::string, TMeasure> result;
  std::istringstream lines(testing::ReadAll(dir.File("compare.txt")));
  std::string name, kind;
  while (lines >> name >> kind) {
    TMeasure& m = result[name];
    if (kind == "diff")
      lines >> m.Mean >> m.Max;
    else
      lines >> m.Value;
  }
  return result;
}

void Resize(const TScratchFolder& dir, const std::string& source, const std::string& name, int width, int height,
            const std::vector<std::string>& options) {
  std::vector<std::string> arguments = {"--fit", "stretch", "--width", std::to_string(width), "--height",
                                        std::to_string(height), "--format", "png", "--overwrite",
                                        "--pattern", dir.Folder() + "out/" + name};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.push_back(dir.File(source + ".png"));
  const TRunResult run = RunBatch(dir, arguments);
  ASSERT_EQ(run.Code, 0) << name << ": " << run.Err;
}

class BatchFilters : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Dir = new TScratchFolder;
    testing::WriteText(Dir->File("make.py"), MakePictures);
    testing::WriteText(Dir->File("compare.py"), Compare);
    ASSERT_EQ(std::system(("/usr/bin/python3 " + ShellQuote(Dir->File("make.py")) + " " + ShellQuote(Dir->Folder()))
                              .c_str()),
              0);
  }
  static void TearDownTestSuite() {
    delete Dir;
    Dir = nullptr;
  }
  static TScratchFolder* Dir;
};
TScratchFolder* BatchFilters::Dir = nullptr;

TEST_F(BatchFilters, KernelsMatchPillow) {
  struct Case {
    const char* Name;
    const char* Source;
    int Width, Height;
    std::vector<std::string> Options;
    const char* Pillow;
    double Mean;
    int Max;
  };
  const Case cases[] = {
      {"lanczos-shrink", "large", 120, 90, {"--filter", "lanczos"}, "lanczos", 0.6, 3},
      {"lanczos-enlarge", "small", 600, 450, {"--filter", "lanczos"}, "lanczos", 0.6, 3},
      {"lanczos-odd", "large", 173, 211, {"--filter=lanczos"}, "lanczos", 0.6, 3},
      {"linear-shrink", "large", 120, 90, {"--filter", "linear"}, "linear", 0.6, 3},
      {"linear-enlarge", "small", 600, 450, {"--filter", "linear"}, "linear", 0.6, 3},
      {"nearest-shrink", "large", 182, 136, {"--filter", "nearest"}, "nearest", 0, 0},
      {"nearest-art", "art", 200, 160, {"--filter", "nearest"}, "nearest", 0, 0},
      // Sizes where no target centre falls exactly on a source pixel boundary: there Pillow's
      // 16.16 fixed point decides by its rounding, which this one does not copy.
      {"nearest-odd", "art", 136, 61, {"--filter", "nearest"}, "nearest", 0, 0},
      // Colours weighted by alpha (the default), against Pillow's premultiplied resize.
      {"logo-area", "logo", 80, 60, {}, "box", 1, 12},
      {"logo-lanczos", "logo", 80, 60, {"--filter", "lanczos"}, "lanczos", 1, 12},
      {"logo-linear", "logo", 1000, 750, {"--filter", "linear", "--alpha-weighted=yes"}, "linear", 1, 12},
  };
  std::vector<std::string> requests;
  for (const Case& c : cases) {
    Resize(*Dir, c.Source, c.Name, c.Width, c.Height, c.Options);
    requests.push_back(std::string(c.Name) + ":" + c.Source + ":" + c.Pillow);
  }
  const std::map<std::string, TMeasure> measured = RunCompare(*Dir, requests);
  for (const Case& c : cases) {
    ASSERT_TRUE(measured.count(c.Name)) << c.Name;
    const TMeasure& m = measured.at(c.Name);
    EXPECT_LE(m.Mean, c.Mean) << c.Name;
    EXPECT_LE(m.Max, c.Max) << c.Name;
  }
}

TEST_F(BatchFilters, CubicsMatchImageMagick) {
  if (!std::filesystem::exists("/usr/bin/convert")) GTEST_SKIP() << "ImageMagick is not installed";
  struct Case {
    const char* Name;
    const char* Source;
    int Width, Height;
    const char* Filter;
    const char* Magick;
  };
  const Case cases[] = {
      {"mitchell-shrink", "large", 120, 90, "mitchell", "magick-Mitchell"},
      {"mitchell-enlarge", "small", 600, 450, "mitchell", "magick-Mitchell"},
      {"bspline-shrink", "large", 173, 211, "bspline", "magick-Spline"},
  };
  std::vector<std::string> requests;
  for (const Case& c : cases) {
    Resize(*Dir, c.Source, c.Name, c.Width, c.Height, {"--filter", c.Filter});
    requests.push_back(std::string(c.Name) + ":" + c.Source + ":" + c.Magick);
  }
  const std::map<std::string, TMeasure> measured = RunCompare(*Dir, requests);
  for (const Case& c : cases) {
    ASSERT_TRUE(measured.count(c.Name)) << c.Name;
    EXPECT_LE(measured.at(c.Name).Mean, 1.0) << c.Name;
    EXPECT_LE(measured.at(c.Name).Max, 3) << c.Name;
  }
}

TEST_F(BatchFilters, StripesAliasNoMoreThanPillow) {
  // Every third column white, shrunk 3.3 times: what is left of the pattern is aliasing.
  Resize(*Dir, "stripes", "stripes-lanczos", 100, 18, {"--filter", "lanczos"});
  Resize(*Dir, "stripes", "stripes-area", 100, 18, {});
  const std::map<std::string, TMeasure> m = RunCompare(
      *Dir, {"stripes-lanczos:stripes:std", "stripes-lanczos:stripes:pillow-std", "stripes-area:stripes:std"});
  const double pillow = m.at("stripes-lanczos-pillow").Value;
  EXPECT_LE(m.at("stripes-lanczos").Value, pillow + 0.01);
  // The area average, truncated to as many taps as the scale, leaves a visible beat.
  EXPECT_GT(m.at("stripes-area").Value, 2 * pillow);
}

TEST_F(BatchFilters, LinearLightAndTheSwitchesThatTurnThingsOff) {
  Resize(*Dir, "columns", "columns-linear", 32, 8, {"--linear-light"});
  Resize(*Dir, "columns", "columns-plain", 32, 8, {"--linear-light=no"});
  const std::map<std::string, TMeasure> m =
      RunCompare(*Dir, {"columns-linear:columns:mean", "columns-plain:columns:mean"});
  EXPECT_NEAR(m.at("columns-linear").Value, 188, 2);
  EXPECT_NEAR(m.at("columns-plain").Value, 128, 1);

  // Alpha weighting off gives the channels filtered apart: the logo's transparent black
  // darkens its edge (on, the edge keeps its colours, as Pillow's do).
  Resize(*Dir, "logo", "logo-weighted", 80, 60, {});
  Resize(*Dir, "logo", "logo-unweighted", 80, 60, {"--alpha-weighted=no"});
  const std::map<std::string, TMeasure> edge =
      RunCompare(*Dir, {"logo-weighted:logo:box-colour", "logo-unweighted:logo:box-colour"});
  EXPECT_LE(edge.at("logo-weighted").Max, 3);
  EXPECT_GT(edge.at("logo-unweighted").Max, 40);

  // --draft decodes the JPEG at 1/4 of its size first: the same output size, other bytes.
  for (const char* draft : {"--draft=no", "--draft"}) {
    const TRunResult run = RunBatch(*Dir, {"--width", "100", "--height", "75", "--format", "png", "--overwrite",
                                           "--pattern", Dir->Folder() + "out/photo" + draft, draft,
                                           Dir->File("photo.jpg")});
    ASSERT_EQ(run.Code, 0) << run.Err;
  }
  const auto whole = testing::DecodeWithQt(Dir->File("out/photo--draft=no.png"));
  const auto draft = testing::DecodeWithQt(Dir->File("out/photo--draft.png"));
  ASSERT_TRUE(whole && draft);
  EXPECT_EQ(draft->Width, 100);
  EXPECT_EQ(draft->Height, 75);
  EXPECT_EQ(whole->Width, 100);
  EXPECT_NE(draft->Rgba, whole->Rgba);

  const TRunResult bad = RunBatch(*Dir, {"--filter", "cubic", Dir->File("art.png")});
  EXPECT_EQ(bad.Code, 2);
  EXPECT_NE(bad.Err.find("area, lanczos, mitchell, bspline, linear or nearest"), std::string::npos) << bad.Err;
}

}  // namespace
}  // namespace vantrel
