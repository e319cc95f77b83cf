#pragma once

#include <optional>
#include <string>

namespace vantrel {

// A target size as --size takes it: "WxH", or one side with the other left free ("800x",
// "x600"). A free side is empty; the letter may be x or X.
struct TSizeOption {
  std::optional<int32_t> Width;
  std::optional<int32_t> Height;
};

// Throws EUsageError naming the option and the value when the text is no such size or a
// side lies outside TImageOptions::TargetSizeRange.
TSizeOption ParseSizeOption(const std::string& option, const std::string& value);

}  // namespace vantrel
