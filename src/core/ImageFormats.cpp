/*
 * Holds the built-in format table and the catalogue built from it, which answers lookups by tag,
 * extension or stream content. Each TImageFormat splits its row's extension text once, when the
 * catalogue is created. Lookups work in upper case, as the table is written, while masks and
 * default extensions are given in lower case. Warnings are read straight from the table.
 */
#include "core/ImageFormats.h"

#include <algorithm>

#include "codecs/AvifImage.h"
#include "codecs/Bitmap.h"
#include "codecs/GifImage.h"
#include "codecs/HeifImage.h"
#include "codecs/JpegImage.h"
#include "codecs/JxlImage.h"
#include "codecs/PortableNetworkGraphic.h"
#include "codecs/TiffImage.h"
#include "codecs/WebPImage.h"
#include "core/FilePaths.h"

namespace vantrel {

namespace {
const TResourceString sFormatWarningGif{
    "uimagetools.sformatwarninggif",
    "Current version of GIF library cannot save GIF images with transparency. Please either select a fixed "
    "background color or use PNG output format."};

// Changes only the letters a to z, whatever the locale, so the bytes of other characters pass
// through as they are.
std::string AsciiUpper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

std::string AsciiLower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Gives at least one piece, even for "", so the constructor of TImageFormat may call front() on
// the result. "JPG;JPEG" gives "JPG" and "JPEG".
std::vector<std::string> SplitExtensions(const std::string& text) {
  std::vector<std::string> pieces;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(';', start);
    pieces.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return pieces;
    start = end + 1;
  }
}
}  // namespace

const std::array<TImageFormatRec, ImageFormatLast + 1>& ImageFormatTable() {
  // The position of a row is its tag, so the rows must keep the order of the ImageFormat
  // constants. Row 0 is a filler that lets a tag index the table directly. The table is built on
  // the first call.
  static const std::array<TImageFormatRec, ImageFormatLast + 1> table = {{
      {nullptr, "", nullptr},
      {TBitmap::ClassRef(), "BMP", nullptr},
      {TGIFImageEx::ClassRef(), "GIF", &sFormatWarningGif},
      {TPortableNetworkGraphic::ClassRef(), "PNG", nullptr},
      {TJpegImage::ClassRef(), "JPG;JPEG", nullptr},
      {TTiffImage::ClassRef(), "TIF;TIFF", nullptr},
      {TWebPImage::ClassRef(), "WEBP", nullptr},
      {TAvifImage::ClassRef(), "AVIF", nullptr},
      {THeifImage::ClassRef(), "HEIC;HEIF;HIF", nullptr},
      {TJxlImage::ClassRef(), "JXL", nullptr},
  }};
  return table;
}

// --- TImageFormat ---

TImageFormat::TImageFormat(int32_t formatTag, const TImageFormatRec& rec)
    : FormatTag(formatTag),
      GraphicClass(rec.GraphicClass),
      DefaultExtension(SplitExtensions(rec.Extensions ? rec.Extensions : "").front()),
      Extensions(SplitExtensions(rec.Extensions ? rec.Extensions : "")) {}

std::string TImageFormat::GetFilterMask() const {
  std::string mask;
  for (size_t i = 0; i < Extensions.size(); ++i) {
    if (i > 0) mask += ';';
    mask += "*.";
    mask += Extensions[i];
  }
  return AsciiLower(std::move(mask));
}

// The comparison is case-sensitive; FindByExtension converts its text before calling this.
bool TImageFormat::HasExtension(const std::string& extension) const {
  return std::find(Extensions.begin(), Extensions.end(), extension) != Extensions.end();
}

// --- TKnownImageFormats ---

TKnownImageFormats::TKnownImageFormats() {
  const auto& table = ImageFormatTable();
  // Slot 0 stays null, which is why Items(0) gives nullptr and the searches start at tag 1.
  for (int32_t tag = 1; tag <= ImageFormatLast; ++tag) FItems[tag] = std::make_unique<TImageFormat>(tag, table[tag]);
}

