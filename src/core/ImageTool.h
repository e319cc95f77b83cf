#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "codecs/Graphic.h"
#include "core/ImageFileHeader.h"
#include "core/ImageOptions.h"
#include "platform/Geometry.h"
#include "platform/ResourceString.h"
#include "resampling/FPColor.h"

namespace vantrel {

extern const TResourceString sFileTooLargeForImage;  // "File "%s" is too large to be an image (...)"
extern const TResourceString sOutputSizeTooLarge;    // "Output image size %lldx%lld exceeds the supported limit (...)"
extern const TResourceString sAnimationTooLarge;     // "The animation has %lld frames of %lldx%lld pixels (...)"
extern const TResourceString sFirstOfFrames;         // "first of %d frames"
extern const TResourceString sAnimationAboveMaxSize;  // "The animation takes %lld bytes, more than ..."

// What an animation kept frame by frame may declare: the frames, and the screen's pixels
// over all of them. A larger one is refused before its first frame is decoded.
inline constexpr int64_t MaxAnimationFrames = 10000;
inline constexpr int64_t MaxAnimationPixels = int64_t{1} << 31;

// Loads, resizes, names and saves one image at a time by its options. Configured on the
// main thread before a run; from then on used by the batch worker thread alone.
class TImageTool {
 public:
  TImageTool() = default;
  explicit TImageTool(TImageOptions options) : Options(std::move(options)) {}
  TImageTool(const TImageTool&) = delete;
  TImageTool& operator=(const TImageTool&) = delete;
  TImageTool(TImageTool&&) = default;
  TImageTool& operator=(TImageTool&&) = default;

  int32_t Counter = 0;  // images resized so far; the first gets 1
  std::string SourceFileName;
  // The folder that was added or scanned to find the source ("" for a file added by itself),
  // which %SUBDIR% is relative to. Set by the caller; a load leaves it as it is.
  std::string SourceRoot;
  std::unique_ptr<TGraphic> Image;  // keeps the class of its source format throughout
  int32_t SourceFormat = 0;
  TImageOptions Options;  // size, fit, format, quality, background, pattern, dates
  // What was left out of the current file's metadata, and why (a block too large or
  // unreadable); cleared by each load. The file itself is not failed for it.
  std::vector<std::string> MetadataNotes;
  // Where the output is smaller than the part of the source it shows, an opened file's
  // rows are decoded as the resample needs them instead of the whole picture first:
  // the same bytes without holding the decoded source. Off, it is always decoded whole.
  bool StreamRows = true;
  // The pictures of the current source (an animation's frames; 1 for a still), set by
  // each load and header load, and those its output holds: all of them where the
  // animation is kept (KeepsAnimation), else 1.
  int32_t SourceFrames = 1;
  int32_t OutputFrames() const { return FAnimationKept ? SourceFrames : 1; }
  // The frames of an opened source whose format keeps no animation (the pages of a TIFF,
  // the images of a HEIF file, an animated PNG's frames) as its plan counts them: its
  // output is the first one, and says so.
  void TakePlannedFrames(const TDecodePlan& plan) {
    if (!FAnimationKept && plan.Frames > SourceFrames) SourceFrames = plan.Frames;
  }

