#include "localization/WindowText.h"

namespace vantrel {

// No translator is installed until the language is applied: English.
std::string TranslateWindowText(const std::string&, const std::string& english) { return english; }

}  // namespace vantrel
