#pragma once

#include <optional>
#include <string>

#include "platform/Geometry.h"

namespace vantrel {

// A background colour as typed: "none", "#RRGGBB", or a colour name of the window's
// colour box (Black ... White, Money Green, Sky Blue, Cream, Medium Gray), letter case,
// blanks and hyphens ignored. nullopt when it is none of these.
std::optional<TColor> ParseColorName(const std::string& text);

// The names accepted, for the help text: "Black, Maroon, ...".
std::string ColorNameList();

}  // namespace vantrel
