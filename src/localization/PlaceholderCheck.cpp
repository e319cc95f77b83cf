#include "localization/PlaceholderCheck.h"

#include <algorithm>
#include <vector>

#include "localization/POFile.h"
#include "platform/Format.h"

namespace vantrel {

namespace {

// "%1" .. "%99", with "L" for a localized number, and "%n", sorted.
std::vector<std::string> QtMarkers(std::string_view text) {
  std::vector<std::string> markers;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '%') continue;
    size_t j = i + 1;
    if (text[j] == 'n') {
      markers.emplace_back("%n");
      continue;
    }
    if (text[j] == 'L') ++j;
    // At most two digits count: "%123" gives "%12", and the 3 is plain text. A "%" or "%L" without
    // digits is no marker.
    const size_t digits = j;
    while (j < text.size() && j < digits + 2 && text[j] >= '0' && text[j] <= '9') ++j;
    if (j > digits) markers.emplace_back(text.substr(i, j - i));
  }
  // Sorting lets a translation reorder its markers, while repeated ones still count.
  std::sort(markers.begin(), markers.end());
  return markers;
}

}  // namespace

bool SameQtPlaceholders(std::string_view original, std::string_view translation) {
  return QtMarkers(original) == QtMarkers(translation);
}

bool KeepsPlaceholders(std::string_view identifier, std::string_view english, std::string_view translation) {
  constexpr std::string_view qtModule = "lclstrconsts.";
  if (identifier.size() > qtModule.size() && SameTextAscii(identifier.substr(0, qtModule.size()), qtModule))
    return SameQtPlaceholders(english, translation);
  // A text without a directive is not formatted with arguments (Format writes what it does
  // not understand as it stands), so a "%" of its translation is plain text: "Fertig (100 %).".
  if (FormatDirectives(english).empty()) return true;
  return SameFormatDirectives(english, translation);
}

}  // namespace vantrel
