#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "localization/POFile.h"

namespace vantrel {

// Translates the texts of a window while it is built, from the catalogue of
// the applied translation file.
class TTranslator {
 public:
  explicit TTranslator(std::unique_ptr<TPOFile> catalogue) : Catalogue(std::move(catalogue)) {}
  virtual ~TTranslator() = default;

  // Replaces text by the catalogue's translation of the window text identifier
  // (e.g. "TFORMMAIN.ACTIONADDFILES.CAPTION"); leaves it when there is none.
  virtual void TranslateProperty(const std::string& identifier, std::string& text) const;

  std::unique_ptr<TPOFile> Catalogue;
};

// The installed translator, or nullptr before a translation file was applied.
TTranslator* Translator();
// Installs a translator (nullptr removes it); the previous one is released.
void SetTranslator(std::unique_ptr<TTranslator> translator);

// While recording, every window text looked up is kept with its English text,
// in the order of first look-up; the template generator builds the windows so.
void StartRecordingWindowTexts();
// The texts recorded since StartRecordingWindowTexts; recording ends.
std::vector<std::pair<std::string, std::string>> StopRecordingWindowTexts();

}  // namespace vantrel
