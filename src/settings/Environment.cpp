/*
 * Expands %NAME% references in one left-to-right pass over a copy of the text, with position
 * marking where the next search starts.
 */
#include "settings/Environment.h"

#include <cstdlib>

namespace vantrel {

std::string ProcessEnvironment(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // getenv gives null for an unset variable, which std::string cannot be built from.
  return value ? value : "";
}

std::string ExpandEnvVars(const std::string& text, bool dropUnresolved) {
  return ExpandEnvVars(text, dropUnresolved, ProcessEnvironment);
}

std::string ExpandEnvVars(const std::string& text, bool dropUnresolved, const TEnvironment& environment) {
  std::string result = text;
  size_t position = 0;
  for (;;) {
    const size_t open = result.find('%', position);
    if (open == std::string::npos) break;
    const size_t close = result.find('%', open + 1);
    if (close == std::string::npos) break;
    const std::string name = result.substr(open + 1, close - open - 1);
    const std::string value = name.empty() ? std::string() : environment(name);
    if (!value.empty()) {
      result.replace(open, close - open + 1, value);
      position = open + value.size();
    } else if (dropUnresolved) {
      result.erase(open, close - open + 1);
      position = open;
    } else {
      // The closing "%" is used up too: with A unset, "%A%B%" stays whole and B is not looked up.
      position = close + 1;
    }
  }
  return result;
}

}  // namespace vantrel
