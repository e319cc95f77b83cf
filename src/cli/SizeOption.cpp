/*
 * Splits a size at its single x and reads each side as a whole number or as left free; whatever
 * does not fit ends in the one error message built by bad, which never returns normally.
 */
#include "cli/SizeOption.h"

#include <charconv>
#include <cstdint>

#include "cli/BatchOptions.h"
#include "core/ImageOptions.h"

namespace vantrel {

TSizeOption ParseSizeOption(const std::string& option, const std::string& value) {
  const TOptionRange range = TImageOptions::TargetSizeRange;
  const auto bad = [&]() -> TSizeOption {
    throw EUsageError("invalid value '" + value + "' for " + option + " (expected WxH, Wx or xH with sides " +
                      std::to_string(range.Min) + ".." + std::to_string(range.Max) + ", such as 800x600 or 800x)");
  };
  const size_t x = value.find_first_of("xX");
  if (x == std::string::npos || value.find_first_of("xX", x + 1) != std::string::npos) return bad();
  const auto side = [&](const std::string& text) -> std::optional<int32_t> {
    if (text.empty()) return std::nullopt;
    int32_t number = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, number);
    // from_chars takes no leading blank or plus sign, and stopping before the end rejects trailing
    // text such as the "p" in "800px".
    if (error != std::errc() || stop != end || !range.Contains(number)) bad();
    return number;
  };
  TSizeOption size{side(value.substr(0, x)), side(value.substr(x + 1))};
  // A lone "x" leaves both sides free and so names no size.
  if (!size.Width && !size.Height) return bad();
  return size;
}

}  // namespace vantrel
