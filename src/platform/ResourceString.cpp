/*
 * Collects the program's resource strings in one list as their constructors run, and searches it
 * front to back, so the first of equal identifiers wins.
 */
#include "platform/ResourceString.h"

namespace vantrel {

namespace {
// Built on first use, since constructors in other .cpp files may run before this file's own
// statics.
std::vector<const TResourceString*>& Registry() {
  static std::vector<const TResourceString*> registry;
  return registry;
}
}  // namespace

TResourceString::TResourceString(const char* identifier, const char* defaultText)
    : FIdentifier(identifier), FDefaultText(defaultText), FText(defaultText) {
  Registry().push_back(this);
}

const std::vector<const TResourceString*>& AllResourceStrings() { return Registry(); }

const TResourceString* FindResourceString(const std::string& identifier) {
  for (const TResourceString* item : Registry())
    if (identifier == item->Identifier()) return item;
  return nullptr;
}

}  // namespace vantrel
