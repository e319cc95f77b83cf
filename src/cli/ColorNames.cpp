/*
 * Turns a colour typed by the user into a TColor and lists the known names for messages. Text of
 * the form #RRGGBB is read as hex digits; anything else is folded and compared with the folded
 * table names. Unrecognised text gives nullopt, which the caller has to report.
 */
#include "cli/ColorNames.h"

#include <cctype>
#include <cstdlib>

namespace vantrel {

namespace {

struct TNamedColor {
  const char* Name;
  TColor Color;  // 0x00BBGGRR
};

// The standard and extended entries of the window's colour box, in its order.
constexpr TNamedColor NamedColors[] = {
    {"Black", 0x000000},       {"Maroon", 0x000080},   {"Green", 0x008000}, {"Olive", 0x008080},
    {"Navy", 0x800000},        {"Purple", 0x800080},   {"Teal", 0x808000},  {"Gray", 0x808080},
    {"Silver", 0xC0C0C0},      {"Red", 0x0000FF},      {"Lime", 0x00FF00},  {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},        {"Fuchsia", 0xFF00FF},  {"Aqua", 0xFFFF00},  {"White", 0xFFFFFF},
    {"Money Green", 0xC0DCC0}, {"Sky Blue", 0xF0CAA6}, {"Cream", 0xF0FBFF}, {"Medium Gray", 0xA4A0A0},
};

// Lower case without blanks and hyphens, so "Sky Blue", "sky-blue" and "skyblue" meet.
std::string Folded(const std::string& text) {
  std::string folded;
  for (unsigned char c : text)
    if (c != ' ' && c != '-') folded += static_cast<char>(std::tolower(c));
  return folded;
}

}  // namespace

std::optional<TColor> ParseColorName(const std::string& text) {
  if (text.size() == 7 && text[0] == '#') {
    // Each digit is checked first because strtoul would stop silently at a bad one.
    for (size_t i = 1; i < 7; ++i)
      if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    const auto rgb = static_cast<uint32_t>(std::strtoul(text.c_str() + 1, nullptr, 16));
    // TColor keeps red in the lowest byte, so the outer bytes swap: #FF8000 gives red FF, green
    // 80, blue 00 and becomes 0x0080FF.
    const uint32_t red = (rgb >> 16) & 0xFF, green = (rgb >> 8) & 0xFF, blue = rgb & 0xFF;
    return static_cast<TColor>(red | (green << 8) | (blue << 16));
  }
  // A short form such as "#FFF" also lands here and matches no name.
  const std::string folded = Folded(text);
  if (folded == "none") return clNone;
  for (const TNamedColor& named : NamedColors)
    if (Folded(named.Name) == folded) return named.Color;
  return std::nullopt;
}

std::string ColorNameList() {
  std::string list;
  for (const TNamedColor& named : NamedColors) {
    if (!list.empty()) list += ", ";
    list += named.Name;
  }
  return list;
}

}  // namespace vantrel
