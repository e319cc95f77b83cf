#pragma once

#include <QColor>
#include <initializer_list>

namespace vantrel {

// The contrast of two colours as the accessibility guidelines measure it: 1 (none) to 21
// (black on white), from their relative luminance.
double ContrastRatio(const QColor& a, const QColor& b);

// Body text needs a contrast of at least 4.5 to its background.
constexpr double ReadableContrast = 4.5;

// The first of the candidates readable on the background; the last one when none is.
QColor FirstReadableOn(const QColor& background, std::initializer_list<QColor> candidates);

}  // namespace vantrel
