#pragma once

// The language of the windows a screenshot tool builds: a shipped translation by its code, or
// the original English for "".

#include <string>

#include "localization/Languages.h"
#include "localization/Translator.h"
#include "platform/ResourceString.h"
#include "ui/QtTranslator.h"

namespace vantrel::screenshots {

inline const std::string LanguagesFolder = VANTREL_BIN_DIR "/Languages";

inline void UseLanguage(const char* code) {
  Languages() = TLanguages{};
  SetTranslator(nullptr);
  for (const TResourceString* item : AllResourceStrings()) item->ResetText();
  if (*code) {
    Languages().CommandLine = {"--lang", code};
    ApplyApplicationLanguage(LanguagesFolder, "AUTOMATIC", "AUTO");
  } else {
    ApplyApplicationLanguage(LanguagesFolder, "DEFAULT", "AUTO");
  }
}

}  // namespace vantrel::screenshots
