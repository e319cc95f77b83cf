/*
 * Finds the translation files, chooses the language of the run, applies its texts and builds the
 * language menu. ApplyLanguage turns the stored choice into a code, through DetectLanguage when it
 * is automatic, and LoadLanguage then translates the resource strings and installs the translator.
 * Separately, ScanLanguages reads the file headers into LanguageList, from which BuildLanguageMenu
 * makes entries whose numbers index ItemCodes; LanguageItemClick leads from such a number back to
 * a code. Scan and apply before building the menu, as it shows the scanned list and checks the
 * entry of the applied choice.
 */
#include "localization/Languages.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "localization/Translator.h"
#include "platform/ResourceString.h"

namespace vantrel {

namespace {

// These two stand where a language code could: in LanguageCode and as the codes of the first menu
// entries. FindLanguage refuses both, so they cannot be taken for a file's code.
constexpr const char* AutomaticCode = "AUTOMATIC";
constexpr const char* DefaultCode = "DEFAULT";

bool StartsWithText(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameTextAscii(text.substr(0, prefix.size()), prefix);
}

// getenv gives null for an unset variable, which a std::string must not be built from. Unset and
// empty therefore look the same to the callers.
std::string ProcessEnvironmentValue(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  return value ? value : "";
}

// With the error_code overload, a path that cannot be examined counts as no file instead of
// throwing.
bool RegularFileExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// An empty folder stays empty, so a name joined to it remains relative; adding the slash would
// move it to the root.
std::string WithDelimiter(const std::string& folder) {
  if (folder.empty() || folder.back() == '/') return folder;
  return folder + "/";
}

// Codes name files in the languages folder; one that could reach another folder
// or act as a wildcard is no language code.
bool IsUsableLanguageCode(const std::string& code) {
  // LoadLanguage passes an empty fallback for a language chosen by name. Without this test the
  // search mask would become "*..po".
  if (code.empty()) return false;
  for (char c : code) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == '-' || c == '.' || c == '@';
    if (!ok) return false;
  }
  return code.find("..") == std::string::npos;
}

}  // namespace

// The cast matters for UTF-8: where char is signed, bytes from 0x80 up would be negative, compare
// below ' ' and be cut off the ends of a native name.
std::string TrimControl(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return std::string(text);
}

// The root locale keeps the result, and so the menu's order, independent of the user's language;
// Turkish rules, for one, lower "I" to a dotless letter.
std::string UnicodeLowerCase(const std::string& text) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(text);
  unicode.toLower(icu::Locale::getRoot());
  std::string result;
  unicode.toUTF8String(result);
  return result;
}

// '*' stands for any run of bytes, even none, and '?' for one byte, not one UTF-8 character. Only
// ASCII letters match without regard to case.
bool MatchesMask(std::string_view name, std::string_view mask) {
  auto same = [](char a, char b) {
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    return a == b;
  };
  std::size_t n = 0, m = 0;
  std::size_t starMask = std::string_view::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && (mask[m] == '?' || (mask[m] != '*' && same(mask[m], name[n])))) {
      ++n;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      // Remembers the star and lets it cover nothing at first. On a later mismatch it takes one
      // byte more and matching resumes behind it. With "app.de.po" and "*.po", the dot at 3
      // matches but 'd' is not 'p', so the star grows until the dot at 6 fits. Going back to the
      // latest star is enough; earlier ones need no second try.
      starMask = m++;
      starName = n;
    } else if (starMask != std::string_view::npos) {
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

// Files come in the directory's own order, which is unspecified. A folder that cannot be opened
// yields no calls, and an error midway ends the search quietly with what was found before it.
void TFileSearcher::Search(const std::string& folder, const std::string& mask) {
  FStopped = false;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code typeError;
    // Only entries known to be directories are passed over. One whose type cannot be read, or a
    // special file such as a FIFO, still reaches the handler.
    if (it->is_directory(typeError)) continue;
    const std::string name = it->path().filename().string();
    if (!MatchesMask(name, mask)) continue;
    DoFileFound(WithDelimiter(folder) + name);
    // Tested after each call, so a handler can end the search from within; the reset at the top
    // lets the same searcher be used again.
    if (FStopped) break;
  }
}

