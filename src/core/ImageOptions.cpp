/*
 * Builds the default name pattern, mends out-of-range option values in place field by field, and
 * settles which of the two quality fields the encoders get.
 */
#include "core/ImageOptions.h"

#include "core/ImageNameTags.h"

namespace vantrel {

std::string DefaultTargetPattern(const std::string& folderWord) {
  const std::string tag = ImageNameTagPlaceholders[ntFileName];
  // An empty word drops the slash too: "/%FILE%" would start with the delimiter, and
  // GetTargetFileName would not put the source's folder in front.
  return folderWord.empty() ? tag : folderWord + "/" + tag;
}

void BringIntoRange(TImageOptions& options) {
  // With PercentageSize the same bounds hold for percent: 0 becomes 1, 20000 becomes 10000.
  options.TargetWidth = TImageOptions::TargetSizeRange.Clamp(options.TargetWidth);
  options.TargetHeight = TImageOptions::TargetSizeRange.Clamp(options.TargetHeight);
  if (!TImageOptions::ResizeFitRange.Contains(options.ResizeFit))
    options.ResizeFit = static_cast<TImageFit>(TImageOptions::ResizeFitRange.Min);
  // Looked up in the catalogue instead of OutputFormatRange, so a tag within the range but without
  // an entry is reset too.
  if (options.OutputFormat != ImageFormatNone && !KnownImageFormats().Items(options.OutputFormat))
    options.OutputFormat = ImageFormatNone;
  if (!TImageOptions::JpegQualityRange.Contains(options.JpegQuality))
    options.JpegQuality = static_cast<uint8_t>(TImageOptions::JpegQualityRange.Max);
  // An encoder choice the program does not know is read as the default form.
  if (!TImageOptions::JpegProgressiveRange.Contains(static_cast<int>(options.JpegProgressive)))
    options.JpegProgressive = TJpegProgressive::Source;
  if (!TImageOptions::JpegSubsamplingRange.Contains(static_cast<int>(options.JpegSubsampling)))
    options.JpegSubsampling = TJpegSubsampling::Yuv420;
  if (!TImageOptions::PngCompressionRange.Contains(static_cast<int>(options.PngCompression)))
    options.PngCompression = TPngCompression::Fast;
  if (!TImageOptions::TiffCompressionRange.Contains(static_cast<int>(options.TiffCompression)))
    options.TiffCompression = TTiffCompression::None;
  // The upper bound is the largest int32_t, so only a negative size fails here and becomes "no
  // maximum".
  if (!TImageOptions::MaxFileSizeRange.Contains(options.MaxFileSize)) options.MaxFileSize = 0;
  if (!TImageOptions::ResampleFilterRange.Contains(options.ResampleFilter)) options.ResampleFilter = rfAreaAverage;
  // A fine quality outside the range is none: the level holds.
  if (!TImageOptions::JpegQualityPercentRange.Contains(options.JpegQualityPercent)) options.JpegQualityPercent = 0;
}

int32_t EncoderQuality(const TImageOptions& options) {
  // Options that skipped BringIntoRange are covered as well: 85 wins over the level, while 0 or
  // 150 falls through to it.
  if (options.JpegQualityPercent >= 1 && options.JpegQualityPercent <= 100) return options.JpegQualityPercent;
  return JpegQualityToPercent(options.JpegQuality);
}

}  // namespace vantrel
