#include "core/ImagePreview.h"

#include <sys/stat.h>

#include <exception>
#include <memory>

#include "codecs/Graphic.h"
#include "core/ImageError.h"
#include "core/ImageFormats.h"
#include "core/ImageTool.h"
#include "platform/Stream.h"

namespace vantrel {

namespace {

int64_t RegularFileBytes(const std::string& fileName) {
  struct stat status {};
  return ::stat(fileName.c_str(), &status) == 0 && S_ISREG(status.st_mode) ? static_cast<int64_t>(status.st_size) : -1;
}

}  // namespace

TImagePreview MakeImagePreview(const std::string& fileName, const TImageOptions& options, int index) {
  TImagePreview preview;
  TImageTool tool(options);
  tool.Counter = index;  // ResizeImage counts this file: index + 1, as in the run
  try {
    // The worker's steps (ImageProcessorThread.cpp), up to the save.
    tool.OpenFromFile(fileName);
    preview.SourceFormat = tool.SourceFormat;
    preview.SourceBytes = RegularFileBytes(fileName);
    preview.SourceSize = tool.ImageSize();
    // The picture the resize starts from; decoding it whole first gives the resize the same
    // pixels as the streamed rows would.
    preview.Source = tool.Image->Image().Clone();
    tool.ResizeImage();
    preview.TargetSize = tool.ImageSize();
    preview.TargetFileName = tool.GetTargetFileName();
    preview.OutputFormat = tool.GetOutputFormat();
    TMemoryStream stream;
    tool.SaveToStream(stream);
    preview.OutputBytes = stream.TakeBytes();
    if (tool.LastSave.Size.X > 0) preview.TargetSize = tool.LastSave.Size;  // as the worker reports it
    preview.MetadataNotes = tool.MetadataNotes;
    tool.FreeImage();
    // Read back by the output format's own decoder: lossy encoders show what they lose.
    std::unique_ptr<TGraphic> output = KnownImageFormats().CreateGraphic(preview.OutputFormat);
    if (!output) throw EImageError("No class for the output format");
    output->LoadFromBytes(preview.OutputBytes);
    preview.Output = output->TakeImage();
  } catch (const std::exception& error) {
    preview.ErrorMessage = error.what();
    if (preview.ErrorMessage.empty()) preview.ErrorMessage = "Unknown error";
  }
  return preview;
}

TPoint PlannedOutputSize(TPoint source, const TImageOptions& options) {
  if (source.X <= 0 || source.Y <= 0) return TPoint{0, 0};
  TImageTool tool(options);
  try {
    return tool.PlanResizeFor(source);
  } catch (const std::exception&) {
    return TPoint{0, 0};
  }
}

}  // namespace vantrel