void TFirstFileSearcher::DoFileFound(const std::string& fileName) {
  Found = true;
  FoundFileName = fileName;
  Stop();
}

void TListFileSearcher::DoFileFound(const std::string& fileName) {
  FileList.push_back(fileName);
}

// Drops the modifier and the encoding, then splits at the underscore: "pt_BR.UTF-8" gives code
// pt_BR and fallback pt, while plain "de" gives de for both. "C.UTF-8" is reduced to "C", which
// names no language: the result is false and both outputs are empty.
bool ParseLocaleName(const std::string& localeName, std::string& code, std::string& fallbackCode) {
  code.clear();
  fallbackCode.clear();
  std::string name = localeName.substr(0, localeName.find('@'));
  name = name.substr(0, name.find('.'));
  const std::size_t underscore = name.find('_');
  const std::string language = name.substr(0, underscore);
  if (language.empty() || language == "C" || language == "POSIX") return false;
  const std::string territory = underscore == std::string::npos ? "" : name.substr(underscore + 1);
  fallbackCode = language;
  code = territory.empty() ? language : language + "_" + territory;
  return true;
}

TSystemLocale SystemLocaleFromEnvironment(const TEnvironmentLookup& environment) {
  // The first of these that is set decides, as for the C library's LC_MESSAGES.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const std::string value = environment(name);
    if (value.empty()) continue;
    std::string code, fallback;
    // A variable that is set but names no language ends the search too: with LC_ALL=C, a LANG of
    // de_DE is not looked at.
    if (!ParseLocaleName(value, code, fallback)) return {};
    const std::size_t underscore = code.find('_');
    return {fallback, underscore == std::string::npos ? "" : code.substr(underscore + 1)};
  }
  return {};
}

// ---------------------------------------------------------------- catalogue

TLanguages::TLanguages() = default;

// The code is what stands between the last two dots: "vantrel.pt_BR.po" gives pt_BR. "vantrel.po"
// has no second dot and gives "", which makes ReadLanguageInfo reject the file.
std::string TLanguages::GetLanguageCodeFromFileName(const std::string& fileName) {
  const std::size_t slash = fileName.rfind('/');
  std::string_view name(fileName);
  if (slash != std::string::npos) name.remove_prefix(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || !SameTextAscii(name.substr(dot), ".po")) return {};
  const std::string_view rest = name.substr(0, dot);
  const std::size_t codeDot = rest.rfind('.');
  if (codeDot == std::string_view::npos) return {};
  return std::string(rest.substr(codeDot + 1));
}

std::string TLanguages::GetFlagFileName(const std::string& flagsFolder, const std::string& country) {
  return WithDelimiter(flagsFolder) + LowerCaseAscii(country) + ".png";
}

// Works through three states: 1 looks for the empty msgid, 2 for its msgstr, 3 collects the quoted
// lines that follow and ends at the first line without a leading quote. The result is false when
// no msgstr was reached.
bool TLanguages::ReadPOHeaderFromText(std::string_view text, std::vector<std::string>& lines) {
  lines.clear();
  int state = 1;
  for (std::string_view line : SplitLines(text)) {
    if (state == 1) {
      if (line.substr(0, 8) == "msgid \"\"") state = 2;
    } else if (state == 2) {
      if (line.substr(0, 8) == "msgstr \"") {
        state = 3;
        // The opening takes 8 characters and the closing quote one, hence size - 9. The guard
        // keeps a line of exactly 8 characters from wrapping that unsigned difference around.
        lines.push_back(UnescapePOString(line.size() > 8 ? line.substr(8, line.size() - 9) : std::string_view{}));
      }
    } else {
      if (line.empty() || line.front() != '"') break;
      lines.push_back(UnescapePOString(line.size() > 1 ? line.substr(1, line.size() - 2) : std::string_view{}));
    }
  }
  return state == 3;
}

