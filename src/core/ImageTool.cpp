#include "core/ImageTool.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <vector>

#include "codecs/JxlImage.h"
#include "codecs/MetadataBlocks.h"
#include "core/ImageError.h"
#include "core/FileSizeLimit.h"
#include "core/ImageFileHeader.h"
#include "core/ImageFit.h"
#include "core/ImageFormats.h"
#include "platform/AtomicFileWriter.h"
#include "platform/Format.h"
#include "platform/Rounding.h"
#include "resampling/ImageCanvas.h"
#include "core/ResampleFilter.h"
#include "resampling/Interpolation.h"
#include "resampling/Orientation.h"
#include "resampling/RowSource.h"
#include "resampling/SeparableResampler.h"

namespace vantrel {

const TResourceString sFileTooLargeForImage{
    "uimagetools.sfiletoolargeforimage",
    "File \"%s\" is too large to be an image (%lld bytes; at most %lld bytes are read)"};
const TResourceString sOutputSizeTooLarge{
    "uimagetools.soutputsizetoolarge",
    "Output image size %lldx%lld exceeds the supported limit (%lld pixels per side, %lld pixels in all)"};

namespace {

// The sizes the fit produces are allocated next: they meet the decoders' limits too.
void CheckOutputSize(int64_t width, int64_t height) {
  if (width > MaxDecodedImageSide || height > MaxDecodedImageSide || width * height > MaxDecodedImagePixels)
    throw EImageError(Format(sOutputSizeTooLarge.c_str(), static_cast<long long>(width), static_cast<long long>(height),
                             static_cast<long long>(MaxDecodedImageSide),
                             static_cast<long long>(MaxDecodedImagePixels)));
}

TGraphic& LoadedImage(const std::unique_ptr<TGraphic>& image) {
  if (!image) throw Exception("No image loaded");
  return *image;
}

void TakeNotes(TImageMetadata& metadata, std::vector<std::string>& notes) {
  for (std::string& note : metadata.Notes) notes.push_back(std::move(note));
  metadata.Notes.clear();
}

// Blends count pixels of an Rgba8 source row over a destination row already holding the
// opaque background; the destination ends up opaque.
void BlendRowOverBackground(const uint8_t* source, uint8_t* destination, int count, int destinationChannels,
                            const TFPColor& background) {
  const uint16_t back[3] = {background.Red, background.Green, background.Blue};
  for (int i = 0; i < count; ++i, source += 4, destination += destinationChannels) {
    const uint8_t alpha = source[3];
    if (alpha == 0) continue;
    if (alpha == 255) {
      std::memcpy(destination, source, 3);
    } else {
      const uint16_t a = ByteToChannel(alpha);
      for (int c = 0; c < 3; ++c)
        destination[c] = ChannelToByte(TImageTool::BlendChannel(back[c], ByteToChannel(source[c]), a));
    }
    if (destinationChannels == 4) destination[3] = 255;
  }
}
// The same blend in place: an Rgba8 row over an opaque background, made opaque.
void FlattenRowOntoBackground(uint8_t* pixels, int count, const TFPColor& background) {
  const uint8_t backBytes[3] = {ChannelToByte(background.Red), ChannelToByte(background.Green),
                                ChannelToByte(background.Blue)};
  const uint16_t back[3] = {background.Red, background.Green, background.Blue};
  for (int i = 0; i < count; ++i, pixels += 4) {
    const uint8_t alpha = pixels[3];
    if (alpha == 255) continue;
    if (alpha == 0) {
      std::memcpy(pixels, backBytes, 3);
    } else {
      const uint16_t a = ByteToChannel(alpha);
      for (int c = 0; c < 3; ++c)
        pixels[c] = ChannelToByte(TImageTool::BlendChannel(back[c], ByteToChannel(pixels[c]), a));
    }
    pixels[3] = 255;
  }
}

// The rows of the crop step of a resize (PlaceImage of the used part at the origin): each
// row of the used part, on the background where the part leaves the source, blended over an
// opaque background. Shared by the crop that pulls its rows and the one they are pushed to.
class TRowCrop {
 public:
  TRowCrop(int sourceWidth, int sourceHeight, TPixelLayout layout, TRect area, const TFPColor& background)
      : FArea(area), FBackground(background) {
    // Copying the rows unchanged: the whole source, and nothing to blend.
    FPassThrough =
        area == TRect{0, 0, sourceWidth, sourceHeight} && (background.Alpha == 0 || !HasAlpha(layout));
    FLeft = std::max<int64_t>(area.Left, 0);
    FRight = std::min<int64_t>(area.Right, sourceWidth);
    FTop = std::max<int64_t>(area.Top, 0);
    FBottom = std::min<int64_t>(area.Bottom, sourceHeight);
    FBlend = background.Alpha != 0 && HasAlpha(layout);
    if (FPassThrough) return;
    TRasterImage fill(area.Width(), 1, layout);
    fill.Fill(background);
    FBackgroundRow.assign(fill.Row(0), fill.Row(0) + fill.RowBytes());
    FRow.resize(FBackgroundRow.size());
    FChannels = ChannelCount(layout);
  }

