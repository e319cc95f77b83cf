// bmpsuite: good files decode to the suite's reference pictures, questionable
// ones decode (to the reference where the suite has one) or fail as they always
// have, bad ones fail with a message naming the fault.
#include <filesystem>
#include <map>
#include <set>

#include "suites/suite_support.h"

using namespace vantrel::testing;

namespace {

std::string Suite() {
  return SuitesDir() + "/bmp/bmpsuite";
}

// The reference picture of a file: its own name, else the picture it shares
// with the files that differ only in how they store it. For RLE files that skip
// pixels, "-0" is the reading that leaves them at palette entry 0, ours.
std::optional<std::string> ReferenceFor(const std::string& base) {
  static const std::map<std::string, std::string> shared = {
      {"pal1wb", "pal1"},
      {"pal4rle", "pal4"},
      {"pal8-0", "pal8"},
      {"pal8os2", "pal8"},
      {"pal8rle", "pal8"},
      {"pal8topdown", "pal8"},
      {"pal8v4", "pal8"},
      {"pal8v5", "pal8"},
      {"rgb16-565pal", "rgb16-565"},
      {"rgb16bfdef", "rgb16"},
      {"rgb24pal", "rgb24"},
      {"rgb32", "rgb24"},
      {"rgb32bf", "rgb24"},
      {"rgb32bfdef", "rgb24"},
      {"pal8nonsquare", "pal8nonsquare-e"},
      {"pal8offs", "pal8"},
      {"pal8os2-hs", "pal8"},
      {"pal8os2-sz", "pal8"},
      {"pal8os2sp", "pal8"},
      {"pal8os2v2-40sz", "pal8"},
      {"pal8oversizepal", "pal8"},
      {"rgb24largepal", "rgb24"},
      {"rgb24lprof", "rgb24"},
      {"rgb24prof", "rgb24"},
      {"rgb32-xbgr", "rgb24"},
      {"rgb32h52", "rgb24"},
      {"rgba32-2", "rgba32"},
      {"rgba32abf", "rgba32"},
      {"rgba32h56", "rgba32"},
      {"rgba32-1", "rgba32"},
      {"pal4rlecut", "pal4rlecut-0"},
      {"pal8rlecut", "pal8rlecut-0"},
      {"pal4rletrns", "pal4rletrns-0"},
      {"pal8rletrns", "pal8rletrns-0"},
      {"rgb32fakealpha", "fakealpha"},
  };
  const auto it = shared.find(base);
  const std::string path = Suite() + "/reference/" + (it == shared.end() ? base : it->second) + ".png";
  if (!std::filesystem::exists(path)) return std::nullopt;
  return path;
}

void ExpectReferencePixels(const std::string& path, const TDecodedImage& ours, int tolerance = 0) {
  const auto reference = ReferenceFor(BaseName(path));
  if (!reference) return;
  const auto theirs = DecodeWithQt(*reference);
  ASSERT_TRUE(theirs) << *reference;
  EXPECT_EQ(CompareImages(ours, *theirs, tolerance), "") << "against " << BaseName(*reference);
}

}  // namespace

TEST(BmpSuite, GoodFilesDecodeToTheReferencePictures) {
  const auto files = FilesIn(Suite() + "/g", ".bmp");
  ASSERT_GT(files.size(), 20u);
  for (const auto& path : files) {
    SCOPED_TRACE(BaseName(path));
    const TOurDecode ours = DecodeWithOurs(path);
    ASSERT_TRUE(ours.Image) << ours.Error;
    ASSERT_TRUE(ReferenceFor(BaseName(path))) << "no reference picture";
    ExpectReferencePixels(path, *ours.Image);
  }
}

TEST(BmpSuite, QuestionableFilesDecodeOrFailAsBefore) {
  // Forms the reader does not take: Huffman and OS/2 2.x headers, 2 and 64 bits, embedded JPEG/PNG, RLE24.
  const std::set<std::string> rejected = {"pal1huffmsb", "pal2",      "pal2color", "pal8os2v2-16", "pal8os2v2-sz",
                                          "pal8os2v2",   "rgb24jpeg", "rgb24png",  "rgb24rle24",   "rgba64"};
  const auto files = FilesIn(Suite() + "/q", ".bmp");
  ASSERT_GT(files.size(), 40u);
  for (const auto& path : files) {
    SCOPED_TRACE(BaseName(path));
    const TOurDecode ours = DecodeWithOurs(path);
    if (rejected.count(BaseName(path))) {
      EXPECT_FALSE(ours.Image);
      EXPECT_FALSE(ours.Error.empty());
      continue;
    }
    ASSERT_TRUE(ours.Image) << ours.Error;
    // Alpha is read from 32-bit files only: 16-bit alpha masks give opaque pixels.
    static const std::set<std::string> alphaIgnored = {"rgb16faketrns", "rgba16-1924", "rgba16-4444", "rgba16-5551"};
    if (alphaIgnored.count(BaseName(path))) continue;
    // Channels wider than 8 bits keep their high bits; the references round.
    ExpectReferencePixels(path, *ours.Image, 1);
  }
}

TEST(BmpSuite, BadFilesFailWithTheirFault) {
  const std::map<std::string, std::string> messages = {
      {"badbitcount", "Unsupported BMP bit depth (30000 bits per pixel)"},
      {"badheadersize", "Unsupported BMP header size (66 bytes)"},
      {"badpalettesize", "Invalid BMP palette size (305402420 colours for 8 bits per pixel, room for 252)"},
      {"badplanes", "Invalid BMP plane count (30000)"},
      {"badrle", "BMP RLE data is corrupt: a run of 32 pixels at column 113 of row 0 passes the end of the row"},
      {"badrle4", "BMP RLE data is corrupt: a run of 32 pixels at column 107 of row 0 passes the end of the row"},
      {"badrle4bis", "BMP RLE data is corrupt: a delta from column 27 of row 21 moves past the image"},
      {"badrle4ter", "BMP RLE data is corrupt: a delta from column 27 of row 21 moves past the image"},
      {"badrlebis", "BMP RLE data is corrupt: a delta from column 27 of row 21 moves past the image"},
      {"badrleter", "BMP RLE data is corrupt: a delta from column 27 of row 21 moves past the image"},
      {"badwidth", "Invalid BMP width (-127)"},
      {"pal8badindex", "BMP palette index 103 is out of range (palette of 101 colours)"},
      {"reallybig", "Image size 3000000x2000000 exceeds the supported limit"},
      {"shortfile", "BMP pixel data is truncated"},
  };
  // Faults in fields the picture does not depend on (image size, density, file
  // size), blue given no bits, and RLE stored top-down: read as they are.
  const std::set<std::string> readable = {"badbitssize", "baddens1",  "baddens2",
                                          "badfilesize", "rgb16-880", "rletopdown"};
  const auto files = FilesIn(Suite() + "/b", ".bmp");
  ASSERT_EQ(files.size(), messages.size() + readable.size());
  for (const auto& path : files) {
    const std::string base = BaseName(path);
    SCOPED_TRACE(base);
    const TOurDecode ours = DecodeWithOurs(path);
    if (readable.count(base)) {
      ASSERT_TRUE(ours.Image) << ours.Error;
      continue;
    }
    ASSERT_TRUE(messages.count(base)) << "a bad file the test does not know";
    ASSERT_FALSE(ours.Image);
    EXPECT_EQ(ours.Error.rfind(messages.at(base), 0), 0u) << ours.Error;
  }
  // Not a BMP at all.
  EXPECT_EQ(DecodeWithOurs(Suite() + "/x/ba-bm.bmp").Error, "Wrong image format");
}
