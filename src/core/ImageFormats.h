#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codecs/Graphic.h"
#include "platform/ResourceString.h"
#include "platform/Stream.h"

namespace vantrel {

// Format tags; persisted under OutputFormat, so the numbers must not change.
// Tag 0 is no format, or "the source's own format" as an output choice.
inline constexpr int32_t ImageFormatNone = 0;
inline constexpr int32_t ImageFormatBmp = 1;
inline constexpr int32_t ImageFormatGif = 2;
inline constexpr int32_t ImageFormatPng = 3;
inline constexpr int32_t ImageFormatJpeg = 4;
inline constexpr int32_t ImageFormatTiff = 5;
inline constexpr int32_t ImageFormatWebP = 6;
inline constexpr int32_t ImageFormatAvif = 7;
inline constexpr int32_t ImageFormatHeif = 8;
inline constexpr int32_t ImageFormatJxl = 9;
inline constexpr int32_t ImageFormatLast = ImageFormatJxl;

// One row of the built-in format table.
struct TImageFormatRec {
  TGraphicClass GraphicClass;      // nullptr for tag 0
  const char* Extensions;          // upper case, no dots, separated by ";"
  const TResourceString* Warning;  // shown when the format is chosen for output, or nullptr
};

// The rows, indexed by tag 0..ImageFormatLast.
const std::array<TImageFormatRec, ImageFormatLast + 1>& ImageFormatTable();

// One format of the catalogue; immutable after creation.
class TImageFormat {
 public:
  TImageFormat(int32_t formatTag, const TImageFormatRec& rec);

  const int32_t FormatTag;
  const TGraphicClass GraphicClass;
  // The first extension ("BMP", "JPG" ...); "" when the list is empty.
  const std::string DefaultExtension;
  // The row's text split at each ";", empty pieces kept.
  const std::vector<std::string> Extensions;

  // "*.jpg;*.jpeg": every extension as a mask, lower case.
  std::string GetFilterMask() const;
  // Exact match of an upper-case extension without its dot.
  bool HasExtension(const std::string& extension) const;
};

// The catalogue of the formats read and written. Created once (see KnownImageFormats),
// read-only afterwards, so any thread may read it without locks.
class TKnownImageFormats {
 public:
  TKnownImageFormats();
  TKnownImageFormats(const TKnownImageFormats&) = delete;
  TKnownImageFormats& operator=(const TKnownImageFormats&) = delete;

  // The format of a tag; nullptr for 0 and for any tag outside 0..ImageFormatLast.
  const TImageFormat* Items(int32_t tag) const;

  // Tag of an extension given with or without its leading dot, letter case ignored
  // (ASCII); 0 when no format has it, and for "".
  int32_t FindByExtension(const std::string& extension) const;
  bool IsKnownExtension(const std::string& extension) const { return FindByExtension(extension) != 0; }
  // First tag whose graphic class recognises the stream's start; 0 for none. The stream
  // position is left where it was.
  int32_t FindByContent(TStream& stream) const;
  // By the file name's extension; by content only when the extension is unknown.
  int32_t FindFormat(const std::string& fileName, TStream& stream) const;
  // A new graphic of the tag's class; nullptr for a tag without one.
  std::unique_ptr<TGraphic> CreateGraphic(int32_t tag) const;
  // ".jpg", ".tif" ...; "" for a tag without a format.
  std::string GetDefaultExtension(int32_t tag) const;
  // The masks of all formats joined by ";": *.bmp;*.gif;*.png;*.jpg;*.jpeg;*.tif;*.tiff;*.webp ...
  std::string GetFilterMask() const;

 private:
  std::array<std::unique_ptr<TImageFormat>, ImageFormatLast + 1> FItems;
};

// The one catalogue, created on first use (a function-local static, so even a first use
// from a worker thread is safe) and read-only afterwards.
const TKnownImageFormats& KnownImageFormats();

// True and the current (possibly translated) warning text when the tag's row has one;
// false and "" otherwise (also for tags outside 0..ImageFormatLast).
bool GetImageFormatWarning(int32_t tag, std::string& warning);

// Quality level 0..10 of the options to the JPEG encoder's 1..100: 99 * (level / 10) + 1,
// truncated, clamped to 1..100.
int32_t JpegQualityToPercent(uint8_t level);

// Whether the tag's encoder, with these options, trades pixels for bytes at a quality
// level: JPEG, AVIF, HEIF, and WebP and JPEG XL unless lossless.
bool EncodesWithLoss(int32_t tag, const TEncodeOptions& options);

}  // namespace vantrel
