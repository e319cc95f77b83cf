// libFuzzer harness for the metadata blocks: the EXIF, XMP, ICC and IPTC blocks of one
// input go through the orientation reader, the editor and the removal of the position
// (Exiv2), then into a JPEG, a PNG and a TIFF of a small picture, which are read back. A block that cannot be read may only be
// dropped with a note; nothing may throw, crash or read out of bounds.
//
// Input: four blocks, each a 16-bit little-endian length followed by that many bytes
// (EXIF with or without "Exif\0\0", XMP text, ICC profile, IPTC datasets); a length
// beyond the input takes the rest.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <span>
#include <vector>

#include "codecs/JpegImage.h"
#include "codecs/MetadataBlocks.h"
#include "codecs/PortableNetworkGraphic.h"
#include "codecs/TiffImage.h"
#include "platform/Stream.h"

namespace {

std::span<const uint8_t> NextBlock(const uint8_t*& data, size_t& size) {
  if (size < 2) {
    data += size, size = 0;
    return {};
  }
  size_t length = data[0] | size_t{data[1]} << 8;
  data += 2, size -= 2;
  if (length > size) length = size;
  const std::span<const uint8_t> block(data, length);
  data += length, size -= length;
  return block;
}

template <typename TGraphicType>
void RoundTrip(const vantrel::TImageMetadata& metadata) {
  TGraphicType graphic;
  vantrel::TRasterImage image(3, 2, vantrel::TPixelLayout::Rgb8);
  image.Fill(vantrel::colTransparent);
  graphic.SetImage(std::move(image));
  graphic.EmbeddedMetadata = metadata;
  vantrel::TMemoryStream out;
  graphic.SaveToStream(out);
  TGraphicType back;
  back.LoadFromBytes(out.TakeBytes());
  if (back.Width() != 3 || back.Height() != 2) std::abort();
  // What was written is read back and can be edited again.
  vantrel::SourceOrientation(back.EmbeddedMetadata);
  vantrel::EditMetadataForOutput(back.EmbeddedMetadata, 3, 2, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto exif = NextBlock(data, size);
  const auto xmp = NextBlock(data, size);
  const auto icc = NextBlock(data, size);
  const auto iptc = NextBlock(data, size);

  vantrel::TImageMetadata metadata;
  if (!exif.empty()) vantrel::TakeExifBlock(metadata, exif.data(), exif.size());
  metadata.Xmp.assign(xmp.begin(), xmp.end());
  metadata.IccProfile.assign(icc.begin(), icc.end());
  metadata.Iptc.assign(iptc.begin(), iptc.end());
  // A Photoshop resource block is read from the same bytes as the datasets.
  vantrel::IptcFromPhotoshopBlock(iptc, metadata);

  const int orientation = vantrel::SourceOrientation(metadata);
  if (orientation < 1 || orientation > 8) std::abort();
  vantrel::EditMetadataForOutput(metadata, 640, 480, 1);
  // Without the position, nothing of it is left.
  vantrel::TImageMetadata unlocated = metadata;
  vantrel::DropLocation(unlocated);
  if (vantrel::HasLocation(unlocated)) std::abort();
  try {
    RoundTrip<vantrel::TJpegImage>(metadata);
    RoundTrip<vantrel::TPortableNetworkGraphic>(metadata);
    // A TIFF takes the EXIF and IPTC blocks through Exiv2 into the file libtiff wrote.
    RoundTrip<vantrel::TTiffImage>(metadata);
    RoundTrip<vantrel::TTiffImage>(unlocated);
  } catch (const std::exception&) {
    // Our own writer's output must read back; a clean failure is still a finding.
    std::abort();
  }
  return 0;
}