bool TLanguages::ReadPOHeader(const std::string& fileName, std::vector<std::string>& lines) {
  lines.clear();
  return ReadPOHeaderFromText(ReadTextFile(fileName), lines);
}

// info is overwritten even when the result is false. A header without any of the keys still
// counts: its fields stay empty, and the caption falls back to the code in brackets.
bool TLanguages::ReadLanguageInfo(const std::string& fileName, TLanguageInfo& info) {
  info = TLanguageInfo{};
  info.FileName = fileName;
  info.Code = GetLanguageCodeFromFileName(fileName);
  if (info.Code.empty()) return false;
  std::vector<std::string> lines;
  if (!ReadPOHeader(fileName, lines)) return false;
  // The colon belongs to each key: without it "X-Language-Name" would also match the lines of
  // "X-Language-Name-Native". If a key occurs twice, the later line wins.
  const std::pair<const char*, std::string TLanguageInfo::*> keys[] = {
      {"Language:", &TLanguageInfo::Language},
      {"X-Language-Name:", &TLanguageInfo::LanguageName},
      {"X-Language-Name-Native:", &TLanguageInfo::LanguageNameNative},
      {"X-Country:", &TLanguageInfo::Country},
      {"X-Country-Name:", &TLanguageInfo::CountryName},
      {"X-Translators:", &TLanguageInfo::Translators},
  };
  for (const std::string& line : lines) {
    for (const auto& [key, field] : keys) {
      const std::string_view keyText(key);
      if (!StartsWithText(line, keyText)) continue;
      info.*field = TrimControl(std::string_view(line).substr(keyText.size()));
      break;
    }
  }
  return true;
}

void TLanguages::ScanLanguages(const std::string& languagesFolder, const std::string& flagsFolder) {
  LanguageList.clear();
  std::vector<std::string> files;
  TListFileSearcher searcher(files);
  searcher.Search(languagesFolder, "*.po");
  for (const std::string& file : files) {
    TLanguageInfo info;
    // One file that cannot be read (a FIFO, no permission, too large) costs its own entry only:
    // the menu lists the others, and the reason goes to standard error.
    try {
      if (!ReadLanguageInfo(file, info)) continue;
    } catch (const std::exception& error) {
      std::fprintf(stderr, "Vantrel: the translation file \"%s\" is left out of the Language menu: %s\n", file.c_str(),
                   error.what());
      continue;
    }
    // The flag's path is only composed here; whether the file exists is tested when the menu is
    // built.
    if (!info.Country.empty()) info.FlagFileName = GetFlagFileName(flagsFolder, info.Country);
    LanguageList.push_back(std::move(info));
  }
  SortLanguages();
}

void TLanguages::SortLanguages() {
  if (LanguageList.size() <= 1) return;
  struct TKeyed {
    std::string Name, Country, Code;
    TLanguageInfo Info;
  };
  // The lower-case keys are made once for each language, not again in every comparison. Name,
  // country and code decide in that order, so two entries of the same name still have a fixed
  // order.
  std::vector<TKeyed> keyed;
  keyed.reserve(LanguageList.size());
  // A braced list is evaluated from left to right, so the three keys are read from info before it
  // is moved away.
  for (TLanguageInfo& info : LanguageList)
    keyed.push_back({UnicodeLowerCase(info.LanguageName), UnicodeLowerCase(info.CountryName),
                     UnicodeLowerCase(info.Code), std::move(info)});
  // std::string compares bytes as unsigned char, so UTF-8 sorts by code point.
  std::sort(keyed.begin(), keyed.end(), [](const TKeyed& a, const TKeyed& b) {
    if (int c = a.Name.compare(b.Name)) return c < 0;
    if (int c = a.Country.compare(b.Country)) return c < 0;
    return a.Code < b.Code;
  });
  LanguageList.clear();
  for (TKeyed& item : keyed) LanguageList.push_back(std::move(item.Info));
}

// On false, info is left as the caller passed it.
bool TLanguages::FindLanguage(const std::string& code, TLanguageInfo& info) const {
  if (SameTextAscii(code, AutomaticCode) || SameTextAscii(code, DefaultCode)) return false;
  for (const TLanguageInfo& item : LanguageList) {
    if (SameTextAscii(item.Code, code)) {
      info = item;
      return true;
    }
  }
  return false;
}

