#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "codecs/DecodePlan.h"
#include "resampling/RasterImage.h"
#include "resampling/RowSource.h"

namespace vantrel {

// Decodes a whole BMP file held in memory: core (12-byte) and information
// headers of 40, 52, 56, 108 and 124 bytes; 1/4/8-bit palettes, 16/24/32-bit
// pixels with or without bit-field masks, RLE8 and RLE4, bottom-up and top-down.
//
// The result is Rgba8 only for a 32-bit file that declares an alpha mask, or a
// plain 32-bit file whose alpha bytes are not all zero (all zero means the
// writer left them unused); every other file gives Rgb8. Pixels that RLE data
// skips (deltas, early ends of lines or of the bitmap) read as palette entry 0,
// as if the bitmap had been cleared to index 0 before the runs were drawn.
//
// Throws Exception with a message naming the fault for anything it cannot read,
// and for damage it could paper over: a palette index past the palette, a palette
// size the file cannot hold, RLE runs or deltas that leave their row or the image.
TRasterImage ReadBmp(std::span<const uint8_t> data);

// The same file's rows one at a time, top first, with the same pixels and failing where
// ReadBmp fails (the checks all made here); nullptr for run-length data, which only
// ReadBmp decodes.
std::unique_ptr<TRowSource> OpenBmpRows(std::span<const uint8_t> data);

// The largest file header plus information header plus bit masks: the bytes ReadBmpHeader needs.
inline constexpr size_t BmpHeaderBytes = 14 + 124 + 16;

// The header of a BMP file from its first bytes (up to BmpHeaderBytes, fewer when the file
// is shorter) and its size, checked as ReadBmp checks it.
TDecodePlan ReadBmpHeader(std::span<const uint8_t> start, uint64_t fileSize);

}  // namespace vantrel
