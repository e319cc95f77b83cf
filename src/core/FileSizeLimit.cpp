#include "core/FileSizeLimit.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>

#include "codecs/MetadataBlocks.h"
#include "core/ImageError.h"
#include "core/ImageOptions.h"
#include "core/MemoryBudget.h"
#include "platform/Format.h"

namespace vantrel {

const TResourceString sMadeSmallerToFit{"uimagetools.smadesmallertofit",
                                        "Made smaller, to %dx%d pixels, to fit in %lld bytes"};
const TResourceString sCannotFitMaxSize{
    "uimagetools.scannotfitmaxsize",
    "The output does not fit in %lld bytes: even at %dx%d pixels it takes %lld bytes"};

namespace {

// A size guess scales the pixel count by the byte ratio; a little under it, so that a
// guess lands inside rather than just outside, since bytes grow slower than pixels.
constexpr double ScaleMargin = 0.95;
// Far more than a picture at the largest size needs to reach one pixel.
constexpr int MaxScaleSteps = 40;

class TLimitedEncoder {
 public:
  TLimitedEncoder(TGraphic& graphic, const TEncodeOptions& options, int64_t maxBytes)
      : FGraphic(graphic), FOptions(options), FMaxBytes(maxBytes), FMetadata(graphic.EmbeddedMetadata) {}

  int Tries() const { return FTries; }

  // The bytes of one encode at a quality (ignored by a lossless encoder).
  std::vector<uint8_t> Encode(int quality) {
    // Each try starts from the metadata as given, so the notes are those of one encode.
    FGraphic.EmbeddedMetadata = FMetadata;
    TEncodeOptions options = FOptions;
    options.Quality = quality;
    TMemoryStream stream;
    FGraphic.SaveToStream(stream, options);
    ++FTries;
    return stream.TakeBytes();
  }
  bool Fits(const std::vector<uint8_t>& bytes) const { return static_cast<int64_t>(bytes.size()) <= FMaxBytes; }

  // The highest quality in 1..top whose encode fits, and its bytes; quality 0 (and the
  // bytes of quality 1) when even 1 does not. With lowestFirst, quality 1 is tried first.
  std::pair<int, std::vector<uint8_t>> HighestQuality(int top, bool lowestFirst) {
    std::vector<uint8_t> topBytes, lowest;
    if (!lowestFirst) {
      topBytes = Encode(top);
      if (Fits(topBytes)) return {top, std::move(topBytes)};
    }
    lowest = Encode(1);
    if (!Fits(lowest) || top == 1) return {Fits(lowest) ? 1 : 0, std::move(lowest)};
    if (lowestFirst) {
      topBytes = Encode(top);
      if (Fits(topBytes)) return {top, std::move(topBytes)};
    }
    // 1 fits, top does not: narrow the range between them until they are neighbours. The
    // next level is where the sizes at the range's ends, on a log scale, say the maximum
    // lies; a step that does not at least halve the range is followed by a plain halving,
    // so the search never takes more than twice the encodes of bisection.
    int fits = 1, fails = top;
    double fitsLog = std::log(static_cast<double>(lowest.size()));
    double failsLog = std::log(static_cast<double>(topBytes.size()));
    const double targetLog = std::log(static_cast<double>(FMaxBytes));
    std::vector<uint8_t> best = std::move(lowest);
    bool halveNext = false;
    while (fails - fits > 1) {
      const int range = fails - fits;
      int middle = fits + range / 2;
      if (!halveNext && failsLog > fitsLog) {
        const double share = (targetLog - fitsLog) / (failsLog - fitsLog);
        middle = std::clamp(fits + static_cast<int>(std::lround(share * range)), fits + 1, fails - 1);
      }
      std::vector<uint8_t> tried = Encode(middle);
      const double triedLog = std::log(static_cast<double>(std::max<size_t>(tried.size(), 1)));
      if (Fits(tried)) {
        fits = middle;
        fitsLog = triedLog;
        best = std::move(tried);
      } else {
        fails = middle;
        failsLog = triedLog;
      }
      halveNext = !halveNext && (fails - fits) * 2 > range;
    }
    return {fits, std::move(best)};
  }

