#pragma once

#include <cstdint>
#include <string>

#include "core/ImageFit.h"
#include "core/ImageFormats.h"
#include "core/ResampleFilter.h"
#include "platform/Geometry.h"

namespace vantrel {

// The whole numbers an option accepts, both ends included.
struct TOptionRange {
  int32_t Min;
  int32_t Max;

  constexpr bool Contains(int64_t value) const { return value >= Min && value <= Max; }
  constexpr int32_t Clamp(int64_t value) const {
    return static_cast<int32_t>(value < Min ? Min : (value > Max ? Max : value));
  }
};

// The folder word of the default pattern in English; the settings store translates it.
inline constexpr const char* DefaultTargetFolderWord = "Resized";
// The default output pattern for a folder word: word + "/" + "%FILE%", or "%FILE%" alone for an empty word.
std::string DefaultTargetPattern(const std::string& folderWord);

// Everything that shapes a run's outputs: what the image tool and its worker do with each
// file. The window's controls and vantrel-batch's options both fill one of these, and the
// settings store keeps one. Each field's default is the one a new Settings.ini starts
// with; each field's range is declared beside it and is what both front ends accept.
//
// To add an option: a field here (with its default and, for a number, its range), a key
// in the settings table (Settings.cpp), the use in the tool or worker, a control in the
// window and a flag in vantrel-batch.
struct TImageOptions {
  static constexpr TOptionRange TargetSizeRange{1, 10000};
  int32_t TargetWidth = 100;  // pixels, or percent of the source with PercentageSize
  int32_t TargetHeight = 100;
  bool PercentageSize = false;

  static constexpr TOptionRange ResizeFitRange{ImageFitFirst, ImageFitLast};
  TImageFit ResizeFit = ifInside;
  bool NoUpscale = false;

  // ImageFormatNone: each output in its source's format; otherwise a tag of the catalogue.
  static constexpr TOptionRange OutputFormatRange{ImageFormatNone, ImageFormatLast};
  int32_t OutputFormat = ImageFormatNone;

  // Level 0 (worst) .. 10 (best), mapped by JpegQualityToPercent for the encoder.
  static constexpr TOptionRange JpegQualityRange{0, 10};
  uint8_t JpegQuality = 10;
  // The encoder's own quality 1..100 (JPEG, WebP, AVIF, HEIF and the other lossy writers), for
  // the steps between the levels; 0: none, the level above holds. Its own key, so that a
  // stored level keeps its meaning.
  static constexpr TOptionRange JpegQualityPercentRange{0, 100};
  int32_t JpegQualityPercent = 0;

  TColor BackgroundColor = clNone;  // clNone: transparent where the format has alpha
  std::string TargetPattern = DefaultTargetPattern(DefaultTargetFolderWord);

  // Dates of the source given to its output; Linux cannot set a birth time, so
  // KeepCreatedDate is accepted and has no effect.
  bool KeepCreatedDate = false;
  bool KeepModifiedDate = false;

  // The picture is turned upright as it is loaded, by its EXIF (or TIFF) orientation,
  // before the fit; off, the pixels are used as stored.
  bool AutoOrient = true;
  // The output keeps the source's EXIF, XMP, IPTC and resolution where its format can
  // hold them (EXIF edited: orientation 1, the output's size, no thumbnail). The colour
  // profile is kept whatever this says.
  bool KeepMetadata = true;
  // With KeepMetadata: off, the output keeps the rest but not where the picture was taken
  // (the EXIF GPS directory, XMP exif:GPS*, the IPTC and XMP location fields). Without
  // KeepMetadata it changes nothing.
  bool KeepLocation = true;
  // An animated source (GIF, WebP) written as GIF or WebP keeps every frame, each resized
  // by the same fit; off, or in a format of stills, the output is its first frame.
  bool KeepAnimation = true;

  // How each encoder codes the pixels (see codecs/EncodeOptions.h). The defaults are the
  // long-standing forms: progressive JPEG like its source, 4:2:0 chroma, PNG fast, TIFF
  // uncompressed, WebP lossy.
  static constexpr TOptionRange JpegProgressiveRange{0, 2};
  TJpegProgressive JpegProgressive = TJpegProgressive::Source;
  static constexpr TOptionRange JpegSubsamplingRange{0, 1};
  TJpegSubsampling JpegSubsampling = TJpegSubsampling::Yuv420;
  static constexpr TOptionRange PngCompressionRange{0, 1};
  TPngCompression PngCompression = TPngCompression::Fast;
  static constexpr TOptionRange TiffCompressionRange{0, 2};
  TTiffCompression TiffCompression = TTiffCompression::None;
  bool WebPLossless = false;  // JPEG XL follows it

  // The most bytes an output may have; 0: no maximum. A lossy output takes the highest
  // quality (up to the chosen one) that fits, and is made smaller when even the lowest
  // does not; a lossless one is made smaller until it fits.
  static constexpr TOptionRange MaxFileSizeRange{0, 2147483647};
  int32_t MaxFileSize = 0;

  // The filter of every resize (TResampleFilter); the area average is the engine's own.
  static constexpr TOptionRange ResampleFilterRange{ResampleFilterFirst, ResampleFilterLast};
  int32_t ResampleFilter = rfAreaAverage;
  // Colours weighted by transparency while filtering, so that transparent pixels give
  // no dark fringe; opaque pictures are unchanged by it. Off: channels filtered apart.
  bool AlphaWeighted = true;
  // Colours filtered in linear light (the sRGB curve undone, then applied again).
  bool LinearLight = false;
  // A JPEG at least twice the output in both directions is decoded at 1/2, 1/4 or 1/8 of
  // its size (the smallest that stays twice the output), then resampled to the output.
  bool DraftDecode = false;

  bool operator==(const TImageOptions&) const = default;
};

// Brings values read from a file into the ranges, as the window's controls show them: a
// size is clamped, a fit outside the range becomes the first fit, a format the catalogue
// does not have becomes ImageFormatNone, a quality above the range becomes the best.
void BringIntoRange(TImageOptions& options);

// The quality handed to the encoders, 1..100: JpegQualityPercent when set, else the level's.
int32_t EncoderQuality(const TImageOptions& options);

}  // namespace vantrel
