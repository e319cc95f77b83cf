// What a file costs in memory while TImageTool resizes and saves it, told from its decode plan.
#include <sys/stat.h>

#include <algorithm>
#include <exception>

#include "core/ImageFileHeader.h"
#include "core/ImageTool.h"
#include "core/ResampleFilter.h"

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

// The tap tables of a resample from the used part to the drawn one: per drawn pixel of each axis
// the source pixels it reads, a weight each and its first index; the horizontal weights also
// laid out for the vector passes, a double per channel, and as many again for rows made linear
// or weighted by alpha. The filter's reach decides the taps.
int64_t ResampleTableBytes(const TImageOptions& options, const TRect& used, const TRect& drawn, int64_t channels) {
  const int32_t filter = options.ResampleFilter;
  const bool prepared = options.LinearLight || (options.AlphaWeighted && channels == 4);
  const auto taps = [&](int64_t from, int64_t to) -> int64_t {
    const int64_t factor = std::max<int64_t>(1, (from + std::max<int64_t>(to, 1) - 1) / std::max<int64_t>(to, 1));
    switch (filter) {
      case rfNearest:
        return 1;
      case rfAreaAverage:
        return factor + 1;
      case rfLinear:
        return 2 * factor + 2;
      case rfMitchell:
      case rfBSpline:
        return 4 * factor + 2;
      default:
        return 6 * factor + 2;  // Lanczos 3, and the widest for any other
    }
  };
  const int64_t width = std::max(drawn.Width(), 0), height = std::max(drawn.Height(), 0);
  const int64_t horizontal = width * (taps(used.Width(), width) * (4 + (prepared ? 2 : 1) * channels * 8) + 4);
  const int64_t vertical = height * (taps(used.Height(), height) * 4 + 4);
  return horizontal + vertical;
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
  return EstimateMemory(file.Plan, fileBytes, file.FormatTag);
}

int64_t TImageTool::EstimateMemory(const TDecodePlan& filePlan, int64_t fileBytes, int32_t formatTag) const {
  // An animation kept frame by frame is held as its frames are (one at a time).
  if (const int64_t animation = AnimationMemory(filePlan, fileBytes, formatTag); animation > 0) return animation;
  // A draft decode holds the smaller picture; the fit is that of the whole one.
  const TDecodePlan plan = DraftDecodePlan(filePlan, DraftDenominator(filePlan));
  const int64_t channels = ChannelCount(plan.Layout);
  const int64_t width = plan.Width, height = plan.Height;
  const int64_t picture = static_cast<int64_t>(plan.DecodedBytes());
  const int orientation = Options.AutoOrient ? plan.Orientation : 1;
  const bool turned = orientation >= 5 && orientation <= 8;
  // The decode's own peak, the file's bytes beside it; a picture turned upright is copied
  // once, beside the decoded one, once the file's bytes are let go.
  const int64_t decoding = std::max(fileBytes + plan.DecodeBytes, orientation != 1 ? picture * 2 : 0);

  TPlannedFit fit;
  try {
    fit = PlanFit(turned ? TPoint{filePlan.Height, filePlan.Width} : TPoint{filePlan.Width, filePlan.Height});
  } catch (const std::exception&) {
    return decoding;  // decoded, then failed by the fit
  }
  if (plan.Width != filePlan.Width || plan.Height != filePlan.Height)
    fit.SourceRect = DraftSourceRect(fit.SourceRect, PlannedSize(filePlan), PlannedSize(plan));
  const int64_t used = Area(fit.SourceRect) * channels;
  const int64_t drawn = Area(fit.DestRect) * channels;
  const int64_t result = int64_t{fit.ResultSize.X} * fit.ResultSize.Y * channels;
  const bool cropped = !(fit.SourceRect == TRect{0, 0, static_cast<int32_t>(turned ? height : width),
                                                 static_cast<int32_t>(turned ? width : height)});
  const bool padded = !(fit.DestRect == TRect{0, 0, fit.ResultSize.X, fit.ResultSize.Y});
  // The encoder's own copy: at most a row format of its own per pixel (GIF indices and
  // colour tables, a TIFF's four samples, WebP's YUV).
  // With a maximum file size the search also holds two encodes in memory (the best that
  // fits and the one tried, each at most about the picture's bytes) and, when it must make
  // the picture smaller, a smaller copy beside the one it is made from.
  const int64_t encoding = Options.MaxFileSize > 0 ? result * 4 : result;

  // As ResizePlan decides, from what the plan says of the file's rows: a picture turned
  // upright is decoded whole first.
  const bool resamples =
      fit.DestRect.Width() != fit.SourceRect.Width() || fit.DestRect.Height() != fit.SourceRect.Height();
  if (StreamRows && plan.StreamsRows && orientation == 1 && resamples && drawn > 0 && drawn < used) {
    // The decoder's buffers, the crop's row, the window of the resample (16-bit values of up
    // to ceil(F) source rows of the drawn width), the resampled part and the padded result.
    const int64_t sourceRows = std::max(fit.SourceRect.Height(), 1), drawnRows = std::max(fit.DestRect.Height(), 1);
    const int64_t taps = std::max<int64_t>(2, (sourceRows + drawnRows - 1) / drawnRows);
    const int64_t rows = int64_t{std::max(fit.SourceRect.Width(), 0)} * channels * 8 + (64 << 10);
    const int64_t window = int64_t{std::max(fit.DestRect.Width(), 0)} * channels * 2 * std::min(taps * 6, height);
    return fileBytes + plan.StreamBytes + rows + window + drawn + (padded ? result : 0) + encoding;
  }
  // Whole: the decode, then its picture's cropped copy, the resampled part and the padded
  // result, each made from the one before while that one still lives.
  const int64_t afterCrop = cropped ? used : picture;
  const int64_t peak = std::max(
      {decoding, fileBytes + std::max({cropped ? picture + used : 0, afterCrop + drawn, padded ? drawn + result : 0})});
  return peak + encoding;
}