  bool PassThrough() const { return FPassThrough; }
  int64_t HeldBytes() const { return static_cast<int64_t>(FRow.size() + FBackgroundRow.size()); }
  // The source row that row `row` of the crop shows, when it shows one (else it is background).
  int64_t SourceRow(int row) const { return int64_t{FArea.Top} + row; }
  bool ShowsSource(int row) const {
    const int64_t y = SourceRow(row);
    return FLeft < FRight && y >= FTop && y < FBottom;
  }
  // A row of the crop from the source row it shows (null: a row of background alone); valid
  // until the next call. Passing through, the source row itself.
  const uint8_t* Row(const uint8_t* sourceRow) {
    if (FPassThrough) return sourceRow;
    std::memcpy(FRow.data(), FBackgroundRow.data(), FRow.size());
    if (sourceRow) {
      const uint8_t* from = sourceRow + FLeft * FChannels;
      uint8_t* to = FRow.data() + (FLeft - FArea.Left) * FChannels;
      const int count = static_cast<int>(FRight - FLeft);
      if (FBlend)
        BlendRowOverBackground(from, to, count, FChannels, FBackground);
      else
        std::memcpy(to, from, static_cast<size_t>(count) * FChannels);
    }
    return FRow.data();
  }

 private:
  const TRect FArea;
  const TFPColor FBackground;
  bool FPassThrough = false;
  bool FBlend = false;
  int FChannels = 0;
  int64_t FLeft = 0, FRight = 0, FTop = 0, FBottom = 0;
  std::vector<uint8_t> FBackgroundRow;
  std::vector<uint8_t> FRow;
};

// The crop step done on rows pulled from a source. Rows of the source above and below the
// part are taken and dropped; Finish takes the rest.
class TCroppedRows final : public TRowSource {
 public:
  TCroppedRows(TRowSource& source, TRect area, const TFPColor& background)
      : FSource(source), FArea(area), FCrop(source.Width(), source.Height(), source.Layout(), area, background) {}

  int Width() const override { return FArea.Width(); }
  int Height() const override { return FArea.Height(); }
  TPixelLayout Layout() const override { return FSource.Layout(); }
  int64_t HeldBytes() const override { return FSource.HeldBytes() + FCrop.HeldBytes(); }
  bool SourceFailed() const { return FSourceFailed; }

  const uint8_t* NextRow() override {
    const int row = FNext++;
    if (FCrop.PassThrough()) return Pull(FCrop.SourceRow(row));
    return FCrop.Row(FCrop.ShowsSource(row) ? Pull(FCrop.SourceRow(row)) : nullptr);
  }

  void Finish() override {
    try {
      FSource.FinishAfter(FTaken);
    } catch (...) {
      FSourceFailed = true;
      throw;
    }
  }

 private:
  // Source row y, taking and dropping the rows before it.
  const uint8_t* Pull(int64_t y) {
    try {
      for (; FTaken < y; ++FTaken) FSource.NextRow();
      ++FTaken;
      return FSource.NextRow();
    } catch (...) {
      FSourceFailed = true;
      throw;
    }
  }

  TRowSource& FSource;
  const TRect FArea;
  TRowCrop FCrop;
  bool FSourceFailed = false;
  int FNext = 0;
  int FTaken = 0;
};

// The crop and resample of one output fed the source rows one at a time (by a decoder that
// feeds several outputs at once): each source row the crop shows goes into the resample as it
// comes; the background rows of a part above the source go in first, those below it at Finish.
class TCroppedResample {
 public:
  TCroppedResample(int sourceWidth, int sourceHeight, TPixelLayout layout, TRect area, const TFPColor& background,
                   const TFPBaseInterpolation& kernel, TRasterImage& target)
      : FArea(area), FSourceHeight(sourceHeight), FCrop(sourceWidth, sourceHeight, layout, area, background),
        FCanvas(target),
        FResampler(kernel.StartRows(area.Width(), area.Height(), layout, FCanvas, 0, 0, target.Width(),
                                    target.Height())) {
    while (FNext < FArea.Height() && FCrop.SourceRow(FNext) < 0 && !FResampler->Done()) PushRow(nullptr);
  }

  bool Done() const { return FResampler->Done(); }

  // Source row y (rows come in rising order from 0).
  void Push(int y, const uint8_t* sourceRow) {
    if (Done() || FNext >= FArea.Height() || FCrop.SourceRow(FNext) != y) return;
    PushRow(FCrop.ShowsSource(FNext) ? sourceRow : nullptr);
  }
  // After the source's last row: the background rows below it.
  void Finish() {
    while (FNext < FArea.Height() && !Done()) {
      if (FCrop.SourceRow(FNext) < FSourceHeight) throw Exception("Source rows missing from a streamed resample");
      PushRow(nullptr);
    }
    if (!Done()) throw Exception("Resample tables read past the source's last row");
  }

 private:
  void PushRow(const uint8_t* sourceRow) {
    ++FNext;
    FResampler->Push(FCrop.Row(sourceRow));
  }