std::string TLanguages::GetLanguageCaption(const TLanguageInfo& info) {
  if (info.LanguageName.empty()) return "[" + info.Code + "]";
  if (info.LanguageNameNative.empty()) return info.LanguageName;
  return info.LanguageName + " - " + info.LanguageNameNative;
}

// ---------------------------------------------------------------- language of the run

bool IsRightToLeftLanguage(const std::string& code) {
  // Only the part before the dash or underscore counts: "he_IL" is tested as "he".
  std::string language = LowerCaseAscii(code);
  if (const std::size_t dash = language.find('-'); dash != std::string::npos)
    language.resize(dash);
  else if (const std::size_t underscore = language.find('_'); underscore != std::string::npos)
    language.resize(underscore);
  static const char* const rightToLeft[] = {"ar", "he", "yi", "dv", "ps", "az", "fa",
                                            "ks", "ku", "pa", "sd", "tk", "ug", "ur"};
  for (const char* item : rightToLeft)
    if (language == item) return true;
  return false;
}

// Tries the command line, then LANG, then the system locale, and stops at the first that gives a
// code. The result is also true when only the fallback is known, as for a system locale without a
// country.
bool TLanguages::DetectLanguage(std::string& languageCode, std::string& fallbackCode) const {
  languageCode.clear();
  fallbackCode.clear();
  // The last option wins, and one without a value after it is ignored. A code given this way has
  // no fallback.
  for (std::size_t i = 0; i + 1 < CommandLine.size(); ++i)
    if (CommandLine[i] == "--LANG" || CommandLine[i] == "--lang") languageCode = CommandLine[i + 1];

  const TEnvironmentLookup environment = Environment ? Environment : TEnvironmentLookup(ProcessEnvironmentValue);
  if (languageCode.empty()) {
    // LANG is the system's locale name here, e.g. de_DE.UTF-8: code de_DE, fallback de.
    std::string code, fallback;
    if (ParseLocaleName(environment("LANG"), code, fallback)) {
      languageCode = code;
      fallbackCode = fallback;
    }
  }
  if (languageCode.empty()) {
    const TSystemLocale locale = SystemLocale ? SystemLocale() : SystemLocaleFromEnvironment(environment);
    fallbackCode = LowerCaseAscii(locale.Language.substr(0, 2));
    // Countries are cut to two letters, which would turn the three-letter PRT into PR; Portugal is
    // therefore mapped to PT by hand.
    const std::string country = UpperCaseAscii(locale.Country) == "PRT" ? "PT" : locale.Country.substr(0, 2);
    if (!country.empty()) languageCode = fallbackCode + "_" + country;
  }
  return !languageCode.empty() || !fallbackCode.empty();
}

// The star stands for the program's part of the name, so de_DE finds "vantrel.de_DE.po". If
// several files fit, the directory's order decides which one is taken.
bool TLanguages::FindLanguageFile(const std::string& folder, const std::string& languageCode, std::string& fileName) {
  fileName.clear();
  if (!IsUsableLanguageCode(languageCode)) return false;
  TFirstFileSearcher searcher;
  searcher.Search(folder, "*." + languageCode + ".po");
  if (searcher.Found) fileName = searcher.FoundFileName;
  return searcher.Found;
}

// The full code is tried before the fallback, for the program's file and for the platform's
// separately, so the two may come from different codes. The result speaks of the program's file
// only.
bool TLanguages::LoadLanguage(const std::string& languagesFolder, const std::string& languageCode,
                              const std::string& fallbackCode) {
  std::string fileName;
  if (!FindLanguageFile(languagesFolder, languageCode, fileName))
    FindLanguageFile(languagesFolder, fallbackCode, fileName);
  const bool found = !fileName.empty();
  if (found) SetTranslationFile(fileName);

  // The platform's own texts, whether or not the program's file was found.
  const std::string platformFolder = WithDelimiter(languagesFolder) + "LCLStrConsts";
  for (const std::string& code : {languageCode, fallbackCode}) {
    if (!IsUsableLanguageCode(code)) continue;
    TFirstFileSearcher searcher;
    searcher.Search(platformFolder, "lclstrconsts." + code + ".po");
    if (searcher.Found) {
      TranslateUnitStrings("LCLStrConsts", searcher.FoundFileName);
      break;
    }
  }
  return found;
}

