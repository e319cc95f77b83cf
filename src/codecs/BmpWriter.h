#pragma once

#include "platform/Stream.h"
#include "resampling/RasterImage.h"

namespace vantrel {

// Writes an uncompressed bottom-up BMP with a 40-byte information header.
// bitDepth: 1, 4 or 8 (palette of the image's distinct colours), 15 or 16
// (x1555, recorded as 16), 24 (B,G,R) or 32 (B,G,R,A); 0 takes 24 for Rgb8 and
// 32 for Rgba8. Any other depth fails with "Invalid color depth".
void WriteBmp(const TRasterImage& image, int bitDepth, TStream& stream);

}  // namespace vantrel
