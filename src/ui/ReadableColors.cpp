/*
 * Undoes the sRGB gamma of both colours, weighs the channels into luminances and compares these to
 * pick a readable colour.
 */
#include "ui/ReadableColors.h"

#include <algorithm>
#include <cmath>

namespace vantrel {
namespace {

double Linear(double channel) {
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& color) {
  const QColor rgb = color.toRgb();
  return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) + 0.0722 * Linear(rgb.blueF());
}

}  // namespace

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  // White on black gives (1 + 0.05) / (0 + 0.05) = 21; max and min make the argument order
  // irrelevant.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor FirstReadableOn(const QColor& background, std::initializer_list<QColor> candidates) {
  // Stays an invalid QColor if the list is empty.
  QColor chosen;
  for (const QColor& candidate : candidates) {
    chosen = candidate;
    if (ContrastRatio(candidate, background) >= ReadableContrast) break;
  }
  return chosen;
}

}  // namespace vantrel