int64_t TImageTool::EstimateSharedMemory(const TDecodePlan& plan, int64_t fileBytes,
                                         const std::vector<const TImageTool*>& tools) {
  const int64_t channels = ChannelCount(plan.Layout);
  const int64_t picture = static_cast<int64_t>(plan.DecodedBytes());
  const int orientation = !tools.empty() && tools.front()->Options.AutoOrient ? plan.Orientation : 1;
  const bool turned = orientation >= 5 && orientation <= 8;
  // The decode's own peak; a picture turned upright is copied once, beside the decoded one.
  const int64_t decoding = std::max(plan.DecodeBytes, orientation != 1 ? picture * 2 : picture);

  // Streamed, as the worker decides (every output a shrink of rows that come one at a time,
  // TImageTool::StreamsFrom): the decoder's buffers once, each output's crop row, window and
  // resampled part while the rows come, then each part padded and encoded in turn while the
  // parts of the outputs after it wait.
  if (!tools.empty() && plan.StreamsRows && orientation == 1) {
    int64_t working = 0, largestResult = 0;
    bool streams = true;
    for (const TImageTool* tool : tools) {
      TPlannedFit fit;
      try {
        fit = tool->PlanFit(TPoint{plan.Width, plan.Height});
      } catch (const std::exception&) {
        streams = false;  // fails before it allocates, but from the whole picture
        break;
      }
      const int64_t used = Area(fit.SourceRect), drawn = Area(fit.DestRect);
      const bool resamples =
          fit.DestRect.Width() != fit.SourceRect.Width() || fit.DestRect.Height() != fit.SourceRect.Height();
      if (!tool->StreamRows || !resamples || drawn == 0 || drawn >= used) {
        streams = false;
        break;
      }
      const int64_t sourceRows = std::max(fit.SourceRect.Height(), 1), drawnRows = std::max(fit.DestRect.Height(), 1);
      const int64_t taps = std::max<int64_t>(2, (sourceRows + drawnRows - 1) / drawnRows);
      const int64_t window =
          int64_t{std::max(fit.DestRect.Width(), 0)} * channels * 2 * std::min<int64_t>(taps * 6, plan.Height);
      const int64_t cropRow = int64_t{std::max(fit.SourceRect.Width(), 0)} * channels * 2;
      // Every output's tables live while the rows come, not one after the other.
      working += cropRow + window + drawn * channels +
                 ResampleTableBytes(tool->Options, fit.SourceRect, fit.DestRect, channels);
      const int64_t result = int64_t{fit.ResultSize.X} * fit.ResultSize.Y * channels;
      const bool padded = !(fit.DestRect == TRect{0, 0, fit.ResultSize.X, fit.ResultSize.Y});
      const int64_t encoding = tool->Options.MaxFileSize > 0 ? result * 4 : result;
      largestResult = std::max(largestResult, (padded ? result : 0) + encoding);
    }
    if (streams) {
      const int64_t decoderRows = int64_t{plan.Width} * channels * 8 + (64 << 10);
      return fileBytes + plan.StreamBytes + decoderRows + working + largestResult;
    }
  }

  int64_t largest = 0;
  for (const TImageTool* tool : tools) {
    TPlannedFit fit;
    try {
      fit = tool->PlanFit(turned ? TPoint{plan.Height, plan.Width} : TPoint{plan.Width, plan.Height});
    } catch (const std::exception&) {
      continue;  // fails before it allocates
    }
    // Every step's pixels at once beside the picture, the encoder's copy of the result
    // included: a bound, since each step frees the one before it.
    const int64_t result = int64_t{fit.ResultSize.X} * fit.ResultSize.Y * channels;
    largest = std::max(largest, Area(fit.SourceRect) * channels + Area(fit.DestRect) * channels + 2 * result);
  }
  return fileBytes + std::max(decoding, picture + largest);
}

}  // namespace vantrel