  // Replaces the image by the one in the file (format by extension, else by content).
  // Throws EImageError "Unknown image format: %s" / "No class for image format tag (%d)",
  // or sFileTooLargeForImage; anything but a regular file fails "Unable to open file "%s"".
  void LoadFromFile(const std::string& fileName);
  // Like LoadFromFile, but a file its graphic class can decode row by row is only opened
  // (its header read and checked, with the errors the decode gives): ResizeImage then
  // decodes it. Its decoding errors come from ResizeImage, which leaves Counter as a
  // LoadFromFile failing with them would.
  void OpenFromFile(const std::string& fileName);
  // Counts the image, then crops, resamples and pads it in place by the fit settings.
  // Sizes beyond the decoders' limits fail with sOutputSizeTooLarge before anything is allocated.
  void ResizeImage();
  // ResizeImage for a picture decoded once for several outputs: this tool's image becomes
  // what loading source's file and resizing it with these options gives (the same pixels,
  // metadata and notes of the load), made from source's picture, which stays as it is.
  // source must hold a whole decoded image (LoadFromFile, or OpenFromFile and DecodePending),
  // loaded with the decode options of this tool (SameDecode of core/OutputRecipes.h); or
  // ResizeRowsFrom streamed source's rows into this tool, which then pads the part it holds.
  void ResizeFrom(const TImageTool& source);
  // Whether ResizeRowsFrom can make this tool's output from source: source opened with its rows
  // pending (OpenFromFile), and this tool's fit of it a shrink whose rows stream, as ResizePlan
  // would stream them in a run of its own. False where the fit fails.
  bool StreamsFrom(const TImageTool& source) const;
  // The decode shared by several outputs, streamed: source's pending rows are decoded once and
  // each row is handed to the crop and resample of every tool (each StreamsFrom source), so that
  // the decoded picture is never held whole. Each tool then holds its resampled part until its
  // ResizeFrom(source) pads it into its output, the bytes a run of its own writes; source keeps
  // its metadata and class, not its pixels. A decoding error is thrown here, the tools left
  // holding nothing; an error of one tool's own steps is kept and thrown by its ResizeFrom.
  static void ResizeRowsFrom(TImageTool& source, const std::vector<TImageTool*>& tools);
  // Lets go of what ResizeRowsFrom left for this tool (an output not made after all).
  void DropStreamedPart() { FStreamedPart.reset(); }
  // What ResizeImage will do with the loaded image: the output size, the part of the
  // source used and where it lands (CalculateFit), and whether its rows are streamed.
  struct TResizePlan {
    TPoint ResultSize;
    TRect SourceRect;
    TRect DestRect;
    bool Resamples = false;    // the used part changes size
    bool StreamsRows = false;  // pending rows go through the resample as they are decoded
  };
  // Throws what ResizeImage's fit throws.
  TResizePlan ResizePlan() const;
  // The bytes the file will hold at most from its load to the end of its save with these
  // options, told from its decode plan without decoding: its bytes, the decode's peak (or the
  // decoder's buffers, the rows and the window when they stream), the crop, the resampled
  // part, the padded result and the encoder's copy. A file whose header cannot be read
  // costs its bytes (its load fails).
  int64_t EstimateMemory(const std::string& fileName) const;
  // With the source's format tag, an animation kept frame by frame adds what its frames hold.
  int64_t EstimateMemory(const TDecodePlan& plan, int64_t fileBytes, int32_t formatTag = 0) const;
  // The same for a file decoded once by the first tool's options for every tool's output.
  // Where the rows stream into every output (ResizeRowsFrom): its bytes and the decoder's
  // buffers, every output's rows, window and resampled part, and the largest output's padded
  // result and encoder's copy. Otherwise decoded whole, every output made from that picture
  // in turn: its bytes and the picture for the whole time, and beside them the largest output's
  // own steps (crop, resample, pad, encoder's copy).
  static int64_t EstimateSharedMemory(const TDecodePlan& plan, int64_t fileBytes,
                                      const std::vector<const TImageTool*>& tools);
  // What the options ask of the encoder: the quality level as 1..100 and each format's coding.
  TEncodeOptions EncodeOptions() const;
  // Writes the image in the output format through a temporary file that replaces the
  // target only when complete; beforeCommit (when set) sees that temporary file after the
  // whole write, before the rename. On failure the target is left as it was. Saving in
  // another format than the source's moves the pixels into the new graphic, so the
  // image is empty afterwards: the worker releases it next anyway. With a maximum file
  // size the output is encoded in memory until it fits (EncodeWithinSize); unchanged
  // pixels whose loaded bytes are above it are encoded too.
  //
  // With replaceExisting set, the output replaces no file: when a file of the target's name
  // exists at the rename (another job's output written meanwhile, say), replaceExisting is
  // asked whether to replace it after all; on false nothing is written. Without it, an
  // existing target is replaced. Gives whether the output was written.
  // The bytes SaveToFile writes, into any stream (a preview's in memory): the same
  // metadata edits and encoding, the same moves of the pixels.
  void SaveToStream(TStream& stream);
  bool SaveToFile(const std::string& fileName,
                  const std::function<void(const std::string& temporaryFileName)>& beforeCommit = {},
                  const std::function<bool()>& replaceExisting = {});
  void FreeImage() {
    Image.reset();
    FStreamedPart.reset();
    FRowsStreamed = false;
    FPlannedSize = TPoint{};
    FDraftFullSize = TPoint{};
    FFrames.reset();
    FAnimationBytes = {};
  }