  const TRect FArea;
  const int FSourceHeight;
  int FNext = 0;  // the crop's next row
  TRowCrop FCrop;
  TFPImageCanvas FCanvas;
  std::unique_ptr<TRowResampler> FResampler;
};
}  // namespace

void TImageTool::LoadFromFile(const std::string& fileName) {
  Load(fileName, false);
}

void TImageTool::OpenFromFile(const std::string& fileName) {
  Load(fileName, true);
}

void TImageTool::Load(const std::string& fileName, bool pending) {
  Image.reset();
  FStreamedPart.reset();
  FRowsStreamed = false;
  MetadataNotes.clear();
  LastSave = TSaveOutcome{};
  FPlannedSize = TPoint{};
  FDraftFullSize = TPoint{};
  SourceFileName = fileName;
  SourceFormat = 0;
  SourceFrames = 1;
  FFrames.reset();
  FAnimationBytes = {};
  FAnimationKept = false;
  FFrameOrientation = 1;
  TImageSource source = OpenImageSource(fileName);  // the file is closed on every path
  SourceFormat = source.FormatTag;
  std::unique_ptr<TGraphic> graphic = source.GraphicClass->Create();
  if (Options.DraftDecode && source.GraphicClass->ReadHeader) {
    // The scale is chosen from the header; a header that cannot be read fails the load
    // below with the decoder's own error, so it is decoded whole here.
    std::optional<TDecodePlan> plan;
    try {
      plan = source.GraphicClass->ReadHeader(source.Stream);
    } catch (const std::exception&) {
    }
    source.Stream.SetPosition(0);
    if (plan && plan->DraftScales) {
      graphic->DecodeDenominator = DraftDenominator(*plan);
      if (graphic->DecodeDenominator > 1) FDraftFullSize = PlannedSize(*plan);
    }
  }
  if (graphic->HoldsAnimations()) {
    std::vector<uint8_t> bytes = source.Stream.ReadRemaining();
    // Before any decoding: an animation refused by the limits costs nothing.
    OpenAnimation(*graphic, bytes);
    if (pending)
      graphic->LoadPendingFromBytes(std::move(bytes));
    else
      graphic->LoadFromBytes(std::move(bytes));
  } else if (pending) {
    graphic->LoadPendingFromStream(source.Stream);
  } else {
    graphic->LoadFromStream(source.Stream);
  }
  TImageMetadata& metadata = graphic->EmbeddedMetadata;
  if (!metadata.Empty()) {
    // Upright before the fit, so that the size, the name tags and the crop or pad
    // all apply to the picture as it is seen.
    const int orientation = SourceOrientation(metadata);
    const bool turned = Options.AutoOrient && orientation != 1;
    if (Options.AutoOrient) FFrameOrientation = orientation;
    if (turned) graphic->SetImage(OrientImage(graphic->TakeImage(), orientation));
    // What the output says of its pixels: upright once turned, else as the source said,
    // so that a viewer still shows the stored pixels the right way up.
    metadata.Orientation = turned ? 1 : orientation;
  }
  TakeNotes(metadata, MetadataNotes);
  Image = std::move(graphic);
}

TRect TImageTool::DraftSourceRect(TRect rect, TPoint full, TPoint scaled) {
  const auto map = [](int32_t edge, int32_t from, int32_t to) {
    return static_cast<int32_t>(RoundHalfEven(static_cast<long double>(edge) * to / from));
  };
  return TRect{map(rect.Left, full.X, scaled.X), map(rect.Top, full.Y, scaled.Y), map(rect.Right, full.X, scaled.X),
               map(rect.Bottom, full.Y, scaled.Y)};
}

int TImageTool::DraftDenominator(const TDecodePlan& plan) const {
  if (!Options.DraftDecode || !plan.DraftScales) return 1;
  const TPoint upright = PlannedSize(plan);
  const TPoint target{Options.PercentageSize ? PercentOfSize(upright.X, Options.TargetWidth) : Options.TargetWidth,
                      Options.PercentageSize ? PercentOfSize(upright.Y, Options.TargetHeight) : Options.TargetHeight};
  TPoint resultSize;
  TRect sourceRect, destRect;
  try {
    CalculateFit(Options.ResizeFit, upright, target, Options.NoUpscale, resultSize, sourceRect, destRect);
  } catch (const std::exception&) {
    return 1;  // the resize fails the file with the fit's error
  }
  const int64_t usedWidth = sourceRect.Width(), usedHeight = sourceRect.Height();
  const int64_t drawnWidth = destRect.Width(), drawnHeight = destRect.Height();
  if (drawnWidth <= 0 || drawnHeight <= 0) return 1;
  for (const int denominator : {8, 4, 2})
    if (usedWidth >= 2 * denominator * drawnWidth && usedHeight >= 2 * denominator * drawnHeight) return denominator;
  return 1;
}

void TImageTool::LoadHeaderFromFile(const std::string& fileName) {
  Image.reset();
  FPlannedSize = TPoint{};
  FDraftFullSize = TPoint{};
  SourceFileName = fileName;
  SourceFormat = 0;
  LoadHeaderFromFile(fileName, ReadImageFileHeader(fileName));
}

void TImageTool::LoadHeaderFromFile(const std::string& fileName, const TImageFileHeader& file) {
  Image.reset();
  FRowsStreamed = false;
  FDraftFullSize = TPoint{};
  SourceFileName = fileName;
  SourceFormat = file.FormatTag;
  FPlannedSize = PlannedSize(file.Plan);
  PlanFrames(file.Plan);
}

TPoint TImageTool::PlannedSize(const TDecodePlan& plan) const {
  const bool turned = Options.AutoOrient && plan.Turned();
  return turned ? TPoint{plan.Height, plan.Width} : TPoint{plan.Width, plan.Height};
}

void TImageTool::CheckPlannedSize(const TDecodePlan& plan) const {
  // A draft decode opens at the size of its own plan.
  const TPoint planned = PlannedSize(FDraftFullSize.X > 0 ? DraftDecodePlan(plan, DraftDenominator(plan)) : plan);
  const TPoint opened{LoadedImage(Image).Width(), LoadedImage(Image).Height()};
  // A file with no picture that decodes (a GIF without a frame) opens empty, as it would anyway.
  if (opened.X == 0 && opened.Y == 0) return;
  if (opened.X != planned.X || opened.Y != planned.Y)
    throw EImageError(Format("The picture opens as %dx%d pixels, not as the %dx%d its header gives",
                             static_cast<int>(opened.X), static_cast<int>(opened.Y), static_cast<int>(planned.X),
                             static_cast<int>(planned.Y)));
}

TPoint TImageTool::ImageSize() const {
  if (FDraftFullSize.X > 0) return FDraftFullSize;
  return Image ? TPoint{Image->Width(), Image->Height()} : FPlannedSize;
}

int32_t TImageTool::GetTargetWidth() const {
  if (!Options.PercentageSize) return Options.TargetWidth;
  return PercentOfSize(ImageSize().X, Options.TargetWidth);
}

int32_t TImageTool::GetTargetHeight() const {
  if (!Options.PercentageSize) return Options.TargetHeight;
  return PercentOfSize(ImageSize().Y, Options.TargetHeight);
}

void TImageTool::CalculateFit(int32_t fit, TPoint source, TPoint target, bool noUpscale, TPoint& resultSize,
                              TRect& sourceRect, TRect& destRect) {
  vantrel::CalculateFit(fit, source, target, noUpscale, resultSize, sourceRect, destRect);
}

TImageTool::TPlannedFit TImageTool::PlanFit(TPoint source) const {
  // Percentages of the size being fitted, not of what the tool holds now (a picture shared by
  // several outputs, or a plan before any load).
  const TPoint target{Options.PercentageSize ? PercentOfSize(source.X, Options.TargetWidth) : Options.TargetWidth,
                      Options.PercentageSize ? PercentOfSize(source.Y, Options.TargetHeight) : Options.TargetHeight};
  TPlannedFit fit;
  CalculateFit(Options.ResizeFit, source, target, Options.NoUpscale, fit.ResultSize, fit.SourceRect, fit.DestRect);
  CheckOutputSize(fit.ResultSize.X, fit.ResultSize.Y);
  CheckOutputSize(fit.DestRect.Width(), fit.DestRect.Height());
  CheckOutputSize(fit.SourceRect.Width(), fit.SourceRect.Height());
  return fit;
}

TPoint TImageTool::PlanResize() {
  ++Counter;  // as ResizeImage counts
  if (Image) throw Exception("PlanResize needs a header load, not an image");
  FPlannedSize = PlanFit(FPlannedSize).ResultSize;
  return FPlannedSize;
}

TImageTool::TResizePlan TImageTool::ResizePlan() const {
  return PlanResizeOf(LoadedImage(Image), ImageSize());
}

TImageTool::TResizePlan TImageTool::PlanResizeOf(const TGraphic& picture, TPoint fitted) const {
  const TPlannedFit fit = PlanFit(fitted);
  TResizePlan plan{fit.ResultSize, fit.SourceRect, fit.DestRect};
  // A draft decode: the used part of the picture in the decoded picture's pixels.
  const TPoint decoded{picture.Width(), picture.Height()};
  if (!(fitted == decoded)) plan.SourceRect = DraftSourceRect(fit.SourceRect, fitted, decoded);
  plan.Resamples =
      plan.DestRect.Width() != plan.SourceRect.Width() || plan.DestRect.Height() != plan.SourceRect.Height();
  const int64_t used = int64_t{plan.SourceRect.Width()} * plan.SourceRect.Height();
  const int64_t drawn = int64_t{plan.DestRect.Width()} * plan.DestRect.Height();
  plan.StreamsRows = StreamRows && picture.HasPendingRows() && plan.Resamples && drawn > 0 && drawn < used;
  return plan;
}

void TImageTool::ResizeImage() {
  ++Counter;  // first, so that a file failing later still uses up its number
  TGraphic& image = LoadedImage(Image);
  // Pixels still to be decoded fail as they would have failed loading, before the count.
  const auto decodeUncounted = [&] {
    --Counter;
    image.DecodePending();
    ++Counter;
  };
  const TFPColor background = MakeBackgroundColor(Options.BackgroundColor);
  TResizePlan plan;
  try {
    plan = ResizePlan();
  } catch (...) {
    if (image.HasPendingRows()) decodeUncounted();
    throw;
  }
  if (FFrames) {
    ResizeFirstFrame(image, plan, background);
    return;
  }
  if (plan.StreamsRows) {
    ResizeRows(image, plan, background);
    return;
  }
  if (image.HasPendingRows()) decodeUncounted();
  ResizeWhole(image, plan, background);
  FDraftFullSize = TPoint{};  // the image is the output now
}

void TImageTool::ResizeWhole(TGraphic& image, const TResizePlan& plan, const TFPColor& background) const {
  const TRect& sourceRect = plan.SourceRect;
  const TRect& destRect = plan.DestRect;
  PlaceImage(image, sourceRect.Width(), sourceRect.Height(), 0, 0, sourceRect, background);
  ResampleImage(image, destRect.Width(), destRect.Height(), Options);
  PlaceImage(image, plan.ResultSize.X, plan.ResultSize.Y, destRect.Left, destRect.Top,
             TRect{0, 0, image.Width(), image.Height()}, background);
}

void TImageTool::ResizeFrom(const TImageTool& source) {
  const TGraphic& picture = LoadedImage(source.Image);
  if (picture.HasPendingRows()) throw Exception("ResizeFrom needs a whole decoded image");
  Image.reset();
  FRowsStreamed = false;
  FPlannedSize = TPoint{};
  SourceFileName = source.SourceFileName;
  SourceFormat = source.SourceFormat;
  MetadataNotes = source.MetadataNotes;
  // The shared picture is a still: nothing of the frames of a file this tool had before.
  SourceFrames = source.SourceFrames;
  FAnimationKept = false;
  FFrames.reset();
  FAnimationBytes = {};
  ++Counter;
  const TFPColor background = MakeBackgroundColor(Options.BackgroundColor);
  // The steps of ResizeImage, each making new pixels from those before it and the first from
  // the shared picture; none: the shared picture unchanged, loaded bytes and all.
  std::optional<TRasterImage> pixels;
  TPlannedFit fit;
  const std::unique_ptr<TStreamedPart> streamed = std::move(FStreamedPart);
  if (streamed) {
    // Cropped and resampled as the rows were decoded (ResizeRowsFrom): padded here.
    if (streamed->Error) std::rethrow_exception(streamed->Error);
    fit = TPlannedFit{streamed->Plan.ResultSize, streamed->Plan.SourceRect, streamed->Plan.DestRect};
    pixels = std::move(streamed->Pixels);
  } else {
    // A streamed decode keeps no picture: every output it serves holds its part.
    if (source.FRowsStreamed) throw Exception("ResizeFrom needs the whole picture, or the part ResizeRowsFrom made");
    fit = PlanFit(TPoint{picture.Width(), picture.Height()});
  }
  const auto place = [&](int width, int height, int x, int y, TRect area) {
    const TRasterImage& current = pixels ? *pixels : picture.Image();
    if (area == TRect{0, 0, current.Width(), current.Height()} && x == 0 && y == 0 && width == current.Width() &&
        height == current.Height()) {
      if (background.Alpha == 0) return;
      // As PlaceImage: flattened (a picture without alpha is left as it is, but re-encoded).
      TRasterImage flat = pixels ? std::move(*pixels) : current.Clone();
      if (flat.HasAlpha())
        for (int row = 0; row < flat.Height(); ++row) FlattenRowOntoBackground(flat.Row(row), flat.Width(), background);
      pixels = std::move(flat);
      return;
    }
    TRasterImage placed = PlacedPixels(current, width, height, x, y, area, background);
    pixels = std::move(placed);
  };
  if (!streamed) {
    place(fit.SourceRect.Width(), fit.SourceRect.Height(), 0, 0, fit.SourceRect);
    const TRasterImage& current = pixels ? *pixels : picture.Image();
    if (current.Width() != fit.DestRect.Width() || current.Height() != fit.DestRect.Height()) {
      TRasterImage resampled = ResampledImageWith(current, fit.DestRect.Width(), fit.DestRect.Height(), Options);
      pixels = std::move(resampled);
    }
  }
  const TRasterImage& resampled = pixels ? *pixels : picture.Image();
  place(fit.ResultSize.X, fit.ResultSize.Y, fit.DestRect.Left, fit.DestRect.Top,
        TRect{0, 0, resampled.Width(), resampled.Height()});
  Image = pixels ? picture.CopyWithPixels(std::move(*pixels)) : picture.Copy();
}

TImageTool::TResizePlan TImageTool::PlanFrom(const TImageTool& source) const {
  const TGraphic& picture = LoadedImage(source.Image);
  return PlanResizeOf(picture, TPoint{picture.Width(), picture.Height()});
}

bool TImageTool::StreamsFrom(const TImageTool& source) const {
  try {
    return PlanFrom(source).StreamsRows;
  } catch (const std::exception&) {
    return false;  // the fit fails: ResizeFrom fails it, from the whole picture
  }
}

void TImageTool::ResizeRowsFrom(TImageTool& source, const std::vector<TImageTool*>& tools) {
  TGraphic& picture = LoadedImage(source.Image);
  if (!picture.HasPendingRows()) throw Exception("ResizeRowsFrom needs an opened image with its rows pending");
  const int width = picture.Width(), height = picture.Height();
  struct TOutput {
    TImageTool* Tool;
    std::unique_ptr<TStreamedPart> Part;
    std::unique_ptr<TFPBaseInterpolation> Kernel;
    std::unique_ptr<TCroppedResample> Resample;
  };
  // The plans first, while the picture still tells its size.
  std::vector<TResizePlan> plans;
  for (const TImageTool* tool : tools) {
    plans.push_back(tool->PlanFrom(source));
    if (!plans.back().StreamsRows) throw Exception("ResizeRowsFrom given an output that does not stream");
  }
  // What the tools held of an earlier decode goes first: a failing decode leaves them nothing.
  for (TImageTool* tool : tools) tool->FStreamedPart.reset();
  std::vector<TOutput> outputs;
  outputs.reserve(tools.size());
  const std::unique_ptr<TRowSource> decoder = picture.TakePendingRows();
  for (size_t i = 0; i < tools.size(); ++i) {
    TImageTool* tool = tools[i];
    TOutput& output = outputs.emplace_back(TOutput{tool, std::make_unique<TStreamedPart>(), nullptr, nullptr});
    try {
      TStreamedPart& part = *output.Part;
      part.Plan = plans[i];
      const TImageOptions& options = tool->Options;
      part.Pixels = TRasterImage(part.Plan.DestRect.Width(), part.Plan.DestRect.Height(), decoder->Layout());
      output.Kernel = CreateResizeKernel(options.ResampleFilter, options.AlphaWeighted, options.LinearLight);
      output.Resample = std::make_unique<TCroppedResample>(width, height, decoder->Layout(), part.Plan.SourceRect,
                                                           MakeBackgroundColor(options.BackgroundColor),
                                                           *output.Kernel, part.Pixels);
    } catch (...) {
      // This output's own step: it alone fails, when its turn comes.
      output.Part->Pixels = TRasterImage();
      output.Part->Error = std::current_exception();
      output.Resample.reset();
    }
  }
  const auto pending = [&] {
    return std::any_of(outputs.begin(), outputs.end(),
                       [](const TOutput& output) { return output.Resample && !output.Resample->Done(); });
  };
  try {
    int taken = 0;
    for (; taken < height && pending(); ++taken) {
      const uint8_t* row = decoder->NextRow();
      for (TOutput& output : outputs)
        if (output.Resample) output.Resample->Push(taken, row);
    }
    for (TOutput& output : outputs)
      if (output.Resample) output.Resample->Finish();
    // The rows no output reads, and what follows them: damage there fails the file too.
    decoder->FinishAfter(taken);
  } catch (...) {
    picture.SetImage(TRasterImage());
    source.FRowsStreamed = true;
    throw;
  }
  picture.SetImage(TRasterImage());  // the decoder read the loaded bytes, which go now
  source.FRowsStreamed = true;
  for (TOutput& output : outputs) {
    output.Resample.reset();
    output.Tool->FStreamedPart = std::move(output.Part);
  }
}

void TImageTool::ResizeRows(TGraphic& image, const TResizePlan& plan, const TFPColor& background) {
  TRasterImage resampled;
  {
    const std::unique_ptr<TRowSource> decoder = image.TakePendingRows();
    TCroppedRows cropped(*decoder, plan.SourceRect, background);
    try {
      resampled = TRasterImage(plan.DestRect.Width(), plan.DestRect.Height(), cropped.Layout());
      TFPImageCanvas canvas(resampled);
      const std::unique_ptr<TFPBaseInterpolation> kernel =
          CreateResizeKernel(Options.ResampleFilter, Options.AlphaWeighted, Options.LinearLight);
      canvas.SetInterpolation(kernel.get());
      canvas.StretchRows(0, 0, resampled.Width(), resampled.Height(), cropped);
    } catch (...) {
      if (cropped.SourceFailed()) --Counter;  // a decoding error: the file did not load
      image.SetImage(TRasterImage());
      throw;
    }
  }  // the decoder read the graphic's loaded bytes, which the new pixels drop
  image.SetImage(std::move(resampled));
  FDraftFullSize = TPoint{};  // the image is the output now
  PlaceImage(image, plan.ResultSize.X, plan.ResultSize.Y, plan.DestRect.Left, plan.DestRect.Top,
             TRect{0, 0, image.Width(), image.Height()}, background);
}

TFPColor TImageTool::MakeBackgroundColor(TColor color) {
  if (color == clNone) return colTransparent;
  const auto value = static_cast<uint32_t>(color);
  return TFPColor{ByteToChannel(value & 0xFF), ByteToChannel((value >> 8) & 0xFF), ByteToChannel((value >> 16) & 0xFF),
                  65535};
}

uint16_t TImageTool::BlendChannel(uint16_t background, uint16_t source, uint16_t alpha) {
  const long double b = background;
  const long double s = source;
  const long double a = alpha;
  const int64_t value = RoundHalfEven(b * (65535 - a) / 65535 + s * a / 65535);
  return static_cast<uint16_t>(std::clamp<int64_t>(value, 0, 65535));
}

void TImageTool::PlaceImage(TGraphic& image, int width, int height, int x, int y, TRect area,
                            const TFPColor& background) {
  const TRasterImage& source = image.Image();
  if (area == TRect{0, 0, source.Width(), source.Height()} && x == 0 && y == 0 && width == source.Width() &&
      height == source.Height()) {
    if (background.Alpha == 0) return;
    // The whole image onto an opaque background of its own size: the result is the
    // image flattened onto the background, which needs no second full-size image.
    TRasterImage pixels = image.TakeImage();
    if (pixels.HasAlpha())
      for (int row = 0; row < pixels.Height(); ++row)
        FlattenRowOntoBackground(pixels.Row(row), pixels.Width(), background);
    image.SetImage(std::move(pixels));
    return;
  }
  image.SetImage(PlacedPixels(source, width, height, x, y, area, background));
}

TRasterImage TImageTool::PlacedPixels(const TRasterImage& source, int width, int height, int x, int y, TRect area,
                                      const TFPColor& background) {
  TRasterImage result(width, height, source.Layout());
  result.Fill(background);

  // The area clipped to the source, then its landing place clipped to the result.
  int64_t left = std::max<int64_t>(area.Left, 0);
  int64_t top = std::max<int64_t>(area.Top, 0);
  int64_t right = std::min<int64_t>(area.Right, source.Width());
  int64_t bottom = std::min<int64_t>(area.Bottom, source.Height());
  const int64_t shiftX = int64_t{x} - area.Left;  // result column = source column + shiftX
  const int64_t shiftY = int64_t{y} - area.Top;
  left = std::max(left, -shiftX);
  top = std::max(top, -shiftY);
  right = std::min(right, width - shiftX);
  bottom = std::min(bottom, height - shiftY);

  if (left < right && top < bottom) {
    const int channels = source.Channels();
    const int count = static_cast<int>(right - left);
    const bool blend = background.Alpha != 0 && source.HasAlpha();
    for (int64_t row = top; row < bottom; ++row) {
      const uint8_t* from = source.Row(static_cast<int>(row)) + left * channels;
      uint8_t* to = result.Row(static_cast<int>(row + shiftY)) + (left + shiftX) * channels;
      if (blend)
        BlendRowOverBackground(from, to, count, channels, background);
      else
        std::memcpy(to, from, static_cast<size_t>(count) * channels);  // opaque pixels, or a transparent backdrop
    }
  }
  return result;
}

void TImageTool::ResampleImage(TGraphic& image, int width, int height) {
  TImageOptions described;
  described.AlphaWeighted = false;
  ResampleImage(image, width, height, described);
}

void TImageTool::ResampleImage(TGraphic& image, int width, int height, const TImageOptions& options) {
  const TRasterImage& source = image.Image();
  if (source.Width() == width && source.Height() == height) return;
  image.SetImage(ResampledImageWith(source, width, height, options));
}

TRasterImage TImageTool::ResampledImage(const TRasterImage& source, int width, int height) {
  TImageOptions described;
  described.AlphaWeighted = false;
  return ResampledImageWith(source, width, height, described);
}

TRasterImage TImageTool::ResampledImageWith(const TRasterImage& source, int width, int height,
                                            const TImageOptions& options) {
  TRasterImage result(width, height, source.Layout());
  if (source.Empty()) result.Fill(colTransparent);  // the engine draws nothing from an empty source
  {
    TFPImageCanvas canvas(result);
    const std::unique_ptr<TFPBaseInterpolation> kernel =
        CreateResizeKernel(options.ResampleFilter, options.AlphaWeighted, options.LinearLight);
    canvas.SetInterpolation(kernel.get());
    canvas.StretchImage(0, 0, width, height, source);
  }
  return result;
}

TEncodeOptions TImageTool::EncodeOptions() const {
  TEncodeOptions encoding;
  encoding.Quality = EncoderQuality(Options);
  encoding.JpegProgressive = Options.JpegProgressive;
  encoding.JpegSubsampling = Options.JpegSubsampling;
  encoding.PngCompression = Options.PngCompression;
  encoding.TiffCompression = Options.TiffCompression;
  encoding.Lossless = Options.WebPLossless;
  return encoding;
}

void TImageTool::SaveToStream(TStream& stream) {
  TGraphic& image = LoadedImage(Image);
  const int32_t outputFormat = GetOutputFormat();
  LastSave = TSaveOutcome{};
  TEncodeOptions encoding = EncodeOptions();
  const bool lossy = EncodesWithLoss(outputFormat, encoding);
  const int64_t maxBytes = Options.MaxFileSize;
  // Loaded bytes above the maximum cannot be written back: the pixels are encoded instead.
  if (maxBytes > 0 && outputFormat == SourceFormat && image.HasLoadedBytes() &&
      static_cast<int64_t>(image.LoadedBytes().size()) > maxBytes)
    image.SetImage(image.TakeImage());
  // What the output carries beside its pixels (written only when they are encoded).
  TImageMetadata& metadata = image.EmbeddedMetadata;
  // Unchanged pixels would write the file back as it came, with what it says beside
  // them: its metadata blocks are replaced in the file's own bytes where the format
  // allows (the coded picture copied), else the pixels are encoded.
  const auto unchanged = [&] { return outputFormat == SourceFormat && image.HasLoadedBytes(); };
  if (!Options.KeepMetadata) {
    const bool described = metadata.HasDescriptive();
    metadata.DropDescriptive();
    if (unchanged() && !image.RewriteLoadedMetadata(false) && described) image.SetImage(image.TakeImage());
  } else {
    if (!Options.KeepLocation && HasLocation(metadata)) {
      DropLocation(metadata);
      if (unchanged() && !image.RewriteLoadedMetadata(true)) image.SetImage(image.TakeImage());
    }
    if (!unchanged()) EditMetadataForOutput(metadata, image.Width(), image.Height(), metadata.Orientation);
  }
  // An animation written as a still says which picture it is.
  if (SourceFrames > 1 && !FAnimationKept) MetadataNotes.push_back(Format(sFirstOfFrames.c_str(), SourceFrames));
  // The graphic that writes the output: the image itself in its own format, else a new one
  // of the output format that the pixels move into (the tool's image is released right after
  // the save, and is of no use after a failed one).
  TGraphic* target = &image;
  std::unique_ptr<TGraphic> output;
  if (outputFormat != SourceFormat) {
    output = KnownImageFormats().CreateGraphic(outputFormat);
    if (!output) throw EImageError(Format("No class for image format tag (%d)", outputFormat));
    // An unchanged JPEG written as JPEG XL keeps its coded picture: transcoded without loss,
    // so that the JPEG can be rebuilt from it byte for byte.
    std::vector<uint8_t> jpeg;
    if (SourceFormat == ImageFormatJpeg && outputFormat == ImageFormatJxl && image.HasLoadedBytes())
      jpeg.assign(image.LoadedBytes().begin(), image.LoadedBytes().end());
    output->SetImage(image.TakeImage());
    output->EmbeddedMetadata = std::move(metadata);
    if (!jpeg.empty()) static_cast<TJxlImage&>(*output).SetJpegSource(std::move(jpeg));
    target = output.get();
  }
  LastSave.Size = TPoint{target->Width(), target->Height()};
  if (target->HasLoadedBytes()) {
    // Unchanged pixels write the loaded bytes back; the quality then has no effect.
    target->SaveToStream(stream, encoding);
  } else if (FFrames) {
    // Every frame through the animation's writer; the maximum size is not met by an
    // animation (it would take a smaller size or quality for all its frames), only told.
    const int64_t written = SaveFrames(*target, stream, encoding);
    LastSave.Quality = lossy ? *encoding.Quality : 0;
    LastSave.Tries = 1;
    if (maxBytes > 0 && written > maxBytes)
      MetadataNotes.push_back(Format(sAnimationAboveMaxSize.c_str(), static_cast<long long>(written),
                                     static_cast<long long>(maxBytes)));
  } else if (maxBytes > 0) {
    if (auto* jxl = dynamic_cast<TJxlImage*>(target); jxl && jxl->HasJpegSource()) {
      // The transcode first; the pixels are searched only when it does not fit.
      TMemoryStream transcoded;
      target->SaveToStream(transcoded, encoding);
      if (static_cast<int64_t>(transcoded.Size()) <= maxBytes) {
        stream.Write(transcoded.Bytes().data(), transcoded.Bytes().size());
        LastSave.Tries = 1;
        TakeNotes(target->EmbeddedMetadata, MetadataNotes);
        return;
      }
      jxl->DropJpegSource();
      target->EmbeddedMetadata.Notes.clear();
    }
    TLimitedEncoding limited = EncodeWithinSize(*target, encoding, maxBytes, lossy,
                                               [this](const TRasterImage& source, int width, int height) {
                                                 return ResampledImageWith(source, width, height, Options);
                                               });
    stream.Write(limited.Bytes.data(), limited.Bytes.size());
    LastSave = TSaveOutcome{limited.Quality, limited.Tries, limited.Size};
    if (limited.Scaled)
      MetadataNotes.push_back(Format(sMadeSmallerToFit.c_str(), limited.Size.X, limited.Size.Y,
                                     static_cast<long long>(maxBytes)));
  } else {
    target->SaveToStream(stream, encoding);
    LastSave.Quality = lossy ? *encoding.Quality : 0;
    LastSave.Tries = 1;
  }
  TakeNotes(target->EmbeddedMetadata, MetadataNotes);
}

bool TImageTool::SaveToFile(const std::string& fileName,
                            const std::function<void(const std::string& temporaryFileName)>& beforeCommit,
                            const std::function<bool()>& replaceExisting) {
  TAtomicFileWriter writer(fileName);
  SaveToStream(writer.Stream());
  if (!replaceExisting) {
    writer.Commit(beforeCommit);
    return true;
  }
  if (writer.CommitUnlessExists(beforeCommit)) return true;
  if (!replaceExisting()) return false;
  writer.Commit();
  return true;
}

}  // namespace vantrel