const TImageFormat* TKnownImageFormats::Items(int32_t tag) const {
  if (tag < 0 || tag > ImageFormatLast) return nullptr;
  return FItems[tag].get();
}

// Removes one leading dot at most: ".jpg" becomes "JPG" and gives tag 4, while "." becomes empty
// and gives 0.
int32_t TKnownImageFormats::FindByExtension(const std::string& extension) const {
  std::string text = AsciiUpper(extension);
  if (!text.empty() && text.front() == '.') text.erase(0, 1);
  if (text.empty()) return 0;
  for (int32_t tag = 1; tag <= ImageFormatLast; ++tag)
    if (FItems[tag] && FItems[tag]->HasExtension(text)) return tag;
  return 0;
}

// Formats are asked in tag order, so the lowest tag wins if more than one class accepts the
// stream.
int32_t TKnownImageFormats::FindByContent(TStream& stream) const {
  for (int32_t tag = 1; tag <= ImageFormatLast; ++tag) {
    const TImageFormat* format = FItems[tag].get();
    if (format && format->GraphicClass && format->GraphicClass->IsStreamFormat(stream)) return tag;
  }
  return 0;
}

// A known extension settles the format without touching the stream, so PNG data in a file named
// photo.jpg still gives the JPEG tag.
int32_t TKnownImageFormats::FindFormat(const std::string& fileName, TStream& stream) const {
  const int32_t tag = FindByExtension(ExtractFileExt(fileName));
  return tag != 0 ? tag : FindByContent(stream);
}

std::unique_ptr<TGraphic> TKnownImageFormats::CreateGraphic(int32_t tag) const {
  const TImageFormat* format = Items(tag);
  if (!format || !format->GraphicClass) return nullptr;
  return format->GraphicClass->Create();
}

std::string TKnownImageFormats::GetDefaultExtension(int32_t tag) const {
  const TImageFormat* format = Items(tag);
  if (!format) return {};
  std::string extension(1, '.');
  extension += AsciiLower(format->DefaultExtension);
  return extension;
}

std::string TKnownImageFormats::GetFilterMask() const {
  std::string mask;
  for (int32_t tag = 1; tag <= ImageFormatLast; ++tag) {
    if (!FItems[tag]) continue;
    const std::string part = FItems[tag]->GetFilterMask();
    if (part.empty()) continue;
    if (!mask.empty()) mask += ';';
    mask += part;
  }
  return mask;
}

const TKnownImageFormats& KnownImageFormats() {
  static const TKnownImageFormats catalogue;
  return catalogue;
}

bool GetImageFormatWarning(int32_t tag, std::string& warning) {
  // Cleared before any return, so a string reused by the caller never keeps an earlier warning.
  warning.clear();
  if (tag < 0 || tag > ImageFormatLast) return false;
  const TResourceString* text = ImageFormatTable()[tag].Warning;
  if (!text) return false;
  warning = text->Text();
  return true;
}

// Level 0 gives 1, level 5 gives 495 / 10 + 1 = 50, and level 10 gives 100. Multiplying before
// dividing matters, since level / 10 in whole numbers would be 0 for every level below 10. The
// clamp catches levels above 10.
int32_t JpegQualityToPercent(uint8_t level) {
  // Whole-number arithmetic gives the truncation of 99 * (level / 10) + 1 exactly.
  const int32_t percent = 99 * level / 10 + 1;
  return std::clamp(percent, 1, 100);
}

// The Lossless option counts only for WebP and JPEG XL; the three formats above them return true
// whatever it says. Unknown tags give false.
bool EncodesWithLoss(int32_t tag, const TEncodeOptions& options) {
  switch (tag) {
    case ImageFormatJpeg:
    case ImageFormatAvif:
    case ImageFormatHeif:
      return true;
    case ImageFormatWebP:
    case ImageFormatJxl:
      return !options.Lossless;
    default:
      return false;
  }
}

}  // namespace vantrel