// The old translator goes first, so that a file that fails to load leaves none of it in place. The
// strings must be translated before the catalogue is moved into the new translator, and the file
// name is recorded last, once everything has been applied.
void TLanguages::SetTranslationFile(const std::string& fileName) {
  SetTranslator(nullptr);
  auto catalogue = std::make_unique<TPOFile>(fileName);
  for (const TResourceString* item : AllResourceStrings())
    item->SetText(catalogue->Translate(item->Identifier(), item->Text()));
  // The same catalogue serves the windows: the file is not read a second time.
  SetTranslator(std::make_unique<TTranslator>(std::move(catalogue)));
  AppliedFileName = fileName;
}

// Translates only the strings whose identifier begins with the module's name and a dot; the dot
// keeps out modules whose names merely start alike. A missing file gives false, not an exception.
bool TLanguages::TranslateUnitStrings(const std::string& moduleName, const std::string& fileName) {
  if (moduleName.empty() || fileName.empty() || !RegularFileExists(fileName)) return false;
  auto catalogue = std::make_shared<TPOFile>(fileName);
  const std::string prefix = moduleName + ".";
  for (const TResourceString* item : AllResourceStrings())
    if (StartsWithText(item->Identifier(), prefix))
      item->SetText(catalogue->Translate(item->Identifier(), item->Text()));
  // Kept for this module alone; the catalogue of any other is freed on return, its texts having
  // been set already.
  if (SameTextAscii(moduleName, "LCLStrConsts")) PlatformCatalogue = std::move(catalogue);
  return true;
}

// Empty codes mean automatic language and automatic direction. An exception while loading does not
// leave this method: it is reported on standard error and the texts go back to English.
void TLanguages::ApplyLanguage(const std::string& languagesFolder, const std::string& languageCode,
                               const std::string& biDiCode) {
  LanguageCode = languageCode.empty() ? AutomaticCode : languageCode;
  BiDiCode = biDiCode.empty() ? "AUTO" : biDiCode;

  TTextDirection languageDirection = TTextDirection::LeftToRight;
  ActiveCode.clear();
  ActiveFallbackCode.clear();
  AppliedFileName.clear();
  TextDirection.reset();
  try {
    if (SameTextAscii(LanguageCode, DefaultCode)) {
      // Built-in English: nothing is read.
    } else if (SameTextAscii(LanguageCode, AutomaticCode)) {
      std::string code, fallback;
      if (DetectLanguage(code, fallback)) {
        ActiveCode = code;
        ActiveFallbackCode = fallback;
        LoadLanguage(languagesFolder, code, fallback);
        // Not reached when LoadLanguage throws, so the direction stays left to right along with
        // the English texts. Its result is not consulted: the direction follows the code even if
        // no file was found.
        if (IsRightToLeftLanguage(code)) languageDirection = TTextDirection::RightToLeft;
      }
    } else {
      // A language chosen by name has no fallback: pt_BR without a file of its own does not turn
      // to pt.
      ActiveCode = LanguageCode;
      LoadLanguage(languagesFolder, LanguageCode, "");
      if (IsRightToLeftLanguage(LanguageCode)) languageDirection = TTextDirection::RightToLeft;
    }
  } catch (const std::exception& error) {
    // Half a translation is worse than none: back to English throughout.
    for (const TResourceString* item : AllResourceStrings()) item->ResetText();
    SetTranslator(nullptr);
    PlatformCatalogue.reset();
    AppliedFileName.clear();
    ActiveCode.clear();
    ActiveFallbackCode.clear();
    std::fprintf(stderr, "Vantrel: %s; the program starts in English.\n", error.what());
  }

  // Decided after the try block, so an explicit LTR or RTL holds even when the translation failed.
  // Any other code leaves TextDirection empty.
  if (SameTextAscii(BiDiCode, "AUTO"))
    TextDirection = languageDirection;
  else if (SameTextAscii(BiDiCode, "LTR"))
    TextDirection = TTextDirection::LeftToRight;
  else if (SameTextAscii(BiDiCode, "RTL"))
    TextDirection = TTextDirection::RightToLeft;
}

