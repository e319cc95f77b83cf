#pragma once

#include <cstdint>
#include <string>

#include "codecs/Graphic.h"
#include "codecs/DecodePlan.h"
#include "platform/Stream.h"

namespace vantrel {

// No image within the decoders' limits needs a larger file: every pixel stored
// uncompressed at 16 bits in each of four channels, and a quarter more for headers,
// palettes and metadata. A larger file is refused before it is read.
inline constexpr int64_t MaxImageFileSize = MaxDecodedImagePixels * 8 / 4 * 5;

// A source file opened for reading at its start, with its format found by extension,
// else by content (the catalogue's FindFormat).
struct TImageSource {
  TFileStream Stream;
  int32_t FormatTag = 0;
  TGraphicClass GraphicClass = nullptr;
};

// Opens only a regular file (a FIFO would block, a device never ends): "Unable to open
// file "%s""; then fails with sFileTooLargeForImage above MaxImageFileSize, with EImageError
// "Unknown image format: %s" when no format is found and "No class for image format tag (%d)"
// when the format has no graphic class.
TImageSource OpenImageSource(const std::string& fileName);

struct TImageFileHeader {
  int32_t FormatTag = 0;
  TDecodePlan Plan;
};

// A file's format and decode plan (its graphic class's ReadHeader), without decoding any pixel: the errors of OpenImageSource,
// "Wrong image format" when the content is not of the format its extension names, and the
// header errors of the format's graphic class (a size beyond the decoders' limits included).
// Any thread.
TImageFileHeader ReadImageFileHeader(const std::string& fileName);

}  // namespace vantrel
