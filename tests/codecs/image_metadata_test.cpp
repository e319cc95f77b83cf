// TImageMetadata: the carrier of the blocks a file holds beside its pixels.

#include <gtest/gtest.h>

#include <vector>

#include "codecs/ImageMetadata.h"
#include "codecs/PortableNetworkGraphic.h"
#include "platform/Stream.h"

namespace vantrel {
namespace {

TEST(ImageMetadata, ExifBlockIsTakenWithOrWithoutItsPrefixAndCheckedForATiffHeader) {
  // A minimal big-endian TIFF: the "MM" mark, 42, then offset 8, where a directory with zero
  // entries takes the last two bytes.
  const std::vector<uint8_t> tiff = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0};
  std::vector<uint8_t> prefixed = {'E', 'x', 'i', 'f', 0, 0};
  prefixed.insert(prefixed.end(), tiff.begin(), tiff.end());
  // Both forms must end as the same ten bytes: the six-byte prefix is cut off, so the stored block
  // starts at the TIFF header.
  for (const auto& block : {tiff, prefixed}) {
    TImageMetadata metadata;
    TakeExifBlock(metadata, block.data(), block.size());
    EXPECT_EQ(metadata.Exif, tiff);
    EXPECT_TRUE(metadata.Notes.empty());
  }
  // The prefix is right but "XX" is neither TIFF byte-order mark, so the prefix alone does not get
  // a block accepted.
  const std::vector<uint8_t> junk = {'E', 'x', 'i', 'f', 0, 0, 'X', 'X', 1, 2, 3, 4, 5, 6};
  TImageMetadata metadata;
  TakeExifBlock(metadata, junk.data(), junk.size());
  EXPECT_TRUE(metadata.Exif.empty());
  ASSERT_EQ(metadata.Notes.size(), 1u);
  // A note is not content: the carrier counts as empty while it still holds one.
  EXPECT_TRUE(metadata.Empty());
}

TEST(ImageMetadata, BlocksOverTheCapAreRefusedWithANote) {
  TImageMetadata metadata;
  // The cap is inclusive, and only a size is passed, so no block of that length has to be
  // allocated.
  EXPECT_TRUE(metadata.AcceptBlock("colour profile", MaxMetadataBlockSize));
  EXPECT_FALSE(metadata.AcceptBlock("colour profile", MaxMetadataBlockSize + 1));
  ASSERT_EQ(metadata.Notes.size(), 1u);
  EXPECT_EQ(metadata.Notes[0], "The colour profile (" + std::to_string(MaxMetadataBlockSize + 1) + " bytes) is larger than " +
                                   std::to_string(MaxMetadataBlockSize) + " bytes and was left out");
}

TEST(ImageMetadata, DropDescriptiveKeepsTheProfile) {
  TImageMetadata metadata;
  metadata.IccProfile = {1, 2, 3};
  metadata.Exif = {4};
  metadata.Xmp = "<x/>";
  metadata.Iptc = {5};
  metadata.Resolution = TResolution{300, 300, TResolutionUnit::Inch};
  metadata.DropDescriptive();
  EXPECT_EQ(metadata.IccProfile, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_TRUE(metadata.Exif.empty() && metadata.Xmp.empty() && metadata.Iptc.empty() && !metadata.Resolution);
  // The profile that was kept is enough to make the carrier non-empty.
  EXPECT_FALSE(metadata.Empty());
}

TEST(ImageMetadata, EachLoadStartsFromAnEmptyCarrier) {
  TPortableNetworkGraphic graphic;
  // Planted in the reader only; the file comes from a separate writer given no metadata, so text
  // found after loading could only be this leftover.
  graphic.EmbeddedMetadata.Xmp = "left over";
  TRasterImage image(2, 2, TPixelLayout::Rgb8);
  image.Fill(colTransparent);
  TPortableNetworkGraphic writer;
  writer.SetImage(std::move(image));
  TMemoryStream stream;
  writer.SaveToStream(stream);
  graphic.LoadFromBytes(std::vector<uint8_t>(stream.Bytes().begin(), stream.Bytes().end()));
  EXPECT_TRUE(graphic.EmbeddedMetadata.Empty());
}

}  // namespace
}  // namespace vantrel
