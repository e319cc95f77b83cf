#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codecs/ImageMetadata.h"

namespace vantrel {

// The EXIF, XMP and IPTC blocks of a TImageMetadata, read and edited through Exiv2.
// Nothing here throws for a bad block: a block that cannot be read is dropped (or, for
// the orientation, ignored) with a note in the carrier, and the picture goes on.
// Safe on several threads at once.

// The orientation the picture is to be shown in, 1..8: the format's own (set by the
// codec) when it has one, else that of the EXIF block, else 1.
int SourceOrientation(TImageMetadata& metadata);

// Makes the blocks describe an output of width x height pixels: EXIF and XMP orientation
// set to orientation (when it is 1..8 and they name one), pixel dimensions set to the
// output's, the EXIF thumbnail and XMP thumbnails removed, since they show the old picture.
void EditMetadataForOutput(TImageMetadata& metadata, int width, int height, int orientation);

// The IPTC-IIM datasets of a Photoshop resource block (JPEG APP13 after its
// "Photoshop 3.0" signature); empty when it holds none or cannot be read (with a note).
std::vector<uint8_t> IptcFromPhotoshopBlock(std::span<const uint8_t> resources, TImageMetadata& metadata);
// A Photoshop resource block holding the datasets only; empty (with a note) when they
// cannot be read.
std::vector<uint8_t> PhotoshopBlockFromIptc(const std::vector<uint8_t>& iptc, TImageMetadata& metadata);

// What a TIFF file says about its picture, into the carrier's blocks: the first image's
// descriptive tags (Artist, Make, Model, Software, DateTime, ImageDescription, Copyright,
// HostComputer, DocumentName, Orientation) with its EXIF, GPS and interoperability
// directories as one EXIF block, and its IPTC datasets. Tags of the file's structure
// (size, strips, samples, resolution, profile) stay out: the TIFF codec reads those.
void ReadTiffMetadataBlocks(std::span<const uint8_t> file, TImageMetadata& metadata);
// True when the EXIF or IPTC block holds something a TIFF file takes through
// AddTiffMetadataBlocks (a TIFF writer only needs the detour then).
bool HasTiffMetadataBlocks(TImageMetadata& metadata);
// A TIFF file as just written, with the descriptive tags of the carrier's EXIF block put
// into its first directory and its EXIF/GPS directories, and the IPTC block in its IPTC
// tag; the tags the file was written with (structure, resolution, profile, XMP) stay.
// On a failure of Exiv2 the file comes back as it was, with a note.
std::vector<uint8_t> AddTiffMetadataBlocks(std::vector<uint8_t> file, TImageMetadata& metadata);

// The JPEG thumbnail the camera put in the EXIF block (IFD1), as its bytes; empty when the
// block holds none, holds another kind, or cannot be read (no note: nothing is dropped).
std::vector<uint8_t> ExifJpegThumbnail(const std::vector<uint8_t>& exif);

// Removes where the picture was taken and leaves the rest: the EXIF GPS directory, the
// XMP exif:GPS* properties and the IPTC/XMP location fields (city, state, country,
// sublocation, location created and shown).
void DropLocation(TImageMetadata& metadata);
// True when the carrier names a position DropLocation would remove.
bool HasLocation(TImageMetadata& metadata);

}  // namespace vantrel
