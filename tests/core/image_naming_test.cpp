#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>

#include "codecs/JpegImage.h"
#include "codecs/PortableNetworkGraphic.h"
#include "core/ImageError.h"
#include "core/ImageFormats.h"
#include "core/ImageNameTags.h"
#include "core/ImageTool.h"

namespace vantrel {
namespace {

// In the tables this stands for "no output format chosen": the source's own extension is kept, and
// the source format supplies one only when the source has none.
constexpr int32_t Original = ImageFormatNone;

// A tool as it stands after loading and resizing its first image, without touching a disk.
TImageTool ResizedTool(const std::string& source, int32_t sourceFormat, int width = 800, int height = 600) {
  // Fields are set directly, so the source paths need not exist.
  TImageTool tool;
  tool.SourceFileName = source;
  // Matters for a source without an extension: "beach" as PNG becomes "beach.png".
  tool.SourceFormat = sourceFormat;
  tool.Image = KnownImageFormats().CreateGraphic(sourceFormat);
  // Only the size counts here. %WIDTH% and %HEIGHT% are read from this image, not from the target
  // options below.
  tool.Image->SetImage(TRasterImage(width, height, TPixelLayout::Rgb8));
  // Fixed at 800 x 600 whatever the image size, so a test that needs other targets must set them
  // itself.
  tool.Options.TargetWidth = 800;
  tool.Options.TargetHeight = 600;
  // The first image of a run, so %COUNTER% gives "1".
  tool.Counter = 1;
  return tool;
}

// A source, its format, a pattern, the output format and the target the pattern names.
struct TTargetCase {
  const char* source;
  int32_t sourceFormat;
  const char* pattern;
  int32_t outputFormat;
  const char* target;
};

void ExpectTargets(std::span<const TTargetCase> cases) {
  for (const TTargetCase& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " | " + c.pattern);
    TImageTool tool = ResizedTool(c.source, c.sourceFormat);
    tool.Options.TargetPattern = c.pattern;
    tool.Options.OutputFormat = c.outputFormat;
    EXPECT_EQ(tool.GetTargetFileName(), c.target);
  }
}

TEST(ImageNaming, TargetFileNames) {
  const TTargetCase cases[] = {
      {"/Photos/Trip/beach.JPG", ImageFormatJpeg, "Resized\\%FILE%", Original, "/Photos/Trip/Resized/beach.JPG"},
      {"/Photos/Trip/beach.JPG", ImageFormatJpeg, "Resized/%FILE%", Original, "/Photos/Trip/Resized/beach.JPG"},
      {"/Photos/Trip/beach.JPG", ImageFormatJpeg, "Resized\\%FILE%", ImageFormatPng, "/Photos/Trip/Resized/beach.png"},
      {"/Photos/Trip/beach.JPG", ImageFormatJpeg, "Resized/%FILE%", ImageFormatJpeg, "/Photos/Trip/Resized/beach.JPG"},
      {"/Photos/Trip/beach.JPG", ImageFormatJpeg, "%FILE%_%WIDTH%x%HEIGHT%", Original,
       "/Photos/Trip/beach_800x600.JPG"},
      {"/Photos/Trip/beach.JPG", ImageFormatJpeg, "..\\%PARENT%-%COUNTER%", Original, "/Photos/Trip-1.JPG"},
      {"/Photos/Trip/beach.JPG", ImageFormatJpeg, "/Out/%FILE%", Original, "/Out/beach.JPG"},
      {"/Photos/Trip/beach.JPG", ImageFormatJpeg, "\\Out\\%FILE%", Original, "/Out/beach.JPG"},
      {"/Photos/Trip/beach.JPG", ImageFormatJpeg, "/Out/%FILE%%EXT%", ImageFormatPng, "/Out/beach.JPG"},
      {"/Photos/Trip/beach.JPG", ImageFormatJpeg, "%FILE%.webp", Original, "/Photos/Trip/beach.webp"},
      // A device or one of the process's streams is written as named, no extension added.
      {"/Photos/Trip/beach.JPG", ImageFormatJpeg, "/dev/null", ImageFormatPng, "/dev/null"},
      {"/Photos/Trip/beach.JPG", ImageFormatJpeg, "/dev/stdout", Original, "/dev/stdout"},
      {"/Photos/Trip/beach.JPG", ImageFormatJpeg, "/dev/fd/1", Original, "/dev/fd/1"},
      {"/Photos/Trip/beach.JPG", ImageFormatJpeg, "", Original, "/Photos/Trip/beach.JPG"},
      {"/Photos/Trip/beach.JPG", ImageFormatJpeg, "", ImageFormatPng, "/Photos/Trip/beach.JPG"},
      {"/Photos/Trip/beach.JPG", ImageFormatJpeg, "%file%", Original, "/Photos/Trip/%file%.JPG"},
      {"/Photos/Trip/beach.JPG", ImageFormatJpeg, "%DATE%_%FILE%", Original, "/Photos/Trip/%DATE%_beach.JPG"},
      {"/Photos/Trip/beach.JPG", ImageFormatJpeg, "Resized/./a//b/../%FILE%", Original,
       "/Photos/Trip/Resized/a/beach.JPG"},
      {"/Photos/Trip/beach.JPG", ImageFormatJpeg, "/Out/%FILE%  ", Original, "/Out/beach.JPG"},
      // A drive prefix means nothing here: it is a folder named "C:".
      {"/Photos/Trip/beach.JPG", ImageFormatJpeg, "C:\\Out\\%FILE%", Original, "/Photos/Trip/C:/Out/beach.JPG"},
      // The file name still holds a placeholder when the counter's turn comes.
      {"/Photos/Trip/%COUNTER%.jpg", ImageFormatJpeg, "%FILE%", Original, "/Photos/Trip/1.jpg"},
      // ...but text that only looks like an earlier placeholder afterwards stays.
      {"/Photos/LE%/beach.JPG", ImageFormatJpeg, "%FI%PARENT%", Original, "/Photos/LE%/%FILE%.JPG"},
      {"/Photos/Trip/shot 12:30.png", ImageFormatPng, "Resized/%FILE%", Original,
       "/Photos/Trip/Resized/shot 12:30.png"},
      // "\" in a value is part of a Linux file name; only the pattern's own "\" separates folders.
      {"/Photos/Trip/a\\b.JPG", ImageFormatJpeg, "%FILE%", Original, "/Photos/Trip/a\\b.JPG"},
      {"/a.png", ImageFormatPng, "%PARENT%x", Original, "/x.png"},
      // The source has no extension, so the output format's default one is added.
      {"/Photos/Trip/beach", ImageFormatPng, "Resized/%FILE%", Original, "/Photos/Trip/Resized/beach.png"},
      // A pattern that expands to nothing is not made absolute.
      {"/Photos/Trip/beach", ImageFormatPng, "%EXT%", Original, ".png"},
      {"/Photos/Trip/beach", ImageFormatPng, "%EXT%", ImageFormatJpeg, ".jpg"},
      {"beach.JPG", ImageFormatJpeg, "Resized/%FILE%", Original, "Resized/beach.JPG"},
      // A value is text of a name, never a step: "...png" and "..png" stay in the output folder.
      {"/Photos/Trip/...png", ImageFormatPng, "Resized/%FILE%", Original, "/Photos/Trip/Resized/...png"},
      {"/Photos/Trip/..png", ImageFormatPng, "Resized/%FILE%", Original, "/Photos/Trip/Resized/..png"},
      {"/Photos/Trip/...png", ImageFormatPng, "Resized/%FILE%", ImageFormatJpeg, "/Photos/Trip/Resized/...jpg"},
      {"/Photos/Trip/...png", ImageFormatPng, "Resized/%FILE%%EXT%", ImageFormatJpeg, "/Photos/Trip/Resized/...png"},
      {"/Photos/Trip/..png", ImageFormatPng, "%FILE%", Original, "/Photos/Trip/..png"},
      {"/Photos/Trip/..png", ImageFormatPng, "%FILE%.", Original, "/Photos/Trip/...png"},  // half value, half pattern
      {"/Photos/Trip/...png", ImageFormatPng, "Resized/%FILE%_%COUNTER%", Original, "/Photos/Trip/Resized/.._1.png"},
      {"...png", ImageFormatPng, "%FILE%", Original, "...png"},
      // Blanks at the ends of the path are tidied away before its segments are looked at, so a
      // value that becomes "." or ".." by that stays a name too.
      {"/Photos/Trip/.. .png", ImageFormatPng, "Resized/%FILE%", Original, "/Photos/Trip/Resized/...png"},
      {"/Photos/Trip/. .png", ImageFormatPng, "Resized/%FILE%", Original, "/Photos/Trip/Resized/..png"},
      {"/Photos/Trip/..\t.png", ImageFormatPng, "Resized/%FILE%", Original, "/Photos/Trip/Resized/...png"},
      {"/Photos/Trip/.\n.png", ImageFormatPng, "Resized/%FILE%", ImageFormatJpeg, "/Photos/Trip/Resized/..jpg"},
      // A value that expands to nothing before the pattern's "/" does not make the name absolute.
      {"/Photos/Trip/.png", ImageFormatPng, "%FILE%/x", Original, "/Photos/Trip/x.png"},
      {"/Photos/Trip/.png", ImageFormatPng, "%FILE%/../x", Original, "/Photos/x.png"},
      // ...and the segment it stands in is still one a value made, never a step.
      {"/Photos/Trip/.png", ImageFormatPng, "Resized/%FILE%..", Original, "/Photos/Trip/Resized/...png"},
      {"/Photos/Trip/.png", ImageFormatPng, "Resized/.%FILE%", Original, "/Photos/Trip/Resized/..png"},
      // The pattern's own ".." still climbs, also beside values.
      {"/Photos/Trip/...png", ImageFormatPng, "../%FILE%", Original, "/Photos/...png"},
      {"/Photos/Trip/...png", ImageFormatPng, "Resized/../%PARENT%-%COUNTER%", Original, "/Photos/Trip/Trip-1.png"},
  };
  ExpectTargets(cases);
}

// A dot that a value brings (a dotted file or folder name) is no extension: the output's is
// added. Only the pattern's own text and %EXT% write one.
TEST(ImageNaming, DotsOfValuesAreNoExtension) {
  const TTargetCase cases[] = {
      {"/Photos/Trip/my.photo.jpg", ImageFormatJpeg, "Resized\\%FILE%", Original, "/Photos/Trip/Resized/my.photo.jpg"},
      {"/Photos/Trip/my.photo.png", ImageFormatPng, "Resized/%FILE%", ImageFormatWebP,
       "/Photos/Trip/Resized/my.photo.webp"},
      {"/P/IMG_2024.01.05.jpg", ImageFormatJpeg, "Resized/%FILE%", Original, "/P/Resized/IMG_2024.01.05.jpg"},
      {"/P/IMG_2024.01.05.JPG", ImageFormatJpeg, "%FILE%_small", ImageFormatPng, "/P/IMG_2024.01.05_small.png"},
      {"/P/v1.2/a.png", ImageFormatPng, "%PARENT%", Original, "/P/v1.2/v1.2.png"},
      {"/P/v1.2/a.png", ImageFormatPng, "/out/%PARENT%/%FILE%", Original, "/out/v1.2/a.png"},
      // An extension the pattern writes stands, also after a dotted value.
      {"/P/my.photo.jpg", ImageFormatJpeg, "%FILE%.webp", ImageFormatPng, "/P/my.photo.webp"},
      {"/P/my.photo.jpg", ImageFormatJpeg, "%FILE%%EXT%", ImageFormatPng, "/P/my.photo.jpg"},
      {"/P/my.photo.jpg", ImageFormatJpeg, "out.v2/%FILE%", Original, "/P/out.v2/my.photo.jpg"},
      // The marks of those dots are no bytes a name may hold: control bytes stay as they are.
      {"/P/a\x01b/my.photo.jpg", ImageFormatJpeg, "Resized\x01/%FILE%", Original, "/P/a\x01b/Resized\x01/my.photo.jpg"},
  };
  ExpectTargets(cases);
}

TEST(ImageNaming, UnknownTagsAreFound) {
  const struct {
    const char* pattern;
    std::vector<std::string> unknown;
  } cases[] = {
      {"Resized/%FILE%", {}},
      {"%file%", {"%file%"}},
      {"%DATE%_%FILE%_%DATE%%Ext%", {"%DATE%", "%Ext%"}},
      {"50%_%FILE%", {}},      // a "%" that closes no word opens the next
      {"100% %FILE% 5%", {}},  // a blank is no word
      {"%FILE%%EXT%", {}},
      {"%MY_TAG2%%_%", {"%MY_TAG2%"}},
      {"%", {}},
      {"%%", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(UnknownNameTags(c.pattern), c.unknown);
  }
}

// The name splits at its last dot, so "...png" has the file name ".." and "a." has the extension
// ".". Standing alone between separators, such a value would act as a step: "../1" below /Photos
// would land in the root folder. The tool throws instead.
TEST(ImageNaming, AValueThatWouldNameAFolderDotOrDotDotFailsTheFile) {
  const struct {
    const char* source;
    const char* pattern;
    // The path in the message is the one before dot segments are resolved, so the offending value
    // can still be seen in it.
    const char* message;
  } cases[] = {
      {"/Photos/...png", "%FILE%/%COUNTER%",
       "A tag's value \"..\" cannot stand as a folder in the output path \"/Photos/../1\""},
      {"/Photos/a.", "Out/%EXT%/%FILE%",
       "A tag's value \".\" cannot stand as a folder in the output path \"/Photos/Out/./a\""},
  };
  for (const auto& c : cases) {
    TImageTool tool = ResizedTool(c.source, ImageFormatPng);
    tool.Options.TargetPattern = c.pattern;
    // Caught by hand because the message is compared too; returning any name counts as a failure.
    try {
      const std::string target = tool.GetTargetFileName();
      ADD_FAILURE() << c.pattern << " gave " << target;
    } catch (const EImageError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

TEST(ImageNaming, TagValues) {
  TImageTool tool = ResizedTool("/Photos/Trip/beach.JPG", ImageFormatJpeg, 640, 480);
  tool.Options.TargetWidth = -5;
  tool.Options.TargetHeight = 10000;
  tool.Counter = 12;
  const char* expected[] = {"beach", ".JPG", "Trip", "640", "480", "-5", "10000", "12", ""};
  for (int tag = 0; tag < ImageNameTagCount; ++tag) EXPECT_EQ(tool.GetTagValue(tag), expected[tag]) << tag;

  tool.SourceRoot = "/Photos";
  EXPECT_EQ(tool.GetTagValue(ntSubfolder), "Trip");

  TImageTool root = ResizedTool("/a.png", ImageFormatPng);
  EXPECT_EQ(root.GetTagValue(ntParent), "");
  EXPECT_EQ(root.GetTagValue(ntExtension), ".png");
  TImageTool hidden = ResizedTool("/p/.jpg", ImageFormatJpeg);
  EXPECT_EQ(hidden.GetTagValue(ntFileName), "");
  EXPECT_EQ(hidden.GetTagValue(ntExtension), ".jpg");
}

TEST(ImageNaming, SubfolderMirrorsTheScannedTreeUnderAnotherRoot) {
  const struct {
    const char* source;
    const char* root;
    const char* target;
  } cases[] = {
      {"/photos/2024/trip/x.jpg", "/photos", "/web/2024/trip/x.jpg"},
      {"/photos/x.jpg", "/photos", "/web/x.jpg"},  // no empty folder in the path
      {"/photos/2024/x.jpg", "", "/web/x.jpg"},    // a file added by itself
      {"/photos/a b/.../x.jpg", "/photos", "/web/a b/.../x.jpg"},
  };
  for (const auto& c : cases) {
    TImageTool tool = ResizedTool(c.source, ImageFormatJpeg);
    tool.SourceRoot = c.root;
    tool.Options.TargetPattern = "/web/%SUBDIR%/%FILE%";
    EXPECT_EQ(tool.GetTargetFileName(), c.target) << c.source;
  }
}

TEST(ImageNaming, UnknownTagFails) {
  TImageTool tool = ResizedTool("/Photos/Trip/beach.JPG", ImageFormatJpeg);
  for (int tag : {ImageNameTagCount, -1}) {
    try {
      tool.GetTagValue(tag);
      ADD_FAILURE() << "no error for tag " << tag;
    } catch (const EImageError& error) {
      EXPECT_EQ(std::string(error.what()), "Unknown image name tag (" + std::to_string(tag) + ")");
    }
  }
}

TEST(ImageNaming, PercentageTargetsArePrintedAsEntered) {
  TImageTool tool = ResizedTool("/Photos/Trip/beach.JPG", ImageFormatJpeg, 400, 300);
  // With percentages the target tags give the entered 50, while %WIDTH% and %HEIGHT% give the
  // pixels of the resized image, 400 x 300.
  tool.Options.PercentageSize = true;
  tool.Options.TargetWidth = 50;
  tool.Options.TargetHeight = 50;
  EXPECT_EQ(tool.ExpandPattern("%TWIDTH%x%THEIGHT% (%WIDTH%x%HEIGHT%)"), "50x50 (400x300)");
}

TEST(ImageNaming, EveryOccurrenceIsReplaced) {
  TImageTool tool = ResizedTool("/Photos/Trip/beach.JPG", ImageFormatJpeg);
  EXPECT_EQ(tool.ExpandPattern("%FILE%-%FILE%%FILE%/%COUNTER%%COUNTER%"), "beach-beachbeach/11");
  // A value holding its own placeholder is not expanded again.
  TImageTool looping = ResizedTool("/p/%FILE%.png", ImageFormatPng);
  // Replacement must go on behind the inserted text; searching it again for the same tag would
  // never end, as each pass puts %FILE% back.
  EXPECT_EQ(looping.ExpandPattern("%FILE%+%FILE%"), "%FILE%+%FILE%");
}

}  // namespace
}  // namespace vantrel
