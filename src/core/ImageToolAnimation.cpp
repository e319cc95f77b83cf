// The frame-by-frame path of TImageTool: an animated source kept as an animation.
#include <algorithm>
#include <exception>
#include <memory>

#include "core/ImageError.h"
#include "core/ImageFormats.h"
#include "core/ImageTool.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "resampling/Orientation.h"

namespace vantrel {

const TResourceString sAnimationTooLarge{
    "uimagetools.sanimationtoolarge",
    "The animation has %lld frames of %lldx%lld pixels (%lld pixels in all); at most %lld frames and %lld pixels "
    "in all are read"};
const TResourceString sFirstOfFrames{"uimagetools.sfirstofframes", "first of %d frames"};
const TResourceString sAnimationAboveMaxSize{
    "uimagetools.sanimationabovemaxsize",
    "The animation takes %lld bytes, more than the maximum file size of %lld bytes: animations are not made smaller"};

bool TImageTool::KeepsAnimation() const {
  if (!Options.KeepAnimation) return false;
  const std::unique_ptr<TGraphic> output = KnownImageFormats().CreateGraphic(GetOutputFormat());
  return output && output->HoldsAnimations();
}

void TImageTool::CheckAnimationLimits(int64_t frames, int64_t width, int64_t height, int64_t pixels) {
  if (frames > MaxAnimationFrames || pixels > MaxAnimationPixels)
    throw EImageError(Format(sAnimationTooLarge.c_str(), static_cast<long long>(frames),
                             static_cast<long long>(width), static_cast<long long>(height),
                             static_cast<long long>(pixels), static_cast<long long>(MaxAnimationFrames),
                             static_cast<long long>(MaxAnimationPixels)));
}

void TImageTool::PlanFrames(const TDecodePlan& plan) {
  SourceFrames = std::max(plan.Frames, 1);
  FFrames.reset();
  FAnimationBytes = {};
  const std::unique_ptr<TGraphic> source = KnownImageFormats().CreateGraphic(SourceFormat);
  FAnimationKept = SourceFrames > 1 && source && source->HoldsAnimations() && KeepsAnimation();
  if (FAnimationKept)
    CheckAnimationLimits(SourceFrames, plan.Width, plan.Height, int64_t{SourceFrames} * plan.Width * plan.Height);
}

int64_t TImageTool::AnimationMemory(const TDecodePlan& plan, int64_t fileBytes, int32_t formatTag) const {
  if (plan.Frames < 2 || !Options.KeepAnimation || formatTag == 0) return 0;
  const std::unique_ptr<TGraphic> source = KnownImageFormats().CreateGraphic(formatTag);
  const int32_t outputFormat = Options.OutputFormat != 0 ? Options.OutputFormat : formatTag;
  const std::unique_ptr<TGraphic> output = KnownImageFormats().CreateGraphic(outputFormat);
  if (!source || !source->HoldsAnimations() || !output || !output->HoldsAnimations()) return 0;
  const int64_t screen = int64_t{plan.Width} * plan.Height * 4;
  const bool turned = Options.AutoOrient && plan.Turned();
  TPlannedFit fit;
  try {
    fit = PlanFit(turned ? TPoint{plan.Height, plan.Width} : TPoint{plan.Width, plan.Height});
  } catch (const std::exception&) {
    return 2 * fileBytes + plan.DecodeBytes;  // opened, then failed by the fit
  }
  const auto area = [](const TRect& rect) { return int64_t{std::max(rect.Width(), 0)} * std::max(rect.Height(), 0); };
  const int64_t used = area(fit.SourceRect) * 4, drawn = area(fit.DestRect) * 4;
  const int64_t result = int64_t{fit.ResultSize.X} * fit.ResultSize.Y * 4;
  // The open: the file's bytes twice (the graphic's and the frames' own copy) and the
  // graphic's opening decode of the first picture, which the first frame then replaces.
  const int64_t open = 2 * fileBytes + plan.DecodeBytes;
  // Each frame: the reader's screen (libwebp's animation decoder composes on two canvases of
  // its own), the frame handed out, and its crop, resample and pad, each made from the one
  // before while that one lives.
  const int64_t reader = formatTag == ImageFormatWebP ? screen * 2 : screen;
  const int64_t resize = std::max({screen + used, used + drawn, drawn + result});
  // The writer: the GIF palette's histogram of the frame; libwebp's animation encoder keeps
  // candidate canvases of the output's size and every coded frame until the file is put
  // together (a quarter of a byte a pixel is ample for lossy frames).
  const int64_t encoder = outputFormat == ImageFormatWebP ? result * 5 + result / 16 * plan.Frames : result * 4;
  return std::max(open, fileBytes + reader + resize + encoder);
}

void TImageTool::OpenAnimation(TGraphic& graphic, std::span<const uint8_t> bytes) {
  // Bytes of another format are left to the load, which says so.
  TBytesViewStream view(bytes);
  if (!graphic.ClassType()->IsStreamFormat(view)) return;
  if (!KeepsAnimation()) {
    // Only the count, for the note on the still written.
    if (const std::unique_ptr<TFrameReader> frames = graphic.OpenFrames(bytes)) SourceFrames = frames->Info().FrameCount;
    return;
  }
  // A kept animation's frames are read from bytes of its own, which outlive the graphic's: the
  // reader is opened on them once (opening walks the whole file).
  std::vector<uint8_t> own(bytes.begin(), bytes.end());
  std::unique_ptr<TFrameReader> frames = graphic.OpenFrames(own);
  if (!frames) return;
  const TAnimationInfo& info = frames->Info();
  SourceFrames = info.FrameCount;
  CheckAnimationLimits(info.FrameCount, info.Width, info.Height, info.TotalPixels());
  FAnimationKept = true;
  FAnimationBytes = std::move(own);  // the buffer moves, so the reader's view of it holds
  FFrames = std::move(frames);
}

void TImageTool::ResizeFirstFrame(TGraphic& image, const TResizePlan& plan, const TFPColor& background) {
  FFramePlan = plan;
  // Every frame the same size as the picture planned: the screen, turned upright.
  const TAnimationInfo& info = FFrames->Info();
  const bool turned = FFrameOrientation >= 5 && FFrameOrientation <= 8;
  const TPoint screen = turned ? TPoint{info.Height, info.Width} : TPoint{info.Width, info.Height};
  if (screen.X != image.Width() || screen.Y != image.Height())
    throw Exception(Format("The animation's frames are %dx%d on a picture of %dx%d", screen.X, screen.Y,
                           image.Width(), image.Height()));
  const bool unchanged = plan.ResultSize == screen && plan.SourceRect == TRect{0, 0, screen.X, screen.Y} &&
                         plan.DestRect == plan.SourceRect && FFrameOrientation == 1 && background.Alpha == 0;
  // Only without metadata: one that the options change is rewritten in a still's bytes.
  if (unchanged && GetOutputFormat() == SourceFormat && image.HasLoadedBytes() && image.EmbeddedMetadata.Empty() &&
      (Options.MaxFileSize <= 0 || static_cast<int64_t>(image.LoadedBytes().size()) <= Options.MaxFileSize)) {
    // Nothing changes a frame: the file is written back as it came, every frame in it.
    FFrames.reset();
    FAnimationBytes = {};
    return;
  }
  TRasterImage frame;
  if (!FFrames->NextFrame(frame, FFirstFrameDelay)) throw Exception("The animation has no frame");
  image.SetImage(OrientImage(std::move(frame), FFrameOrientation));
  ResizeWhole(image, plan, background);
}

namespace {

// Counts the bytes written through it, for a stream that need not tell its position (a pipe).
class TCountingStream final : public TStream {
 public:
  explicit TCountingStream(TStream& target) : FTarget(target) {}
  size_t Read(void*, size_t) override { throw Exception("The animation's output is written, not read"); }
  void Write(const void* buffer, size_t count) override {
    FTarget.Write(buffer, count);
    FCount += static_cast<int64_t>(count);
  }
  int64_t Seek(int64_t offset, TSeekOrigin origin) override {
    if (offset == 0 && origin == TSeekOrigin::Current) return FCount;
    throw Exception("The animation's output is written in one pass");
  }
  int64_t Written() const { return FCount; }

 private:
  TStream& FTarget;
  int64_t FCount = 0;
};

}  // namespace

int64_t TImageTool::SaveFrames(TGraphic& output, TStream& target, const TEncodeOptions& encoding) {
  TCountingStream stream(target);
  const int width = output.Width(), height = output.Height();
  const std::unique_ptr<TFrameWriter> writer =
      output.StartAnimation(stream, width, height, FFrames->Info().LoopCount, encoding);
  if (!writer) throw Exception("The output format holds no animation");
  writer->AddFrame(output.Image(), FFirstFrameDelay);
  const TFPColor background = MakeBackgroundColor(Options.BackgroundColor);
  TRasterImage frame;
  int delay = 0;
  // One frame at a time: the reader's screen, the frame and its resized copy.
  while (FFrames->NextFrame(frame, delay)) {
    output.SetImage(OrientImage(std::move(frame), FFrameOrientation));
    ResizeWhole(output, FFramePlan, background);
    writer->AddFrame(output.Image(), delay);
  }
  writer->Finish();
  FFrames.reset();
  return stream.Written();
}

}  // namespace vantrel
