/*
 * Opens an image file and settles its format and graphic class before any pixel is decoded. The
 * header reader builds on the opener and goes on with the same open stream.
 */
#include "core/ImageFileHeader.h"

#include "core/ImageError.h"
#include "core/ImageFormats.h"
#include "core/ImageTool.h"
#include "platform/Format.h"

namespace vantrel {

TImageSource OpenImageSource(const std::string& fileName) {
  TImageSource source{TFileStream::OpenRegular(fileName)};
  const int64_t size = source.Stream.Size();
  // Checked before the format search, so an oversized file is refused without its content being
  // probed.
  if (size > MaxImageFileSize)
    throw EImageError(Format(sFileTooLargeForImage.c_str(), fileName.c_str(), static_cast<long long>(size),
                             static_cast<long long>(MaxImageFileSize)));
  source.FormatTag = KnownImageFormats().FindFormat(fileName, source.Stream);
  if (source.FormatTag == 0) throw EImageError(Format("Unknown image format: %s", fileName.c_str()));
  const TImageFormat* format = KnownImageFormats().Items(source.FormatTag);
  source.GraphicClass = format ? format->GraphicClass : nullptr;
  // A match by extension does not test for a class, so it is tested here; callers can then use
  // GraphicClass without a null check.
  if (!source.GraphicClass) throw EImageError(Format("No class for image format tag (%d)", source.FormatTag));
  return source;
}

TImageFileHeader ReadImageFileHeader(const std::string& fileName) {
  TImageSource source = OpenImageSource(fileName);
  // As loading checks it: an image.png holding JPEG data is a PNG that fails.
  if (!source.GraphicClass->IsStreamFormat(source.Stream)) throw Exception("Wrong image format");
  return TImageFileHeader{source.FormatTag, source.GraphicClass->ReadHeader(source.Stream)};
}

}  // namespace vantrel
