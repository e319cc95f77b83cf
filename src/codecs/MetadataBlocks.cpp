/*
 * Reads, edits and re-encodes the EXIF, XMP and IPTC blocks that travel beside a picture, using
 * Exiv2. TImageMetadata holds the blocks as raw bytes, and an empty block means there is none; a
 * function decodes a block into an Exiv2 container, tests or changes it, and encodes it again, so
 * no decoded state is kept between calls. The functions outside the anonymous namespaces run
 * InitialiseExiv2 before their first use of Exiv2, and the helpers inside rely on that. A block
 * that fails is ignored or emptied, often with a note in the metadata, so that a bad block need
 * not cost the picture.
 */
#include "codecs/MetadataBlocks.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <array>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/Format.h"

namespace vantrel {

namespace {

// Exiv2 keeps the address of this mutex after the setup, so it has to live as long as the process;
// a local one would leave a dangling pointer.
std::mutex XmpToolkitLock;

// The callback Exiv2 calls with true before it enters the XMP toolkit and with false after. The
// data pointer is the one handed to initialize, so the two must agree on std::mutex.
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
  // Threads that arrive during the first call wait until the setup is complete, and later calls do
  // almost nothing, so an entry point can call this without asking whether another already has.
  static std::once_flag once;
  std::call_once(once, [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize(LockXmpToolkit, &XmpToolkitLock);
  });
}

// Gives the notes a text even where what() is null or empty. The pointer may belong to the
// exception, so it is only good inside the handler.
const char* Reason(const std::exception& error) {
  return error.what() && *error.what() ? error.what() : "unknown";
}

// True only when the block has a valid byte order and at least one tag. The order is handed back
// because the caller needs it to encode the block again. A block over the size limit fails without
// a note, and the limit is tested before the size is narrowed to 32 bits. The block's bytes are
// left alone on failure: the caller decides whether to clear them.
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
  // The result tells whether anything was changed; EditXmp uses it to keep an untouched packet as
  // it came. A missing tag is not added.
  const auto at = data.findKey(TKey(key));
  if (at == data.end()) return false;
  if constexpr (std::is_same_v<TData, Exiv2::ExifData>) {
    // Skips the write when the tag already holds the value in an acceptable type. Text is not
    // accepted as equal, since toLong gives a character's code (54 for "6"), and an orientation
    // held as a LONG 6 still goes on to be stored as a SHORT 6.
    if (at->count() == 1 && at->toLong() == static_cast<long>(value) && at->typeId() != Exiv2::asciiString &&
        (at->typeId() == Exiv2::unsignedShort || std::strcmp(key, "Exif.Image.Orientation") != 0))
      return false;
  } else {
    if (at->count() == 1 && at->toLong() == static_cast<long>(value)) return false;
  }
  // For example, a width of 4000 put into a SHORT tag stays a SHORT, while 70000 is above 0xFFFF
  // and turns the tag into a LONG.
  if constexpr (std::is_same_v<TData, Exiv2::ExifData>) {
    // Orientation is a SHORT whatever the source stored (LONG, ASCII); the other tags
    // keep their own type (SHORT or LONG) where the value fits it.
    if (std::strcmp(key, "Exif.Image.Orientation") == 0)
      *at = static_cast<uint16_t>(value);
    else if (at->typeId() == Exiv2::unsignedShort && value <= 0xFFFF)
      at->setValue(std::to_string(value));
    else
      *at = value;
  } else {
    // XMP values are text, so the number is given as decimal digits.
    at->setValue(std::to_string(value));
  }
  return true;
}