  // A run that writes nothing plans each file from its header alone. LoadHeaderFromFile
  // releases the image and reads the file's format and size (the errors of LoadFromFile,
  // and those of a header that cannot be read); PlanResize then does to that size what
  // ResizeImage does to the image (the counter, the fit and its limits) and gives the
  // output size. Until the next load, that size stands in for the image's in the naming.
  void LoadHeaderFromFile(const std::string& fileName);
  // The same from a plan already read of that file.
  void LoadHeaderFromFile(const std::string& fileName, const TImageFileHeader& file);
  TPoint PlanResize();
  // PlanResize for a source of this size (upright) instead of a file's header: the plan of a
  // file whose header was read before.
  TPoint PlanResizeFor(TPoint source) {
    Image.reset();
    FRowsStreamed = false;
    FPlannedSize = source;
    return PlanResize();
  }
  // The loaded image's size; without an image, the size a header load or PlanResize left.
  TPoint ImageSize() const;
  // The size a file of this plan opens as with these options (upright when they turn it).
  TPoint PlannedSize(const TDecodePlan& plan) const;
  // After an open, fails with EImageError "The picture opens as %dx%d pixels, not as the
  // %dx%d its header gives" when the image is not of
  // the plan's size: the memory it was given and the names the dry run showed were the plan's.
  void CheckPlannedSize(const TDecodePlan& plan) const;
  // With DraftDecode, the fraction 1/N of its size at which a file of this plan is decoded:
  // the strongest of 1/8, 1/4 and 1/2 that keeps the part of the picture the fit uses at
  // least twice the size it is drawn at, in both directions; 1 (a whole decode) when none
  // does, when the option is off or the class cannot (TDecodePlan::DraftScales), or when
  // the fit fails. The resize then draws exactly what the whole decode would draw.
  int DraftDenominator(const TDecodePlan& plan) const;
  // A rectangle of a picture of size full in the pixels of the same picture decoded at the
  // smaller size scaled, each edge scaled and rounded to the nearest pixel.
  static TRect DraftSourceRect(TRect rect, TPoint full, TPoint scaled);

  // The options keep an animation of SourceFrames frames: KeepAnimation, and an output
  // format that holds animations.
  bool KeepsAnimation() const;
  int32_t GetOutputFormat() const { return Options.OutputFormat != 0 ? Options.OutputFormat : SourceFormat; }
  // Target size in pixels for the loaded image.
  int32_t GetTargetWidth() const;
  int32_t GetTargetHeight() const;
  static void CalculateFit(int32_t fit, TPoint source, TPoint target, bool noUpscale, TPoint& resultSize,
                           TRect& sourceRect, TRect& destRect);

  // What the last SaveToFile wrote: the quality of a lossy encode (0 for a lossless one, or
  // the loaded bytes written back), the encodes made (0 for the loaded bytes) and the pixels
  // (smaller than the image when a maximum file size made them so). Cleared by each load.
  struct TSaveOutcome {
    int Quality = 0;
    int Tries = 0;
    TPoint Size{0, 0};
  };
  TSaveOutcome LastSave;

  // Output naming from the pattern (see ImageNaming.cpp).
  // Value of a name tag 0..ImageNameTagCount-1; throws EImageError "Unknown image name tag (%d)" otherwise.
  std::string GetTagValue(int tag) const;
  // The pattern with placeholders replaced, tag by tag in index order.
  std::string ExpandPattern(const std::string& pattern) const;
  // Whether the pattern expanded for the current source still holds the counter's placeholder
  // when its turn comes, from the pattern's text or from the values put in before it.
  bool NameHoldsCounter(const std::string& pattern) const;
  // The output path for the current image; call after LoadFromFile and ResizeImage.
  std::string GetTargetFileName() const;

  // A new width x height image filled with the background, with the area of the
  // graphic's pixels put at (x, y): blended over an opaque background, copied onto a
  // transparent one. Does nothing when that would reproduce the image. The graphic keeps
  // its class; its loaded bytes are dropped when the pixels change.
  static void PlaceImage(TGraphic& image, int width, int height, int x, int y, TRect area, const TFPColor& background);
  // Resamples the whole image to width x height by the filter, alpha weighting and linear
  // light of the options; nothing is done when it already has that size. Without options:
  // the area average with channels filtered apart (the engine's own behaviour).
  static void ResampleImage(TGraphic& image, int width, int height, const TImageOptions& options);
  static void ResampleImage(TGraphic& image, int width, int height);
  // The same resample of a picture into a new one.
  static TRasterImage ResampledImageWith(const TRasterImage& source, int width, int height,
                                        const TImageOptions& options);
  static TRasterImage ResampledImage(const TRasterImage& source, int width, int height);
  // PlaceImage's new pixels made from a picture left as it is: always a new image.
  static TRasterImage PlacedPixels(const TRasterImage& source, int width, int height, int x, int y, TRect area,
                                   const TFPColor& background);

