#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "codecs/AvifImage.h"
#include "codecs/HeifImage.h"
#include "codecs/PortableNetworkGraphic.h"
#include "codecs/lossy_codec_support.h"
#include "platform/Exception.h"
#include "support/IndependentDecoder.h"
#include "support/ScratchFolder.h"

using namespace vantrel;
using namespace vantrel::testing;

namespace {

template <typename T>
TRasterImage Load(const std::vector<uint8_t>& bytes) {
  T graphic;
  graphic.LoadFromBytes(bytes);
  return graphic.TakeImage();
}

std::string WritePng(const TScratchFolder& folder, const std::string& name, TRasterImage image) {
  TPortableNetworkGraphic png;
  png.SetImage(std::move(image));
  TFileStream stream = TFileStream::Create(folder.File(name));
  png.SaveToStream(stream);
  stream.Close();
  return folder.File(name);
}

void Run(const std::string& command) {
  ASSERT_TRUE(RunCommand(command + " >/dev/null 2>&1")) << command;
}

// The brands of the file's "ftyp" box, the major one first.
std::vector<std::string> Brands(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> brands;
  if (bytes.size() < 16 || std::memcmp(bytes.data() + 4, "ftyp", 4) != 0) return brands;
  const size_t size = size_t{bytes[0]} << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
  brands.emplace_back(reinterpret_cast<const char*>(bytes.data()) + 8, 4);
  for (size_t at = 16; at + 4 <= size && at + 4 <= bytes.size(); at += 4)
    brands.emplace_back(reinterpret_cast<const char*>(bytes.data()) + at, 4);
  return brands;
}

bool Contains(const std::vector<std::string>& list, const char* item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

struct TWriteCase {
  const char* Name;
  int Width, Height;
  TPixelLayout Layout;
};

// Small pictures: HEVC and AV1 encoding is slow.
const TWriteCase WriteCases[] = {
    {"one-pixel", 1, 1, TPixelLayout::Rgb8},
    {"odd-rgb", 33, 17, TPixelLayout::Rgb8},
    {"odd-rgba", 33, 17, TPixelLayout::Rgba8},
};

// Written lossy, read back by heif-convert within the tolerance of quality 90 on smooth ramps
// (mean difference at most 3 levels, no channel off by more than 24, colours premultiplied by
// alpha); our reader gives what heif-convert gives for the same file, to one level.
template <typename T>
void CheckReadBackByHeifConvert(const char* extension, const char* brand) {
  TScratchFolder folder;
  for (const TWriteCase& c : WriteCases) {
    SCOPED_TRACE(c.Name);
    const TRasterImage source = SmoothPicture(c.Width, c.Height, c.Layout);
    const std::vector<uint8_t> bytes = EncodeAs<T>(source.Clone(), 90);
    EXPECT_TRUE(Contains(Brands(bytes), brand));
    TMemoryStream check(bytes);
    EXPECT_TRUE(T::IsStreamFormat(check));
    const auto reference = DecodeWithHeifConvert(WriteBytes(folder.File(std::string(c.Name) + extension), bytes));
    ASSERT_TRUE(reference);
    const TDifference difference = Difference(source, *reference, true);
    ASSERT_TRUE(difference.Sized);
    EXPECT_LE(difference.Mean, 3.0);
    EXPECT_LE(difference.Max, 24);
    const TRasterImage ours = Load<T>(bytes);
    EXPECT_EQ(ours.HasAlpha(), source.HasAlpha());
    EXPECT_LE(Difference(ours, *reference, true).Max, 1);
  }
}

}  // namespace

TEST(HeifWriter, ReadBackByHeifConvertWithinTolerance) {
  CheckReadBackByHeifConvert<THeifImage>(".heic", "heic");
}

TEST(AvifWriter, ReadBackByHeifConvertWithinTolerance) {
  CheckReadBackByHeifConvert<TAvifImage>(".avif", "avif");
}
