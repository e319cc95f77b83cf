#pragma once

#include <QTranslator>
#include <string>
#include <vector>

namespace vantrel {

// Translates Qt's own texts (standard buttons, context menus, the file and
// colour dialogs) from our catalogues: the module strings "lclstrconsts.*" and
// the catalogue of Languages/LCLStrConsts/lclstrconsts.<code>.po. A text neither
// knows is left to the translators installed before this one (Qt's own).
class TQtTranslator : public QTranslator {
 public:
  using QTranslator::QTranslator;
  QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                    int n = -1) const override;
  bool isEmpty() const override { return false; }
};

// The identifier of a Qt text: "lclstrconsts.", the context and the letters and
// digits of the English text, in lower case ("lclstrconsts.qlineedit.selectall").
std::string QtTextIdentifier(const char* context, const char* sourceText);

// A Qt text that the program shows, with its resource string.
struct TQtText {
  const char* Context;
  const char* SourceText;
  const char* Identifier;
};
const std::vector<TQtText>& QtTexts();

// Installs Qt's own translation of the language that Languages().ApplyLanguage
// chose and ours above it, then sets the text direction explicitly, since
// installing a translation may flip it. Needs the QApplication; call it before
// any window is built.
void InstallQtTranslators();

// ApplyLanguage and InstallQtTranslators in one, with the arguments of the
// QApplication when no command line was given to Languages().
void ApplyApplicationLanguage(const std::string& languagesFolder, const std::string& languageCode,
                              const std::string& biDiCode);

}  // namespace vantrel
