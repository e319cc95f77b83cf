#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "localization/POFile.h"

namespace vantrel {

// What is known of one installed translation, taken from its file name and
// the header entry of the file, byte for byte.
struct TLanguageInfo {
  std::string FileName;      // full path of the PO file
  std::string Code;          // language code taken from the file name
  std::string FlagFileName;  // full path of the flag picture, empty without a country
  std::string Country;
  std::string CountryName;
  std::string Language;
  std::string LanguageName;
  std::string LanguageNameNative;
  std::string Translators;
};

// Whether a file name (no folder) matches a mask of '*' (any run of characters)
// and '?' (one character), without regard to the letter case of A to Z.
bool MatchesMask(std::string_view name, std::string_view mask);

// Searches one folder (not its subfolders) for files whose names match a mask,
// ignoring letter case, and hands each match to DoFileFound as its full path, in
// the order of the directory listing. A folder that does not exist gives nothing.
class TFileSearcher {
 public:
  virtual ~TFileSearcher() = default;
  void Search(const std::string& folder, const std::string& mask);
  // Ends the running search after the current file.
  void Stop() { FStopped = true; }

 protected:
  virtual void DoFileFound(const std::string& fileName) = 0;

 private:
  bool FStopped = false;
};

// Keeps the first match only.
class TFirstFileSearcher : public TFileSearcher {
 public:
  bool Found = false;
  std::string FoundFileName;

 protected:
  void DoFileFound(const std::string& fileName) override;
};

// Appends every match to a list it does not own.
class TListFileSearcher : public TFileSearcher {
 public:
  explicit TListFileSearcher(std::vector<std::string>& fileList) : FileList(fileList) {}
  std::vector<std::string>& FileList;

 protected:
  void DoFileFound(const std::string& fileName) override;
};

enum class TTextDirection { LeftToRight, RightToLeft };

// Where the language and the system locale come from; tests replace them.
using TEnvironmentLookup = std::function<std::string(const std::string& name)>;
struct TSystemLocale {
  std::string Language;  // ISO 639 letters, e.g. "de"; empty when unknown
  std::string Country;   // ISO 3166 letters, e.g. "DE"; empty when unknown
};
// The locale of LC_ALL, else LC_MESSAGES, else LANG (the first of them that is
// set and is neither "C" nor "POSIX"), split into language and country.
TSystemLocale SystemLocaleFromEnvironment(const TEnvironmentLookup& environment);

// A locale name language[_territory][.codeset][@modifier] split into the code
// (language, "_" and territory) and the fallback code (the language). "C",
// "POSIX" and an empty name give false.
bool ParseLocaleName(const std::string& localeName, std::string& code, std::string& fallbackCode);

// One entry of the language menu as the catalogue lays it out.
struct TLanguageMenuEntry {
  enum TKind { Language, Separator, Command };
  TKind Kind = Language;
  std::string Caption;
  int Number = -1;           // position in ItemCodes (language entries only)
  bool Checked = false;      // the language applied at start-up
  std::string FlagFileName;  // a flag to show: set only when unchecked and the file exists
};

// The catalogue of installed translations and the language of this run.
class TLanguages {
 public:
  using TOnLanguageSelected = std::function<void(const std::string& LangCode)>;
  using TNotifyEvent = std::function<void()>;

  std::string LanguageCode;  // as applied at start-up: "AUTOMATIC", "DEFAULT" or a code
  std::string BiDiCode;      // as applied at start-up: "AUTO", "LTR", "RTL" or anything else
  std::vector<std::string> ItemCodes;
  TOnLanguageSelected OnLanguageSelected;
  TNotifyEvent OnHowToTranslate;
  std::vector<TLanguageInfo> LanguageList;

  // Set by ApplyLanguage: the direction the windows take, or none when the
  // setting leaves it to the platform.
  std::optional<TTextDirection> TextDirection;
  // The catalogue of the platform's own texts (Languages/LCLStrConsts), or none.
  std::shared_ptr<const TPOFile> PlatformCatalogue;
  // The translation file applied, empty when none.
  std::string AppliedFileName;
  // The language code (and its fallback) that ApplyLanguage looked for; empty
  // for the built-in English. The platform's own translation follows them.
  std::string ActiveCode;
  std::string ActiveFallbackCode;

  // What DetectLanguage reads; the process's by default.
  std::vector<std::string> CommandLine;  // arguments without the program name
  TEnvironmentLookup Environment;
  std::function<TSystemLocale()> SystemLocale;

  TLanguages();

  // --- catalogue
  void ScanLanguages(const std::string& languagesFolder, const std::string& flagsFolder);
  static bool ReadLanguageInfo(const std::string& fileName, TLanguageInfo& info);
  static bool ReadPOHeader(const std::string& fileName, std::vector<std::string>& lines);
  static bool ReadPOHeaderFromText(std::string_view text, std::vector<std::string>& lines);
  static std::string GetLanguageCodeFromFileName(const std::string& fileName);
  static std::string GetFlagFileName(const std::string& flagsFolder, const std::string& country);
  void SortLanguages();
  bool FindLanguage(const std::string& code, TLanguageInfo& info) const;
  static std::string GetLanguageCaption(const TLanguageInfo& info);

  // --- language of the run
  // Chooses and applies the language; an unreadable translation file leaves
  // the program in English and is reported once on standard error.
  void ApplyLanguage(const std::string& languagesFolder, const std::string& languageCode, const std::string& biDiCode);
  bool DetectLanguage(std::string& languageCode, std::string& fallbackCode) const;
  bool LoadLanguage(const std::string& languagesFolder, const std::string& languageCode,
                    const std::string& fallbackCode);
  static bool FindLanguageFile(const std::string& folder, const std::string& languageCode, std::string& fileName);
  void SetTranslationFile(const std::string& fileName);
  bool TranslateUnitStrings(const std::string& moduleName, const std::string& fileName);

  // --- language menu
  // Lays out the menu (ItemCodes filled, check mark and flags decided).
  std::vector<TLanguageMenuEntry> BuildLanguageMenu();
  void LanguageItemClick(int number) const;
  void HowToTranslateClick() const;
  // The text shown when the user picks a language, before it is trimmed by the caller.
  std::string LanguageChangedMessage(const std::string& langCode) const;
};

// The one instance, created on first use.
TLanguages& Languages();

// Whether a language is written right to left ("ar", "he_IL", "fa-IR" ...).
bool IsRightToLeftLanguage(const std::string& code);

// Lower case of UTF-8 text by the full Unicode rules.
std::string UnicodeLowerCase(const std::string& text);

// Removes leading and trailing characters of code 32 or below.
std::string TrimControl(std::string_view text);

}  // namespace vantrel