  // clNone: transparent black; any other 0x00BBGGRR value: that colour, opaque.
  static TFPColor MakeBackgroundColor(TColor color);
  // One 16-bit channel of source s with alpha a over background b:
  // R(b * (65535 - a) / 65535 + s * a / 65535) in long double, halves to even.
  static uint16_t BlendChannel(uint16_t background, uint16_t source, uint16_t alpha);

 private:
  struct TPlannedFit {
    TPoint ResultSize;
    TRect SourceRect;
    TRect DestRect;
  };
  // The fit of a source size by the settings, each size checked against the limits.
  TPlannedFit PlanFit(TPoint source) const;

  TPoint FPlannedSize{};
  // The picture's own size (upright) while a draft decode of it is loaded and not yet
  // resized: the fit, the percentages and the names see it rather than the smaller
  // decoded size. Zero otherwise.
  TPoint FDraftFullSize{};

  // An animation kept frame by frame: its own copy of the file's bytes (the graphic drops
  // its copy with its first new pixels), the reader past the first frame once it is
  // resized, the fit every frame gets, and how the frames are turned upright.
  std::vector<uint8_t> FAnimationBytes;
  std::unique_ptr<TFrameReader> FFrames;
  bool FAnimationKept = false;
  TResizePlan FFramePlan;
  int FFrameOrientation = 1;
  int FFirstFrameDelay = 0;
  // Counts the frames of a loaded graphic of a format with animations, and opens them
  // when they are kept (checked against the limits first).
  void OpenAnimation(TGraphic& graphic, std::span<const uint8_t> bytes);
  // The header load's frames: the plan's, kept as the load would keep them.
  void PlanFrames(const TDecodePlan& plan);
  // Fails with sAnimationTooLarge beyond MaxAnimationFrames or MaxAnimationPixels (the
  // pixels composing every frame costs, TAnimationInfo::TotalPixels).
  static void CheckAnimationLimits(int64_t frames, int64_t width, int64_t height, int64_t pixels);
  // The estimate of an animation of the format kept frame by frame: the larger of its open
  // (the file twice, the graphic's first picture) and of each frame's work (the reader's
  // screen or libwebp's canvases, the frame, its resize, what the writer holds). 0 where
  // the animation is not kept.
  int64_t AnimationMemory(const TDecodePlan& plan, int64_t fileBytes, int32_t formatTag) const;
  // ResizeImage of an animation: the first frame from the frame reader.
  void ResizeFirstFrame(TGraphic& image, const TResizePlan& plan, const TFPColor& background);
  // The save of a kept animation: every frame resized like the first, in the graphic's
  // format. Gives the bytes written.
  int64_t SaveFrames(TGraphic& output, TStream& stream, const TEncodeOptions& encoding);
  // The crop, resample and pad of a whole picture by the plan.
  void ResizeWhole(TGraphic& image, const TResizePlan& plan, const TFPColor& background) const;

  void Load(const std::string& fileName, bool pending);
  // ResizeImage with the pending rows streamed through the crop and the resample.
  void ResizeRows(TGraphic& image, const TResizePlan& plan, const TFPColor& background);
  // ResizePlan for source's picture: how ResizeImage would resize it with these options.
  TResizePlan PlanFrom(const TImageTool& source) const;
  // The plan of resizing picture as a picture of size fitted (its full size, where a draft
  // decode made picture smaller) with these options.
  TResizePlan PlanResizeOf(const TGraphic& picture, TPoint fitted) const;
  // What ResizeRowsFrom made for this tool, until ResizeFrom pads it: the resampled part and
  // its plan, or the error of this output's own steps.
  struct TStreamedPart {
    TRasterImage Pixels;
    TResizePlan Plan;
    std::exception_ptr Error;
  };
  std::unique_ptr<TStreamedPart> FStreamedPart;
  // This tool's picture went row by row into the parts of ResizeRowsFrom and is held no more
  // (an empty picture that loaded as one is still whole).
  bool FRowsStreamed = false;
};

}  // namespace vantrel
