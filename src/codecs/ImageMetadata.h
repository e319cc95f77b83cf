#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// The unit of a resolution; None is a pixel aspect ratio only (JFIF unit 0, PNG unit 0).
enum class TResolutionUnit : uint8_t { None, Inch, Centimetre };

struct TResolution {
  double X = 0;  // pixels per unit, > 0
  double Y = 0;
  TResolutionUnit Unit = TResolutionUnit::Inch;
  friend bool operator==(const TResolution&, const TResolution&) = default;
};

// No single metadata block is taken from a file, or written into one, beyond this
// size: a larger block is dropped with a note and the picture itself still loads.
inline constexpr size_t MaxMetadataBlockSize = size_t{16} << 20;

// What a file carries beside its pixels, as blocks: the codecs fill it while decoding
// and write what it holds while encoding, each in its own format's places, and leave
// the blocks as they found them (they are edited by the image tool, see
// MetadataBlocks.h). A block the output format cannot hold is left out silently.
//
// A codec fills, in Decode:
//   - IccProfile: the profile bytes whole (JPEG: jpeg_read_icc_profile; PNG iCCP;
//     TIFF tag 34675; WebP ICCP; HEIF colr);
//   - Exif: the TIFF-structured EXIF block starting with "II*\0" or "MM\0*", without
//     the "Exif\0\0" prefix of JPEG APP1 and WebP/HEIF (TakeExifBlock strips it);
//   - Xmp: the XMP packet as text;
//   - Iptc: IPTC-IIM datasets, as in Photoshop resource 0x0404 (JPEG APP13);
//   - Resolution: JFIF density with unit 1 or 2, PNG pHYs, TIFF resolution tags;
//   - Orientation: only a format with an orientation of its own outside EXIF (the TIFF
//     tag); 0 means "as the EXIF block says, else 1". The pixels stay as stored. The image
//     tool sets it, once it has turned the picture or not, to the orientation of the
//     pixels it holds (1 when turned), which the TIFF writer stores.
// Every block goes through AcceptBlock, which enforces MaxMetadataBlockSize.
// A codec writes, in Encode, each non-empty block it can hold, and adds a note when one
// cannot be written (too large for the format, rejected by its library) instead of
// failing the file. An empty carrier must leave the output exactly as without one.
struct TImageMetadata {
  std::vector<uint8_t> IccProfile;
  std::vector<uint8_t> Exif;
  std::string Xmp;
  std::vector<uint8_t> Iptc;
  std::optional<TResolution> Resolution;
  int Orientation = 0;
  // Why a block was dropped or ignored, in English, one sentence each (for the run's log).
  std::vector<std::string> Notes;

  // True when no block, resolution or orientation is held (notes do not count).
  bool Empty() const;
  // True when EXIF, XMP, IPTC or a resolution is held: what DropDescriptive drops.
  bool HasDescriptive() const;
  // Drops what describes the picture (EXIF, XMP, IPTC, resolution), keeps the colour
  // profile, which is part of its colours.
  void DropDescriptive();

  // The size check every block passes on its way in or out: true when size is within
  // MaxMetadataBlockSize, otherwise a note "The <what> (N bytes) is larger than ... and
  // was left out" is added and false returned.
  bool AcceptBlock(std::string_view what, size_t size);
  void AddNote(std::string note) { Notes.push_back(std::move(note)); }
};

// Stores an EXIF block given with or without the "Exif\0\0" prefix into metadata.Exif,
// through AcceptBlock; a block that does not start with a TIFF header is ignored with a note.
void TakeExifBlock(TImageMetadata& metadata, const uint8_t* data, size_t size);

// True when the profile says it describes RGB data (colour space "RGB " in its header):
// the only kind the writers, which always store RGB, may attach.
bool IsRgbIccProfile(const std::vector<uint8_t>& profile);

}  // namespace vantrel
