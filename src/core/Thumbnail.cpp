#include "core/Thumbnail.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <exception>

#include "codecs/JpegImage.h"
#include "codecs/MetadataBlocks.h"
#include "core/ImageFileHeader.h"
#include "core/ImageTool.h"
#include "resampling/Orientation.h"

namespace vantrel {

namespace {

void ReadHeaderInto(TThumbnailHeader& thumbnail, const std::string& fileName) {
  struct stat status {};
  if (::stat(fileName.c_str(), &status) == 0 && S_ISREG(status.st_mode))
    thumbnail.FileBytes = static_cast<int64_t>(status.st_size);
  const TImageFileHeader header = ReadImageFileHeader(fileName);
  thumbnail.FormatTag = header.FormatTag;
  thumbnail.StoredSize = TPoint{header.Plan.Width, header.Plan.Height};
  thumbnail.Turned = header.Plan.Turned();
  thumbnail.Orientation = header.Plan.Orientation;
}

// The camera's own thumbnail of the picture, fitted inside side x side: only when it shows
// the whole picture (the same shape, within a pixel's rounding of its size) and is at least as
// large as the result, else it is stale (an edited photo keeps its old one) or too coarse.
bool FromExifThumbnail(const TImageMetadata& metadata, TPoint stored, int side, TRasterImage& pixels) {
  const std::vector<uint8_t> bytes = ExifJpegThumbnail(metadata.Exif);
  if (bytes.empty() || stored.X <= 0 || stored.Y <= 0) return false;
  try {
    TJpegImage jpeg;
    jpeg.LoadFromBytes(bytes);
    const int width = jpeg.Width(), height = jpeg.Height();
    if (width <= 0 || height <= 0) return false;
    TPoint result;
    TRect sourceRect, destRect;
    TImageTool::CalculateFit(ifInside, stored, TPoint{side, side}, true, result, sourceRect, destRect);
    if (width < result.X || height < result.Y) return false;
    // The shapes agree when each side, scaled by the other's ratio, is within a pixel.
    if (std::abs(int64_t{width} * stored.Y - int64_t{height} * stored.X) > int64_t{std::max(stored.X, stored.Y)})
      return false;
    TImageTool::ResampleImage(jpeg, result.X, result.Y);
    pixels = jpeg.TakeImage();
    return true;
  } catch (const std::exception&) {
    return false;  // a damaged thumbnail: the picture itself is used
  }
}

void Fail(TThumbnailHeader& thumbnail, const std::exception& error) {
  thumbnail.ErrorMessage = error.what();
  if (thumbnail.ErrorMessage.empty()) thumbnail.ErrorMessage = "Unknown error";
}

}  // namespace

TThumbnailHeader ReadThumbnailHeader(const std::string& fileName) {
  TThumbnailHeader thumbnail;
  try {
    ReadHeaderInto(thumbnail, fileName);
  } catch (const std::exception& error) {
    Fail(thumbnail, error);
  }
  return thumbnail;
}

TThumbnail MakeThumbnail(const std::string& fileName, int side, bool draft) {
  TThumbnail thumbnail;
  try {
    ReadHeaderInto(thumbnail, fileName);
    TImageOptions options;
    options.TargetWidth = options.TargetHeight = TImageOptions::TargetSizeRange.Clamp(side);
    options.ResizeFit = ifInside;
    options.NoUpscale = true;
    // Fitted as stored and turned upright after: the square fits either way, and a picture
    // that is to be turned need not be decoded whole before it is made small.
    options.AutoOrient = false;
    options.DraftDecode = draft;
    options.KeepAnimation = false;  // the first frame; the others are not even walked
    TImageTool tool(std::move(options));
    tool.OpenFromFile(fileName);
    if (!draft || !FromExifThumbnail(tool.Image->EmbeddedMetadata, thumbnail.StoredSize, side, thumbnail.Pixels)) {
      tool.ResizeImage();
      thumbnail.Pixels = tool.Image->TakeImage();
    }
    if (thumbnail.Orientation != 1) thumbnail.Pixels = OrientImage(std::move(thumbnail.Pixels), thumbnail.Orientation);
  } catch (const std::exception& error) {
    Fail(thumbnail, error);
    thumbnail.Pixels = TRasterImage();
  }
  return thumbnail;
}

}  // namespace vantrel