  // Replaces the graphic's pixels by a new size and brings the metadata's pixel size along.
  void SetPixels(TRasterImage pixels) {
    EditMetadataForOutput(FMetadata, pixels.Width(), pixels.Height(), 0);  // 0: orientation as it is
    FGraphic.SetImage(std::move(pixels));
  }

 private:
  TGraphic& FGraphic;
  const TEncodeOptions& FOptions;
  const int64_t FMaxBytes;
  TImageMetadata FMetadata;
  int FTries = 0;
};

}  // namespace

std::optional<int32_t> ParseMaxFileSize(const std::string& text) {
  std::string lower;
  for (const char c : text)
    if (c != ' ') lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower.empty() || lower == "0" || lower == "none") return 0;
  const std::optional<int64_t> bytes = ParseMemorySize(lower);
  if (!bytes || !TImageOptions::MaxFileSizeRange.Contains(*bytes)) return std::nullopt;
  return static_cast<int32_t>(*bytes);
}

std::string MaxFileSizeText(int32_t bytes) {
  if (bytes <= 0) return "";
  for (const auto& [unit, shift] : {std::pair{"M", 20}, std::pair{"K", 10}}) {
    const double value = std::ldexp(static_cast<double>(bytes), -shift);
    // Whole, or with one decimal that reads back to the same bytes.
    if (value >= 1 && std::fmod(value * 10, 1.0) == 0) {
      const std::string number = std::fmod(value, 1.0) == 0 ? std::to_string(static_cast<int64_t>(value))
                                                             : Format("%.1f", value);
      return number + unit;
    }
  }
  return std::to_string(bytes);
}

TLimitedEncoding EncodeWithinSize(TGraphic& graphic, const TEncodeOptions& options, int64_t maxBytes, bool lossy,
                                  const TResampleFunction& resample) {
  TLimitedEncoder encoder(graphic, options, maxBytes);
  const int top = std::clamp(options.Quality.value_or(100), 1, 100);
  // Quality 0: it does not fit at this size.
  const auto encode = [&](bool lowestFirst) -> std::pair<int, std::vector<uint8_t>> {
    if (lossy) return encoder.HighestQuality(top, lowestFirst);
    std::vector<uint8_t> bytes = encoder.Encode(top);
    return {encoder.Fits(bytes) ? top : 0, std::move(bytes)};
  };

  TLimitedEncoding result;
  result.Size = TPoint{graphic.Width(), graphic.Height()};
  auto [quality, bytes] = encode(false);
  if (quality == 0) {
    // Smaller sizes are made from the pixels given, never from a smaller try.
    const TRasterImage original = graphic.TakeImage();
    int width = original.Width(), height = original.Height();
    for (int step = 0; quality == 0; ++step) {
      if ((width == 1 && height == 1) || step == MaxScaleSteps)
        throw EImageError(Format(sCannotFitMaxSize.c_str(), static_cast<long long>(maxBytes), width, height,
                                 static_cast<long long>(bytes.size())));
      const double factor =
          std::sqrt(static_cast<double>(maxBytes) / static_cast<double>(bytes.size())) * ScaleMargin;
      // Each try is smaller than the one before, whatever the ratio says.
      width = std::clamp(static_cast<int>(width * factor), 1, std::max(1, width - 1));
      height = std::clamp(static_cast<int>(height * factor), 1, std::max(1, height - 1));
      encoder.SetPixels(resample(original, width, height));
      // The lowest level first: only a size where it fits is worth the search.
      std::tie(quality, bytes) = encode(true);
    }
    result.Scaled = true;
    result.Size = TPoint{width, height};
  }
  result.Quality = lossy ? quality : 0;
  result.Tries = encoder.Tries();
  result.Bytes = std::move(bytes);
  return result;
}

}  // namespace vantrel