// ---------------------------------------------------------------- language menu

// Translated like every other menu item; "Original (English)" stays as it is, so that it can
// be found whatever language is shown.
const TResourceString sAutodetect{"ulanguages.sautodetect", "Autodetect"};
const TResourceString sHowToTranslate{"ulanguages.showtotranslate", "How to translate?"};

std::vector<TLanguageMenuEntry> TLanguages::BuildLanguageMenu() {
  std::vector<TLanguageMenuEntry> entries;
  auto addLanguageItem = [&](const std::string& code, const std::string& caption, const std::string& flag) {
    TLanguageMenuEntry entry;
    entry.Kind = TLanguageMenuEntry::Language;
    // The number is the place the code is about to take in ItemCodes. On a first build with two
    // languages, the built-in English gets 0, Autodetect 1 and the languages 2 and 3. The list is
    // not cleared here, so a second build counts on from 4 and numbers of the earlier menu keep
    // their meaning.
    entry.Number = static_cast<int>(ItemCodes.size());
    ItemCodes.push_back(code);
    entry.Caption = caption;
    // Compared with the choice, not with the language in effect: under automatic detection
    // Autodetect is checked, not the language it found. A checked entry gets no flag.
    entry.Checked = SameTextAscii(code, LanguageCode);
    if (!entry.Checked && !flag.empty() && RegularFileExists(flag)) entry.FlagFileName = flag;
    entries.push_back(std::move(entry));
  };
  auto addSeparatorItem = [&] {
    TLanguageMenuEntry entry;
    entry.Kind = TLanguageMenuEntry::Separator;
    entry.Caption = "-";
    entries.push_back(std::move(entry));
  };

  addLanguageItem(DefaultCode, "Original (English)", "");
  // Without translation files there is nothing to detect, so only the built-in English is offered.
  if (!LanguageList.empty()) {
    addLanguageItem(AutomaticCode, sAutodetect.Text(), "");
    addSeparatorItem();
    for (const TLanguageInfo& info : LanguageList)
      addLanguageItem(info.Code, GetLanguageCaption(info), info.FlagFileName);
  }
  if (OnHowToTranslate) {
    addSeparatorItem();
    TLanguageMenuEntry entry;
    entry.Kind = TLanguageMenuEntry::Command;
    entry.Caption = sHowToTranslate.Text();
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Numbers outside the list are ignored; the sign is tested before the cast, which would turn a
// negative number into a huge one.
void TLanguages::LanguageItemClick(int number) const {
  if (number < 0 || static_cast<std::size_t>(number) >= ItemCodes.size()) return;
  if (OnLanguageSelected) OnLanguageSelected(ItemCodes[static_cast<std::size_t>(number)]);
}

void TLanguages::HowToTranslateClick() const {
  if (OnHowToTranslate) OnHowToTranslate();
}

// AUTOMATIC, DEFAULT and codes not in the list add no language lines; the trim then removes the
// line break left at the end.
std::string TLanguages::LanguageChangedMessage(const std::string& langCode) const {
  std::string message = "You have selected a different language.\r\n\r\nPlease restart the application.\r\n";
  TLanguageInfo info;
  if (FindLanguage(langCode, info)) {
    message += "\r\nLanguage: " + GetLanguageCaption(info);
    if (!info.Translators.empty()) message += "\r\nTranslators: " + info.Translators;
  }
  return TrimControl(message);
}

// Created at the first call, so it can be used during the start-up of other static objects,
// whatever their order.
TLanguages& Languages() {
  static TLanguages languages;
  return languages;
}

}  // namespace vantrel
