#include "core/ImageFit.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

#include "core/ImageError.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/ResourceString.h"
#include "platform/Rounding.h"

namespace vantrel {

namespace {

const TResourceString sFitStretch{"uimagetools.sfitstretch", "Stretch"};
const TResourceString sFitWidth{"uimagetools.sfitwidth", "Width"};
const TResourceString sFitHeight{"uimagetools.sfitheight", "Height"};
const TResourceString sFitInside{"uimagetools.sfitinside", "Inside"};
const TResourceString sFitOutside{"uimagetools.sfitoutside", "Outside"};
const TResourceString sFitInsidePad{"uimagetools.sfitinsidepad", "Inside and Pad"};
const TResourceString sFitOutsideCrop{"uimagetools.sfitoutsidecrop", "Outside and Crop"};

const std::array<const TResourceString*, ImageFitLast> FitNames = {
    &sFitStretch, &sFitWidth, &sFitHeight, &sFitInside, &sFitOutside, &sFitInsidePad, &sFitOutsideCrop};

// C++ raises nothing for a zero divisor, so the faults are detected before dividing.
template <typename T>
T Divide(T dividend, T divisor) {
  if (divisor == 0) {
    if (dividend == 0) throw EMathError("Invalid floating point operation");
    throw EMathError("Division by zero");
  }
  return dividend / divisor;
}

// R(x) for a pixel count; a value outside the 32-bit range would wrap into a bogus size.
int32_t RoundSide(long double x) {
  constexpr long double limit = 4611686018427387904.0L;  // 2^62: well inside int64_t, so the rounding is defined
  const int64_t rounded = x > -limit && x < limit ? RoundHalfEven(x) : std::numeric_limits<int64_t>::max();
  if (rounded < std::numeric_limits<int32_t>::min() || rounded > std::numeric_limits<int32_t>::max())
    throw EMathError("Arithmetic overflow");
  return static_cast<int32_t>(rounded);
}

// The integer side and the double ratio meet in extended precision and are rounded once.
int32_t RoundProduct(int32_t side, double ratio) {
  return RoundSide(static_cast<long double>(side) * ratio);
}
int32_t RoundQuotient(int32_t side, double ratio) {
  return RoundSide(Divide(static_cast<long double>(side), static_cast<long double>(ratio)));
}

}  // namespace

std::string GetImageFitName(int32_t fit) {
  if (fit < ImageFitFirst || fit > ImageFitLast) return std::string();
  return FitNames[static_cast<size_t>(fit - ImageFitFirst)]->Text();
}

void CalculateFit(int32_t fit, TPoint source, TPoint target, bool noUpscale, TPoint& resultSize, TRect& sourceRect,
                  TRect& destRect) {
  const int32_t sw = source.X;
  const int32_t sh = source.Y;
  int32_t tw = target.X;
  int32_t th = target.Y;
  // Inside and Pad keeps its full canvas and applies NoUpscale to the fitted part only.
  if (noUpscale && fit != ifInsidePad) {
    tw = std::min(tw, sw);
    th = std::min(th, sh);
  }
  // Both ratios come before the method is examined, so a zero height fails even for
  // methods that never use the ratio, and before an unknown id is reported.
  const double sr = Divide(static_cast<double>(sw), static_cast<double>(sh));
  const double tr = Divide(static_cast<double>(tw), static_cast<double>(th));

  TPoint size;
  TRect used{0, 0, sw, sh};
  std::optional<TRect> placed;
  switch (fit) {
    case ifStretch:
      size = {tw, th};
      break;
    case ifWidth:
      size = {tw, RoundQuotient(tw, sr)};
      break;
    case ifHeight:
      size = {RoundProduct(th, sr), th};
      break;
    case ifInside:
      // A tie lets the width bind.
      size = tr > sr ? TPoint{RoundProduct(th, sr), th} : TPoint{tw, RoundQuotient(tw, sr)};
      break;
    case ifOutside:
      // A tie lets the height bind.
      size = tr > sr ? TPoint{tw, RoundQuotient(tw, sr)} : TPoint{RoundProduct(th, sr), th};
      break;
    case ifInsidePad: {
      size = {tw, th};
      int32_t w;
      int32_t h;
      if (tr > sr) {
        h = noUpscale ? std::min(th, sh) : th;
        w = RoundProduct(h, sr);
      } else {
        w = noUpscale ? std::min(tw, sw) : tw;
        h = RoundQuotient(w, sr);
      }
      // Integer division truncates, so an odd remainder leaves the extra pixel right or below.
      const int32_t left = (tw - w) / 2;
      const int32_t top = (th - h) / 2;
      placed = TRect{left, top, left + w, top + h};
      break;
    }
    case ifOutsideCrop:
      size = {tw, th};
      if (sr > tr) {
        const int32_t w = RoundProduct(sh, tr);
        const int32_t left = (sw - w) / 2;
        used = {left, 0, left + w, sh};
      } else {
        // A tie takes this branch: full source width.
        const int32_t h = RoundQuotient(sw, tr);
        const int32_t top = (sh - h) / 2;
        used = {0, top, sw, top + h};
      }
      break;
    default:
      throw EImageError(Format("Unknown image fit (%d)", fit));
  }
  resultSize = size;
  sourceRect = used;
  destRect = placed.value_or(TRect{0, 0, size.X, size.Y});
}

int32_t PercentOfSize(int32_t sourceSide, int32_t percent) {
  // The quotient is a double ratio like the fit ratios, formed first; only the product
  // with the side is extended (either change can move a result that lies near a half).
  const double fraction = static_cast<double>(percent) / 100.0;
  return RoundProduct(sourceSide, fraction);
}

}  // namespace vantrel
