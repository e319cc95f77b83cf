// What a file costs in memory while TImageTool resizes and saves it, told from its header.
#include <sys/stat.h>

#include <algorithm>
#include <exception>

#include "core/ImageFileHeader.h"
#include "core/ImageFormats.h"
#include "core/ImageTool.h"

namespace vantrel {

namespace {

int64_t Area(const TRect& rect) {
  return int64_t{std::max(rect.Width(), 0)} * std::max(rect.Height(), 0);
}

// A file whose header cannot be read fails its load; until then it holds its bytes.
int64_t FileBytes(const std::string& fileName) {
  struct stat status {};
  return ::stat(fileName.c_str(), &status) == 0 ? static_cast<int64_t>(status.st_size) : 0;
}

}  // namespace

int64_t TImageTool::EstimateMemory(const std::string& fileName) const {
  const int64_t fileBytes = FileBytes(fileName);
  TImageFileHeader file;
  try {
    file = ReadImageFileHeader(fileName);
  } catch (const std::exception&) {
    return fileBytes;  // the load fails the file with the same error, before decoding
  }
  const TImageHeader& header = file.Header;
  const int64_t channels = ChannelCount(header.Layout);
  const int64_t width = header.Width, height = header.Height;
  const int64_t picture = width * height * channels;
  const int orientation = Options.AutoOrient ? header.Orientation : 1;
  const bool turned = orientation >= 5 && orientation <= 8;

  // Beside the picture while it decodes: a progressive JPEG's coefficients (two bytes per
  // sample of up to three full-size components), a GIF frame's 16-bit indices, a TIFF's
  // band of 32-bit pixels; a picture turned upright is copied once.
  int64_t decoding = 0;
  if (file.FormatTag == ImageFormatJpeg && header.Interlaced) decoding = width * height * 6;
  if (file.FormatTag == ImageFormatGif) decoding = int64_t{header.FrameWidth} * header.FrameHeight * 2;
  if (file.FormatTag == ImageFormatTiff) decoding = width * 64 * 4 * 2;
  if (orientation != 1) decoding = std::max(decoding, picture);

  TPlannedFit fit;
  try {
    fit = PlanFit(turned ? TPoint{header.Height, header.Width} : TPoint{header.Width, header.Height});
  } catch (const std::exception&) {
    return fileBytes + picture + decoding;  // decoded, then failed by the fit
  }
  const int64_t used = Area(fit.SourceRect) * channels;
  const int64_t drawn = Area(fit.DestRect) * channels;
  const int64_t result = int64_t{fit.ResultSize.X} * fit.ResultSize.Y * channels;
  const bool cropped = !(fit.SourceRect == TRect{0, 0, static_cast<int32_t>(turned ? height : width),
                                                 static_cast<int32_t>(turned ? width : height)});
  const bool padded = !(fit.DestRect == TRect{0, 0, fit.ResultSize.X, fit.ResultSize.Y});
  // The encoder's own copy: at most a row format of its own per pixel (GIF indices and
  // colour tables, a TIFF's four samples).
  const int64_t encoding = result;

  // A GIF's screen is composed row by row from its frame, interlaced or not.
  const bool gifRows = file.FormatTag == ImageFormatGif && header.FrameWidth > 0 && header.FrameHeight > 0;
  // A TIFF streams its strips or tiles only when they are stored top row first.
  const bool tiffRows = file.FormatTag == ImageFormatTiff && header.Orientation == 1;
  const bool rowsInOrder =
      ((file.FormatTag == ImageFormatPng || file.FormatTag == ImageFormatJpeg) && !header.Interlaced) || gifRows ||
      tiffRows;
  if (StreamRows && rowsInOrder && orientation == 1 && drawn < used) {
    decoding = gifRows    ? int64_t{header.FrameWidth} * header.FrameHeight * 2
               : tiffRows ? width * 64 * 4 * 2  // a band of 32-bit pixels and its converted rows
                          : 0;
    // The decoder's rows, the crop's row, the window of the resample (16-bit values of up
    // to ceil(F) source rows), the resampled part and the padded result.
    const int64_t sourceRows = std::max(fit.SourceRect.Height(), 1), drawnRows = std::max(fit.DestRect.Height(), 1);
    const int64_t taps = std::max<int64_t>(2, (sourceRows + drawnRows - 1) / drawnRows);
    const int64_t rows = width * channels * 48 + (64 << 10);
    const int64_t window = int64_t{std::max(fit.DestRect.Width(), 0)} * channels * 2 * std::min(taps, height);
    return fileBytes + decoding + rows + window + drawn + (padded ? result : 0) + encoding;
  }
  // Whole: the decoded picture, its cropped copy, the resampled part and the padded
  // result, each made from the one before while that one still lives.
  const int64_t afterCrop = cropped ? used : picture;
  const int64_t peak =
      std::max({picture + decoding, cropped ? picture + used : 0, afterCrop + drawn, padded ? drawn + result : 0});
  return fileBytes + peak + encoding;
}

int64_t TImageTool::EstimateSharedMemory(const std::string& fileName, const std::vector<const TImageTool*>& tools) {
  const int64_t fileBytes = FileBytes(fileName);
  if (tools.empty()) return fileBytes;
  TImageFileHeader file;
  try {
    file = ReadImageFileHeader(fileName);
  } catch (const std::exception&) {
    return fileBytes;
  }
  const TImageHeader& header = file.Header;
  const int64_t channels = ChannelCount(header.Layout);
  const int64_t picture = int64_t{header.Width} * header.Height * channels;
  const int orientation = tools.front()->Options.AutoOrient ? header.Orientation : 1;
  const bool turned = orientation >= 5 && orientation <= 8;
  // While it decodes: as EstimateMemory's whole decode (coefficients, indices, a band, a turn).
  int64_t decoding = 0;
  if (file.FormatTag == ImageFormatJpeg && header.Interlaced) decoding = int64_t{header.Width} * header.Height * 6;
  if (file.FormatTag == ImageFormatGif) decoding = int64_t{header.FrameWidth} * header.FrameHeight * 2;
  if (file.FormatTag == ImageFormatTiff) decoding = int64_t{header.Width} * 64 * 4 * 2;
  if (orientation != 1) decoding = std::max(decoding, picture);

  int64_t largest = 0;
  for (const TImageTool* tool : tools) {
    TPlannedFit fit;
    try {
      fit = tool->PlanFit(turned ? TPoint{header.Height, header.Width} : TPoint{header.Width, header.Height});
    } catch (const std::exception&) {
      continue;  // fails before it allocates
    }
    // Every step's pixels at once, the encoder's copy of the result included: a bound, since
    // each step frees the one before it.
    const int64_t result = int64_t{fit.ResultSize.X} * fit.ResultSize.Y * channels;
    largest = std::max(largest, Area(fit.SourceRect) * channels + Area(fit.DestRect) * channels + 2 * result);
  }
  return fileBytes + picture + std::max(decoding, largest);
}

}  // namespace vantrel
