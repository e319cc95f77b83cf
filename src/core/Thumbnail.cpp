#include "core/Thumbnail.h"

#include <sys/stat.h>

#include <exception>

#include "core/ImageFileHeader.h"
#include "core/ImageTool.h"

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
    options.AutoOrient = true;
    options.DraftDecode = draft;
    TImageTool tool(std::move(options));
    tool.OpenFromFile(fileName);
    tool.ResizeImage();
    thumbnail.Pixels = tool.Image->TakeImage();
  } catch (const std::exception& error) {
    Fail(thumbnail, error);
    thumbnail.Pixels = TRasterImage();
  }
  return thumbnail;
}

}  // namespace vantrel
