#pragma once

#include "resampling/RasterImage.h"

namespace vantrel {

// The pixels as stored (row 0 of the file first) turned so that the picture is upright,
// for the orientation values of EXIF and TIFF: 1 as stored, 2 mirrored, 3 turned half a
// turn, 4 flipped top to bottom, 5 transposed, 6 turned a quarter clockwise, 7
// transversed, 8 turned a quarter anticlockwise (5-8 swap width and height). Any other
// value gives the image back untouched.
TRasterImage OrientImage(TRasterImage stored, int orientation);

}  // namespace vantrel
