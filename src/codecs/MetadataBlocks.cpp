/*
 * Parses and rewrites the EXIF, XMP and IPTC bytes carried in a TImageMetadata. SourceOrientation
 * finds how the picture is to be shown, EditMetadataForOutput runs the stored blocks through
 * EditExif and EditXmp, and the last two functions take IPTC datasets out of a Photoshop resource
 * block and wrap them in a new one. Each public function calls InitialiseExiv2 before its first
 * use of a parser, and a new one must do the same. Parser failures are caught here and end as a
 * cleared block, an empty result or a default.
 */
#include "codecs/MetadataBlocks.h"

#include <exiv2/exiv2.hpp>

#include <exception>
#include <mutex>
#include <string>

#include "platform/Format.h"

namespace vantrel {

namespace {

std::mutex XmpToolkitLock;

// Exiv2 hands back as data the pointer given to XmpParser::initialize, here XmpToolkitLock, which
// therefore has to outlive every use of the toolkit.
void LockXmpToolkit(void* data, bool lock) {
  auto* mutex = static_cast<std::mutex*>(data);
  if (lock)
    mutex->lock();
  else
    mutex->unlock();
}

// Exiv2's XMP toolkit must be set up once, with a lock, before threads use it; its
// log would go to stderr, while what matters reaches the notes.
void InitialiseExiv2() {
  static std::once_flag once;
  std::call_once(once, [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize(LockXmpToolkit, &XmpToolkitLock);
  });
}

const char* Reason(const std::exception& error) {
  // A null or empty what() is replaced, so that the %s in the notes always gets readable text.
  return error.what() && *error.what() ? error.what() : "unknown";
}

// Succeeds only when the parser recognises the byte order and finds at least one tag. On false the
// contents of exif are not to be used, and both callers clear the stored block. The byte order
// goes back to the caller because EditExif needs it for encoding.
bool DecodeExif(const std::vector<uint8_t>& block, Exiv2::ExifData& exif, Exiv2::ByteOrder& order,
                TImageMetadata& metadata) {
  if (block.size() > MaxMetadataBlockSize) return false;
  try {
    order = Exiv2::ExifParser::decode(exif, block.data(), static_cast<uint32_t>(block.size()));
    if (order != Exiv2::invalidByteOrder && !exif.empty()) return true;
    metadata.AddNote("The EXIF block is not valid and was ignored");
  } catch (const std::exception& error) {
    metadata.AddNote(Format("The EXIF block could not be read (%s) and was ignored", Reason(error)));
  }
  return false;
}

// Sets a numeric tag only where the block already names it.
template <typename TData, typename TKey>
bool UpdateIfPresent(TData& data, const char* key, uint32_t value) {
  const auto at = data.findKey(TKey(key));
  if (at == data.end()) return false;
  // A single value that is already right counts as no change; EditXmp depends on this to keep an
  // unchanged packet byte for byte.
  if (at->count() == 1 && at->toLong() == static_cast<long>(value)) return false;
  // For a SHORT tag, a width of 4000 is set as text and stays SHORT, while 70000 exceeds 0xFFFF
  // and is assigned as a 32-bit value, which turns the tag into a LONG.
  if constexpr (std::is_same_v<TData, Exiv2::ExifData>) {
    // Keep the tag's own type (SHORT or LONG) where the value fits it.
    if (at->typeId() == Exiv2::unsignedShort && value <= 0xFFFF)
      at->setValue(std::to_string(value));
    else
      *at = value;
  } else {
    at->setValue(std::to_string(value));
  }
  return true;
}

void EditExif(TImageMetadata& metadata, int width, int height, int orientation) {
  Exiv2::ExifData exif;
  Exiv2::ByteOrder order = Exiv2::invalidByteOrder;
  if (!DecodeExif(metadata.Exif, exif, order, metadata)) {
    metadata.Exif.clear();
    return;
  }
  // metadata.Exif is replaced only once encoding has succeeded. If anything throws before that,
  // the block is cleared, since the old one would still carry the former size and thumbnail.
  try {
    using TExifKey = Exiv2::ExifKey;
    // An orientation outside 1..8 leaves the tag as the source had it.
    if (orientation >= 1 && orientation <= 8)
      UpdateIfPresent<Exiv2::ExifData, TExifKey>(exif, "Exif.Image.Orientation", static_cast<uint32_t>(orientation));
    UpdateIfPresent<Exiv2::ExifData, TExifKey>(exif, "Exif.Photo.PixelXDimension", static_cast<uint32_t>(width));
    UpdateIfPresent<Exiv2::ExifData, TExifKey>(exif, "Exif.Photo.PixelYDimension", static_cast<uint32_t>(height));
    UpdateIfPresent<Exiv2::ExifData, TExifKey>(exif, "Exif.Image.ImageWidth", static_cast<uint32_t>(width));
    UpdateIfPresent<Exiv2::ExifData, TExifKey>(exif, "Exif.Image.ImageLength", static_cast<uint32_t>(height));
    Exiv2::ExifThumb(exif).erase();
    Exiv2::Blob blob;
    // Encoding from scratch: an in-place update would keep the thumbnail's bytes.
    Exiv2::ExifParser::encode(blob, order, exif);
    if (blob.empty()) {
      metadata.Exif.clear();
      return;
    }
    metadata.Exif.assign(blob.begin(), blob.end());
  } catch (const std::exception& error) {
    metadata.AddNote(Format("The EXIF block could not be rewritten (%s) and was left out", Reason(error)));
    metadata.Exif.clear();
  }
}

void EditXmp(TImageMetadata& metadata, int width, int height, int orientation) {
  if (metadata.Xmp.size() > MaxMetadataBlockSize) {
    metadata.Xmp.clear();
    return;
  }
  try {
    Exiv2::XmpData xmp;
    if (Exiv2::XmpParser::decode(xmp, metadata.Xmp) != 0) {
      metadata.AddNote("The XMP packet could not be read and was left out");
      metadata.Xmp.clear();
      return;
    }
    using TXmpKey = Exiv2::XmpKey;
    // Collects whether any property was altered or erased, which decides below if the packet is
    // encoded again.
    bool changed = false;
    if (orientation >= 1 && orientation <= 8)
      changed |=
          UpdateIfPresent<Exiv2::XmpData, TXmpKey>(xmp, "Xmp.tiff.Orientation", static_cast<uint32_t>(orientation));
    changed |= UpdateIfPresent<Exiv2::XmpData, TXmpKey>(xmp, "Xmp.exif.PixelXDimension", static_cast<uint32_t>(width));
    changed |= UpdateIfPresent<Exiv2::XmpData, TXmpKey>(xmp, "Xmp.exif.PixelYDimension", static_cast<uint32_t>(height));
    changed |= UpdateIfPresent<Exiv2::XmpData, TXmpKey>(xmp, "Xmp.tiff.ImageWidth", static_cast<uint32_t>(width));
    changed |= UpdateIfPresent<Exiv2::XmpData, TXmpKey>(xmp, "Xmp.tiff.ImageLength", static_cast<uint32_t>(height));
    for (auto at = xmp.begin(); at != xmp.end();) {
      // rfind with position 0 tests for a prefix, so entries nested under the thumbnail array,
      // such as "Xmp.xmp.Thumbnails[1]", match as well as the array itself. erase returns the
      // following element, so the iterator is advanced only when nothing was removed.
      if (at->key().rfind("Xmp.xmp.Thumbnails", 0) == 0) {
        at = xmp.erase(at);
        changed = true;
      } else {
        ++at;
      }
    }
    if (!changed) return;  // the packet as it came
    std::string packet;
    // An empty packet is treated like an error code, so a failed rewrite never leaves the old
    // properties in place.
    if (Exiv2::XmpParser::encode(packet, xmp, Exiv2::XmpParser::useCompactFormat) != 0 || packet.empty()) {
      metadata.AddNote("The XMP packet could not be rewritten and was left out");
      metadata.Xmp.clear();
      return;
    }
    metadata.Xmp = std::move(packet);
  } catch (const std::exception& error) {
    metadata.AddNote(Format("The XMP packet could not be read (%s) and was left out", Reason(error)));
    metadata.Xmp.clear();
  }
}

}  // namespace

int SourceOrientation(TImageMetadata& metadata) {
  // A valid orientation in the carrier wins, and the EXIF block is then not parsed at all.
  if (metadata.Orientation >= 1 && metadata.Orientation <= 8) return metadata.Orientation;
  if (metadata.Exif.empty()) return 1;
  InitialiseExiv2();
  Exiv2::ExifData exif;
  Exiv2::ByteOrder order = Exiv2::invalidByteOrder;
  if (!DecodeExif(metadata.Exif, exif, order, metadata)) {
    metadata.Exif.clear();  // unreadable: not written to any output either
    return 1;
  }
  try {
    const auto at = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
    // The tag may exist without a value, so the count is checked before toLong reads the first
    // one.
    if (at == exif.end() || at->count() < 1) return 1;
    const long value = at->toLong();
    // A stored 6 is returned as 6, while 0 or 9 becomes 1. The EXIF block stays in the carrier
    // either way, unlike after a failed decode.
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  } catch (const std::exception&) {
    return 1;
  }
}

void EditMetadataForOutput(TImageMetadata& metadata, int width, int height, int orientation) {
  if (metadata.Exif.empty() && metadata.Xmp.empty()) return;
  InitialiseExiv2();
  // The blocks are handled independently: an EXIF block that has to be dropped does not keep the
  // XMP packet from being edited.
  if (!metadata.Exif.empty()) EditExif(metadata, width, height, orientation);
  if (!metadata.Xmp.empty()) EditXmp(metadata, width, height, orientation);
}

std::vector<uint8_t> IptcFromPhotoshopBlock(std::span<const uint8_t> resources, TImageMetadata& metadata) {
  if (resources.empty() || resources.size() > MaxMetadataBlockSize) return {};
  InitialiseExiv2();
  try {
    const Exiv2::byte* record = nullptr;
    uint32_t headerSize = 0, dataSize = 0;
    const int found = Exiv2::Photoshop::locateIptcIrb(resources.data(), static_cast<long>(resources.size()), &record,
                                                      &headerSize, &dataSize);
    if (found == 3) return {};  // no IPTC resource
    // The resource must lie wholly inside the input before its bytes are read, as both sizes come
    // from the file.
    if (found != 0 || !record || record + headerSize + dataSize > resources.data() + resources.size()) {
      metadata.AddNote("The IPTC block is not valid and was ignored");
      return {};
    }
    // record points at the resource's header, so with a headerSize of 12 and a dataSize of 40 the
    // datasets are record[12] to record[51].
    const Exiv2::byte* data = record + headerSize;
    Exiv2::IptcData iptc;
    // Decoding serves only as a validity check; the result is discarded and the original dataset
    // bytes are returned unchanged.
    if (Exiv2::IptcParser::decode(iptc, data, dataSize) != 0) {
      metadata.AddNote("The IPTC block is not valid and was ignored");
      return {};
    }
    return std::vector<uint8_t>(data, data + dataSize);
  } catch (const std::exception& error) {
    metadata.AddNote(Format("The IPTC block could not be read (%s) and was ignored", Reason(error)));
    return {};
  }
}

std::vector<uint8_t> PhotoshopBlockFromIptc(const std::vector<uint8_t>& iptc, TImageMetadata& metadata) {
  if (iptc.empty()) return {};
  InitialiseExiv2();
  try {
    Exiv2::IptcData data;
    // Data that decodes without error but yields no datasets is refused too, as there would be
    // nothing to wrap.
    if (Exiv2::IptcParser::decode(data, iptc.data(), static_cast<uint32_t>(iptc.size())) != 0 || data.empty()) {
      metadata.AddNote("The IPTC block is not valid and was left out");
      return {};
    }
    // With no existing block passed in, the new one holds the IPTC resource alone. It is built
    // from the decoded datasets, not from the input bytes.
    const Exiv2::DataBuf block = Exiv2::Photoshop::setIptcIrb(nullptr, 0, data);
    if (block.size_ <= 0) return {};
    // The bytes are copied out because the DataBuf frees its memory when this scope ends.
    return std::vector<uint8_t>(block.pData_, block.pData_ + block.size_);
  } catch (const std::exception& error) {
    metadata.AddNote(Format("The IPTC block could not be written (%s) and was left out", Reason(error)));
    return {};
  }
}

}  // namespace vantrel
