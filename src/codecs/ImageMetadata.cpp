/*
 * Holds the checks that metadata blocks pass before they are stored or attached. A block refused
 * by size or by its EXIF header leaves a note in the carrier, and the caller goes on without it.
 */
#include "codecs/ImageMetadata.h"

#include <cstring>

#include "platform/Format.h"

namespace vantrel {

bool TImageMetadata::Empty() const {
  // Orientation 1 counts as held; only 0 means unset.
  return IccProfile.empty() && Exif.empty() && Xmp.empty() && Iptc.empty() && !Resolution && Orientation == 0;
}

bool TImageMetadata::HasDescriptive() const {
  return !Exif.empty() || !Xmp.empty() || !Iptc.empty() || Resolution.has_value();
}

// Orientation and the notes stay too, so Empty() can still be false afterwards.
void TImageMetadata::DropDescriptive() {
  Exif.clear();
  Xmp.clear();
  Iptc.clear();
  Resolution.reset();
}

bool TImageMetadata::AcceptBlock(std::string_view what, size_t size) {
  // The limit is inclusive: 16777216 bytes pass, 16777217 do not.
  if (size <= MaxMetadataBlockSize) return true;
  AddNote(Format("The %s (%llu bytes) is larger than %llu bytes and was left out", std::string(what).c_str(),
                 static_cast<unsigned long long>(size),
                 static_cast<unsigned long long>(MaxMetadataBlockSize)));
  return false;
}

void TakeExifBlock(TImageMetadata& metadata, const uint8_t* data, size_t size) {
  static constexpr uint8_t prefix[] = {'E', 'x', 'i', 'f', 0, 0};
  if (size >= sizeof prefix && std::memcmp(data, prefix, sizeof prefix) == 0) {
    data += sizeof prefix;
    size -= sizeof prefix;
  }
  // Measured after the prefix is stripped: 14 bytes with it leave 8, just enough for a TIFF
  // header.
  const bool tiffHeader = size >= 8 && ((data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0) ||
                                        (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42));
  if (!tiffHeader) {
    metadata.AddNote("The EXIF block is not valid and was ignored");
    return;
  }
  // Checked before the copy, so a refused block leaves Exif unchanged.
  if (!metadata.AcceptBlock("EXIF block", size)) return;
  metadata.Exif.assign(data, data + size);
}

bool IsRgbIccProfile(const std::vector<uint8_t>& profile) {
  // The header is 128 bytes; its colour space signature sits at offset 16.
  return profile.size() >= 128 && std::memcmp(profile.data() + 16, "RGB ", 4) == 0;
}

}  // namespace vantrel