// Brings the EXIF block into line with the picture about to be written. Unlike EditXmp it encodes
// again even when no tag changed, because the thumbnail has to go in any case. The old bytes are
// replaced only after the encoding has succeeded; on failure the block is emptied, so that stale
// values do not reach the output.
void EditExif(TImageMetadata& metadata, int width, int height, int orientation) {
  Exiv2::ExifData exif;
  Exiv2::ByteOrder order = Exiv2::invalidByteOrder;
  if (!DecodeExif(metadata.Exif, exif, order, metadata)) {
    metadata.Exif.clear();
    return;
  }
  try {
    using TExifKey = Exiv2::ExifKey;
    // An orientation outside 1..8, such as 0, means the tag is left as the block has it.
    if (orientation >= 1 && orientation <= 8)
      UpdateIfPresent<Exiv2::ExifData, TExifKey>(exif, "Exif.Image.Orientation", static_cast<uint32_t>(orientation));
    // The size can be named in two places, the Photo directory and the first directory, so both
    // are set or they would disagree.
    UpdateIfPresent<Exiv2::ExifData, TExifKey>(exif, "Exif.Photo.PixelXDimension", static_cast<uint32_t>(width));
    UpdateIfPresent<Exiv2::ExifData, TExifKey>(exif, "Exif.Photo.PixelYDimension", static_cast<uint32_t>(height));
    UpdateIfPresent<Exiv2::ExifData, TExifKey>(exif, "Exif.Image.ImageWidth", static_cast<uint32_t>(width));
    UpdateIfPresent<Exiv2::ExifData, TExifKey>(exif, "Exif.Image.ImageLength", static_cast<uint32_t>(height));
    // The thumbnail is a separate small picture that does not follow a change of size or
    // orientation.
    Exiv2::ExifThumb(exif).erase();
    Exiv2::Blob blob;
    // Encoding from scratch: an in-place update would keep the thumbnail's bytes.
    Exiv2::ExifParser::encode(blob, order, exif);
    // Nothing was left to store, so the block becomes absent rather than an empty shell; this is
    // no error and gets no note.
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

}  // namespace

// Returns a copy of the JPEG thumbnail inside an EXIF block, or an empty vector when there is
// none. It takes no metadata to put notes in, so it decodes by itself instead of through
// DecodeExif and fails silently.
std::vector<uint8_t> ExifJpegThumbnail(const std::vector<uint8_t>& block) {
  if (block.empty() || block.size() > MaxMetadataBlockSize) return {};
  InitialiseExiv2();
  try {
    Exiv2::ExifData exif;
    if (Exiv2::ExifParser::decode(exif, block.data(), static_cast<uint32_t>(block.size())) ==
            Exiv2::invalidByteOrder ||
        exif.empty())
      return {};
    // The thumbnail object refers to exif and does not copy it, so exif must outlive it. The MIME
    // type is empty when there is no thumbnail, so the one test below turns away both that case
    // and a thumbnail stored as TIFF.
    const Exiv2::ExifThumbC thumbnail(exif);
    if (std::strcmp(thumbnail.mimeType(), "image/jpeg") != 0) return {};
    Exiv2::DataBuf bytes = thumbnail.copy();
    // The buffer frees its memory at the end of this block, hence the copy into a vector.
    if (!bytes.pData_ || bytes.size_ <= 0) return {};
    return std::vector<uint8_t>(bytes.pData_, bytes.pData_ + bytes.size_);
  } catch (const std::exception&) {
    return {};  // a thumbnail that cannot be read is as none: the picture itself is used
  }
}

namespace {

// The XMP counterpart of EditExif, except that the packet is serialised again only when something
// in it changed. A packet over the size limit is dropped without a note.
void EditXmp(TImageMetadata& metadata, int width, int height, int orientation) {
  if (metadata.Xmp.size() > MaxMetadataBlockSize) {
    metadata.Xmp.clear();
    return;
  }
  try {
    Exiv2::XmpData xmp;
    // Exiv2 reports a bad packet by a non-zero result as well as by exceptions, so both ways are
    // handled and both drop the packet.
    if (Exiv2::XmpParser::decode(xmp, metadata.Xmp) != 0) {
      metadata.AddNote("The XMP packet could not be read and was left out");
      metadata.Xmp.clear();
      return;
    }
    using TXmpKey = Exiv2::XmpKey;
    bool changed = false;
    if (orientation >= 1 && orientation <= 8)
      changed |=
          UpdateIfPresent<Exiv2::XmpData, TXmpKey>(xmp, "Xmp.tiff.Orientation", static_cast<uint32_t>(orientation));
    changed |= UpdateIfPresent<Exiv2::XmpData, TXmpKey>(xmp, "Xmp.exif.PixelXDimension", static_cast<uint32_t>(width));
    changed |= UpdateIfPresent<Exiv2::XmpData, TXmpKey>(xmp, "Xmp.exif.PixelYDimension", static_cast<uint32_t>(height));
    changed |= UpdateIfPresent<Exiv2::XmpData, TXmpKey>(xmp, "Xmp.tiff.ImageWidth", static_cast<uint32_t>(width));
    changed |= UpdateIfPresent<Exiv2::XmpData, TXmpKey>(xmp, "Xmp.tiff.ImageLength", static_cast<uint32_t>(height));
    // Matching by prefix also catches the items below the property, whose keys go on with an index
    // and a field name. erase returns the next position, so the loop steps forward itself only for
    // entries it keeps.
    for (auto at = xmp.begin(); at != xmp.end();) {
      if (at->key().rfind("Xmp.xmp.Thumbnails", 0) == 0) {
        at = xmp.erase(at);
        changed = true;
      } else {
        ++at;
      }
    }
    if (!changed) return;  // the packet as it came
    std::string packet;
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

// The result is always in 1..8, with 1 (as stored) when nothing usable is found. An orientation
// already set in the metadata wins and the EXIF block is then not decoded. Asking can change the
// metadata: an unreadable EXIF block is cleared.
int SourceOrientation(TImageMetadata& metadata) {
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
    // A tag can be present with no value, and there would then be no first component to read.
    if (at == exif.end() || at->count() < 1) return 1;
    // Some writers store it as text ("6"), whose toLong would be the character's code.
    const long value = at->typeId() == Exiv2::asciiString ? std::atol(at->toString().c_str()) : at->toLong();
    // A value outside the range, such as 0 or 9, counts as 1.
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  } catch (const std::exception&) {
    return 1;
  }
}

// Call this once the output's size and orientation are settled. It overwrites the orientation tag,
// so SourceOrientation must be asked before it if the source's own value is still needed. IPTC is
// not touched.
void EditMetadataForOutput(TImageMetadata& metadata, int width, int height, int orientation) {
  if (metadata.Exif.empty() && metadata.Xmp.empty()) return;
  InitialiseExiv2();
  if (!metadata.Exif.empty()) EditExif(metadata, width, height, orientation);
  if (!metadata.Xmp.empty()) EditXmp(metadata, width, height, orientation);
}

// Takes the IPTC datasets out of a block of Photoshop resources, without the resource header.
// Returns an empty vector when there are none or they are not valid; only the invalid case leaves
// a note.
std::vector<uint8_t> IptcFromPhotoshopBlock(std::span<const uint8_t> resources, TImageMetadata& metadata) {
  if (resources.empty() || resources.size() > MaxMetadataBlockSize) return {};
  InitialiseExiv2();
  try {
    const Exiv2::byte* record = nullptr;
    uint32_t headerSize = 0, dataSize = 0;
    // On success, record points into resources at the start of the IPTC resource, with its header
    // first and its data after. With a header of 12 bytes and 100 bytes of data, the datasets are
    // bytes 12 to 111 from record.
    const int found = Exiv2::Photoshop::locateIptcIrb(resources.data(), static_cast<long>(resources.size()), &record,
                                                      &headerSize, &dataSize);
    if (found == 3) return {};  // no IPTC resource
    // The sizes are read from the block itself, so the end of the data is compared with the end of
    // the block before anything is decoded or copied.
    if (found != 0 || !record || record + headerSize + dataSize > resources.data() + resources.size()) {
      metadata.AddNote("The IPTC block is not valid and was ignored");
      return {};
    }
    const Exiv2::byte* data = record + headerSize;
    Exiv2::IptcData iptc;
    // The decoding is only a check: what is returned is the original bytes, not a new encoding of
    // them.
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

// The way back from IptcFromPhotoshopBlock: wraps bare datasets in a Photoshop resource. Here the
// datasets are encoded anew from the decoded form.
std::vector<uint8_t> PhotoshopBlockFromIptc(const std::vector<uint8_t>& iptc, TImageMetadata& metadata) {
  if (iptc.empty()) return {};
  InitialiseExiv2();
  try {
    Exiv2::IptcData data;
    if (Exiv2::IptcParser::decode(data, iptc.data(), static_cast<uint32_t>(iptc.size())) != 0 || data.empty()) {
      metadata.AddNote("The IPTC block is not valid and was left out");
      return {};
    }
    // With no existing block given, Exiv2 builds one that holds the IPTC resource alone.
    const Exiv2::DataBuf block = Exiv2::Photoshop::setIptcIrb(nullptr, 0, data);
    if (block.size_ <= 0) return {};
    return std::vector<uint8_t>(block.pData_, block.pData_ + block.size_);
  } catch (const std::exception& error) {
    metadata.AddNote(Format("The IPTC block could not be written (%s) and was left out", Reason(error)));
    return {};
  }
}

namespace {

// The tags of a TIFF's first directory that describe the picture rather than its storage:
// the ones a TIFF carries into the EXIF block, and the only ones of an EXIF block's first
// directory that go into a TIFF's.
constexpr std::array<std::string_view, 19> DescriptiveImageTags = {
    "ImageDescription", "Make",     "Model",          "Orientation", "Software",      "DateTime", "Artist",
    "HostComputer",     "Copyright", "DocumentName",  "PageName",    "XPTitle",       "XPComment", "XPAuthor",
    "XPKeywords",       "XPSubject", "Rating",        "RatingPercent", "DateTimeOriginal"};

bool IsDescriptiveExifDatum(const Exiv2::Exifdatum& datum) {
  const std::string group = datum.groupName();
  if (group == "Image") {
    const std::string name = datum.tagName();
    return std::find(DescriptiveImageTags.begin(), DescriptiveImageTags.end(), name) != DescriptiveImageTags.end();
  }
  // The directories' pointers are made anew by the encoder.
  if (datum.key() == "Exif.Photo.InteroperabilityTag" || datum.key() == "Exif.Photo.MakerNote") return false;
  // Makers' tags sit in groups named after the maker, such as Canon, so Exiv2 is asked instead of
  // keeping a list here.
  return group == "Photo" || group == "GPSInfo" || group == "Iop" || group == "MakerNote" ||
         Exiv2::ExifTags::isMakerGroup(group);
}

// Only classic TIFF: Exiv2 reads no BigTIFF, and its sizes are 32-bit.
bool IsClassicTiff(std::span<const uint8_t> file) {
  // The size test comes first, as it guards the indexing: 8 bytes is the whole TIFF header. The 42
  // is stored in the file's own byte order, so it is 42, 0 after "II" and 0, 42 after "MM";
  // BigTIFF has 43 there. The upper limit lets the callers narrow the size to 32 bits without
  // loss.
  return file.size() >= 8 && file.size() <= 0xFFFFFFFFu &&
         ((file[0] == 'I' && file[1] == 'I' && file[2] == 42 && file[3] == 0) ||
          (file[0] == 'M' && file[1] == 'M' && file[2] == 0 && file[3] == 42));
}

// A key shorter than a prefix simply does not match, as compare then sees fewer characters.
bool StartsWithAny(const std::string& key, std::initializer_list<std::string_view> prefixes) {
  for (const std::string_view prefix : prefixes)
    if (key.compare(0, prefix.size(), prefix) == 0) return true;
  return false;
}

// Prefixes, because a location can be a structure whose fields have longer keys that begin with
// the property's. HasLocation and DropLocation share this test, so what one finds the other
// removes.
bool IsLocationXmpKey(const std::string& key) {
  return StartsWithAny(key, {"Xmp.exif.GPS", "Xmp.exifEX.GPS", "Xmp.photoshop.City", "Xmp.photoshop.State",
                             "Xmp.photoshop.Country", "Xmp.iptc.Location", "Xmp.iptc.CountryCode",
                             "Xmp.iptcExt.LocationCreated", "Xmp.iptcExt.LocationShown"});
}

// IPTC keys have no nested parts, so whole keys are compared.
bool IsLocationIptcKey(const std::string& key) {
  return key == "Iptc.Application2.City" || key == "Iptc.Application2.SubLocation" ||
         key == "Iptc.Application2.ProvinceState" || key == "Iptc.Application2.CountryCode" ||
         key == "Iptc.Application2.CountryName" || key == "Iptc.Application2.LocationCode" ||
         key == "Iptc.Application2.LocationName";
}

// GPSTag is the first directory's pointer to the GPS directory, so it counts along with the
// directory's own tags.
bool IsLocationExifDatum(const Exiv2::Exifdatum& datum) {
  return datum.groupName() == "GPSInfo" || datum.key() == "Exif.Image.GPSTag";
}

// False means xmp must not be used, as it may be partly filled. An error result and an exception
// both run on to the same note; a packet over the limit gets none. The packet itself is left for
// the caller to clear.
bool DecodeXmp(const std::string& packet, Exiv2::XmpData& xmp, TImageMetadata& metadata) {
  if (packet.size() > MaxMetadataBlockSize) return false;
  try {
    if (Exiv2::XmpParser::decode(xmp, packet) == 0) return true;
  } catch (const std::exception&) {
  }
  metadata.AddNote("The XMP packet could not be read and was left out");
  return false;
}

// The same contract as DecodeXmp, for IPTC datasets.
bool DecodeIptc(const std::vector<uint8_t>& block, Exiv2::IptcData& iptc, TImageMetadata& metadata) {
  if (block.size() > MaxMetadataBlockSize) return false;
  try {
    if (Exiv2::IptcParser::decode(iptc, block.data(), static_cast<uint32_t>(block.size())) == 0) return true;
  } catch (const std::exception&) {
  }
  metadata.AddNote("The IPTC block is not valid and was left out");
  return false;
}

// An empty result means there is no block to store. Exceptions from Exiv2 are let through, so call
// it inside a try block.
std::vector<uint8_t> EncodeIptc(const Exiv2::IptcData& iptc) {
  if (iptc.empty()) return {};
  const Exiv2::DataBuf buffer = Exiv2::IptcParser::encode(iptc);
  if (buffer.size_ <= 0) return {};
  return std::vector<uint8_t>(buffer.pData_, buffer.pData_ + buffer.size_);
}

}  // namespace

// Fills the EXIF and IPTC blocks from a whole TIFF file in memory. The parser hands out the XMP
// too, but it is not stored here. A file that is not a classic TIFF leaves the metadata as it is.
void ReadTiffMetadataBlocks(std::span<const uint8_t> file, TImageMetadata& metadata) {
  if (!IsClassicTiff(file)) return;
  InitialiseExiv2();
  try {
    Exiv2::ExifData all;
    Exiv2::IptcData iptc;
    Exiv2::XmpData xmp;
    const Exiv2::ByteOrder order =
        Exiv2::TiffParser::decode(all, iptc, xmp, file.data(), static_cast<uint32_t>(file.size()));
    if (order == Exiv2::invalidByteOrder) return;
    // A TIFF mixes tags about the picture with tags about its storage in one directory, so the
    // wanted ones are copied into a set of their own and encoded in the file's byte order.
    Exiv2::ExifData descriptive;
    for (const Exiv2::Exifdatum& datum : all)
      if (IsDescriptiveExifDatum(datum)) descriptive.add(datum);
    if (!descriptive.empty()) {
      Exiv2::Blob blob;
      Exiv2::ExifParser::encode(blob, order, descriptive);
      // AcceptBlock is asked before the bytes are copied; if it refuses, the block already in the
      // metadata stays.
      if (!blob.empty() && metadata.AcceptBlock("EXIF block", blob.size())) metadata.Exif.assign(blob.begin(), blob.end());
    }
    std::vector<uint8_t> datasets = EncodeIptc(iptc);
    if (!datasets.empty() && metadata.AcceptBlock("IPTC block", datasets.size())) metadata.Iptc = std::move(datasets);
  } catch (const std::exception& error) {
    metadata.AddNote(Format("The TIFF tags beside the picture could not be read (%s) and were ignored", Reason(error)));
  }
}

// Tells whether the metadata has something for AddTiffMetadataBlocks to write. IPTC counts by its
// presence alone, while EXIF is decoded, since a block with storage tags only has nothing to give.
// An unreadable EXIF block can leave a note.
bool HasTiffMetadataBlocks(TImageMetadata& metadata) {
  if (!metadata.Iptc.empty()) return true;
  if (metadata.Exif.empty()) return false;
  InitialiseExiv2();
  Exiv2::ExifData exif;
  Exiv2::ByteOrder order = Exiv2::invalidByteOrder;
  if (!DecodeExif(metadata.Exif, exif, order, metadata)) return false;
  return std::any_of(exif.begin(), exif.end(), IsDescriptiveExifDatum);
}

// Merges the EXIF and IPTC blocks into a finished TIFF file. The file is taken by value because
// Exiv2 may write into its buffer. Any failure ends in a note and the return of the file, so the
// picture is still delivered without the tags.
std::vector<uint8_t> AddTiffMetadataBlocks(std::vector<uint8_t> file, TImageMetadata& metadata) {
  if (!IsClassicTiff(file) || (metadata.Exif.empty() && metadata.Iptc.empty())) return file;
  InitialiseExiv2();
  try {
    Exiv2::ExifData carried;
    Exiv2::ByteOrder carriedOrder = Exiv2::invalidByteOrder;
    // A failed decode may leave some tags behind, so the set is emptied; the other block can still
    // be written.
    if (!metadata.Exif.empty() && !DecodeExif(metadata.Exif, carried, carriedOrder, metadata)) carried.clear();
    Exiv2::IptcData iptc;
    if (!metadata.Iptc.empty() && !DecodeIptc(metadata.Iptc, iptc, metadata)) iptc.clear();

    Exiv2::ExifData exif;
    Exiv2::IptcData written;
    Exiv2::XmpData xmp;
    // The encoder takes exif as the full set of tags for the file, so it starts from those the
    // writer stored and the carried ones are laid over them.
    const Exiv2::ByteOrder order =
        Exiv2::TiffParser::decode(exif, written, xmp, file.data(), static_cast<uint32_t>(file.size()));
    if (order == Exiv2::invalidByteOrder) throw std::runtime_error("the written file is not a TIFF Exiv2 can read");
    bool added = !iptc.empty();
    for (const Exiv2::Exifdatum& datum : carried) {
      if (!IsDescriptiveExifDatum(datum)) continue;
      // Adds the tag or replaces the file's own: with Software "A" in the file and "B" in the
      // block, "B" is written.
      exif[datum.key()] = datum.value();
      added = true;
    }
    // Without anything to add, the file is not encoded again.
    if (!added) return file;
    // The packet as the writer stored it, not re-serialised.
    std::string packet = xmp.xmpPacket();
    // The file's own packet comes first; the one in the metadata is used only when the file has
    // none.
    if (packet.empty()) packet = metadata.Xmp;
    xmp.setPacket(packet);
    // This must follow setPacket, which switches the flag off. With the flag on, Exiv2 writes the
    // packet's text as it stands; without it, it would serialise the properties.
    xmp.usePacket(!packet.empty());

    Exiv2::MemIo io;
    // Exiv2 either changes the bytes at file.data() where the new values fit, leaving io unused,
    // or writes a complete new TIFF to io. The result tells which of the two holds the output.
    const Exiv2::WriteMethod method =
        Exiv2::TiffParser::encode(io, file.data(), static_cast<uint32_t>(file.size()), order, exif, iptc, xmp);
    if (method == Exiv2::wmNonIntrusive) return file;  // updated in place
    if (io.size() == 0) throw std::runtime_error("nothing was written");
    std::vector<uint8_t> result(io.size());
    // After the encoding the position is no longer at the start, so it is set back before reading.
    io.seek(0, Exiv2::BasicIo::beg);
    if (io.read(result.data(), static_cast<long>(result.size())) != static_cast<long>(result.size()))
      throw std::runtime_error("the written file could not be read back");
    return result;
  } catch (const std::exception& error) {
    metadata.AddNote(Format("The EXIF and IPTC tags could not be written to the TIFF file (%s) and were left out",
                            Reason(error)));
    return file;
  }
}

// Stops at the first block that names a place. A block that cannot be read counts as having none
// here, whereas DropLocation removes such a block.
bool HasLocation(TImageMetadata& metadata) {
  if (metadata.Exif.empty() && metadata.Xmp.empty() && metadata.Iptc.empty()) return false;
  InitialiseExiv2();
  TImageMetadata quiet;  // a block that cannot be read says so where it is edited
  if (!metadata.Exif.empty()) {
    Exiv2::ExifData exif;
    Exiv2::ByteOrder order = Exiv2::invalidByteOrder;
    if (DecodeExif(metadata.Exif, exif, order, quiet) && std::any_of(exif.begin(), exif.end(), IsLocationExifDatum))
      return true;
  }
  if (!metadata.Xmp.empty()) {
    Exiv2::XmpData xmp;
    if (DecodeXmp(metadata.Xmp, xmp, quiet) &&
        std::any_of(xmp.begin(), xmp.end(), [](const Exiv2::Xmpdatum& d) { return IsLocationXmpKey(d.key()); }))
      return true;
  }
  if (!metadata.Iptc.empty()) {
    Exiv2::IptcData iptc;
    if (DecodeIptc(metadata.Iptc, iptc, quiet) &&
        std::any_of(iptc.begin(), iptc.end(), [](const Exiv2::Iptcdatum& d) { return IsLocationIptcKey(d.key()); }))
      return true;
  }
  return false;
}

// Handles the three blocks one after another, so a failure in one does not stop the others. A
// readable block that names no place keeps its exact bytes; one that does is encoded again without
// those entries; one that cannot be read or rewritten is emptied.
void DropLocation(TImageMetadata& metadata) {
  if (metadata.Exif.empty() && metadata.Xmp.empty() && metadata.Iptc.empty()) return;
  InitialiseExiv2();
  if (!metadata.Exif.empty()) {
    Exiv2::ExifData exif;
    Exiv2::ByteOrder order = Exiv2::invalidByteOrder;
    if (!DecodeExif(metadata.Exif, exif, order, metadata)) {
      metadata.Exif.clear();  // unreadable, so it cannot be told free of a position
    } else if (std::any_of(exif.begin(), exif.end(), IsLocationExifDatum)) {
      try {
        // erase makes the old iterator useless and returns the next one, so std::next is used only
        // for a tag that stays.
        for (auto at = exif.begin(); at != exif.end();) at = IsLocationExifDatum(*at) ? exif.erase(at) : std::next(at);
        Exiv2::Blob blob;
        // When the location was all the block held, blob stays empty and the EXIF block becomes
        // absent.
        if (!exif.empty()) Exiv2::ExifParser::encode(blob, order, exif);
        metadata.Exif.assign(blob.begin(), blob.end());
      } catch (const std::exception& error) {
        metadata.AddNote(Format("The EXIF block could not be rewritten (%s) and was left out", Reason(error)));
        metadata.Exif.clear();
      }
    }
  }
  if (!metadata.Xmp.empty()) {
    Exiv2::XmpData xmp;
    if (!DecodeXmp(metadata.Xmp, xmp, metadata)) {
      metadata.Xmp.clear();
    } else if (std::any_of(xmp.begin(), xmp.end(), [](const Exiv2::Xmpdatum& d) { return IsLocationXmpKey(d.key()); })) {
      try {
        for (auto at = xmp.begin(); at != xmp.end();) at = IsLocationXmpKey(at->key()) ? xmp.erase(at) : std::next(at);
        std::string packet;
        if (Exiv2::XmpParser::encode(packet, xmp, Exiv2::XmpParser::useCompactFormat) != 0) packet.clear();
        // An empty packet is the expected result when no properties remain, so the note is only
        // for the case where some did.
        if (packet.empty() && !xmp.empty()) metadata.AddNote("The XMP packet could not be rewritten and was left out");
        metadata.Xmp = std::move(packet);
      } catch (const std::exception& error) {
        metadata.AddNote(Format("The XMP packet could not be rewritten (%s) and was left out", Reason(error)));
        metadata.Xmp.clear();
      }
    }
  }
  if (!metadata.Iptc.empty()) {
    Exiv2::IptcData iptc;
    if (!DecodeIptc(metadata.Iptc, iptc, metadata)) {
      metadata.Iptc.clear();
    } else if (std::any_of(iptc.begin(), iptc.end(),
                           [](const Exiv2::Iptcdatum& d) { return IsLocationIptcKey(d.key()); })) {
      try {
        for (auto at = iptc.begin(); at != iptc.end();)
          at = IsLocationIptcKey(at->key()) ? iptc.erase(at) : std::next(at);
        // Gives an empty block when no datasets are left.
        metadata.Iptc = EncodeIptc(iptc);
      } catch (const std::exception& error) {
        metadata.AddNote(Format("The IPTC block could not be rewritten (%s) and was left out", Reason(error)));
        metadata.Iptc.clear();
      }
    }
  }
}

}  // namespace vantrel
