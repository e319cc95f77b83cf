#pragma once

#include <string>

#include "localization/Translator.h"
#include "platform/ResourceString.h"
#include "support/ScratchFolder.h"

namespace vantrel::testing {

// A PO header entry with the given header lines, each in its own quoted string.
inline std::string POHeader(std::initializer_list<std::string> fields) {
  std::string text = "msgid \"\"\nmsgstr \"\"\n";
  for (const std::string& field : fields) text += "\"" + field + "\\n\"\n";
  return text + "\n";
}

// An entry with a reference comment.
inline std::string POEntry(const std::string& identifier, const std::string& msgid, const std::string& msgstr,
                           const std::string& flags = "") {
  std::string text;
  if (!identifier.empty()) text += "#: " + identifier + "\n";
  if (!flags.empty()) text += "#, " + flags + "\n";
  return text + "msgid \"" + msgid + "\"\nmsgstr \"" + msgstr + "\"\n\n";
}

// Leaves no translation behind for the next test of the same process.
inline void ResetTranslations() {
  SetTranslator(nullptr);
  for (const TResourceString* item : AllResourceStrings()) item->ResetText();
}

}  // namespace vantrel::testing
