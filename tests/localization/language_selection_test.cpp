/*
 * Checks the way from the user's surroundings to the texts on screen. DetectLanguage turns the
 * command line, the environment and the system locale into a code and a fallback. ApplyLanguage
 * then looks for a file of that code, puts its texts into the resource strings, the window
 * translator and the platform catalogue, and sets the text direction. The fixture replaces all
 * three sources through members of TLanguages, so the machine running the tests has no say. The
 * applied texts are shared by the whole process and outlive a test, hence the resets around each
 * one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "localization/Languages.h"
#include "localization/Translator.h"
#include "localization/WindowText.h"
#include "localization_test_support.h"

using namespace vantrel;
using vantrel::testing::POEntry;
using vantrel::testing::POHeader;
using vantrel::testing::TScratchFolder;

namespace {

// ApplyLanguage is not handed these objects; it reaches them by identifier. The part before the
// first dot is the module, so sTestOk belongs to the platform's texts and the others to "utest".
const TResourceString sTestFiles{"utest.sfiles", "Files"};
const TResourceString sTestFuzzy{"utest.sfuzzy", "Fuzzy"};
const TResourceString sTestOk{"lclstrconsts.qplatformtheme.ok", "OK"};
const TResourceString sTestCount{"utest.scount", "%s file(s) processed."};

using TEnvironmentTable = std::map<std::string, std::string>;

// Resets before and after each test, because the texts and the translator belong to the process
// and not to the Languages member, which goes away with the fixture.
class LanguageSelection : public ::testing::Test {
 protected:
  void SetUp() override { vantrel::testing::ResetTranslations(); }
  void TearDown() override { vantrel::testing::ResetTranslations(); }

  // A system with the given environment and a German locale for Germany unless told otherwise.
  void SetSystem(std::vector<std::string> args, TEnvironmentTable environment, TSystemLocale locale = {"de", "DE"}) {
    Languages.CommandLine = std::move(args);
    // The table is captured by value since the function is kept and called long after SetSystem
    // has returned. A name not in the table reads as empty, the same as a variable set to nothing.
    Languages.Environment = [environment](const std::string& name) {
      auto it = environment.find(name);
      return it == environment.end() ? std::string() : it->second;
    };
    Languages.SystemLocale = [locale] { return locale; };
  }

  // The window text is built from the same word as the resource string: "Dateien" also gives
  // "Dateien apply" for "Apply". One test can so tell from a single argument that both kinds of
  // text were reached. The fuzzy entry is in every such file and must never show up.
  std::string WriteTranslation(const std::string& name, const std::string& files, const std::string& extra = "") {
    return Folder.Write("Languages/" + name, POHeader({"Language: x"}) + POEntry("utest.sfiles", "Files", files) +
                                                 POEntry("utest.sfuzzy", "Fuzzy", "Flou", "fuzzy") +
                                                 POEntry("TFORMTEST.LABEL_A.CAPTION", "Apply", files + " apply") +
                                                 extra);
  }

  // Starts in German by name, with no arguments or environment; what the start writes to
  // standard error.
  std::string StartInGerman() {
    SetSystem({}, {});
    ::testing::internal::CaptureStderr();
    Languages.ApplyLanguage(Folder.File("Languages"), "de", "AUTO");
    return ::testing::internal::GetCapturedStderr();
  }

  TScratchFolder Folder;
  TLanguages Languages;
};

}  // namespace

// The command line comes first, then LANG, then the system locale. Only "--lang" and "--LANG" are
// options, the last one given wins, and "--Lang" is passed over. LANG is cut at the dot or the
// "@", and C or POSIX counts as no language, with or without a character set.
TEST_F(LanguageSelection, DetectionFromCommandLineLangAndLocale) {
  struct {
    std::vector<std::string> Args;
    TEnvironmentTable Environment;
    TSystemLocale Locale;
    // True as soon as either the code or the fallback is filled. A caller cannot rely on the code:
    // a locale with a language but no country gives "" and "de".
    bool Result;
    // Three-letter countries are turned into their two-letter form, not cut short: PRT gives
    // "pt_PT", where cutting would give "pt_PR".
    const char* Code;
    // Stays empty for a language from the command line: "--lang pt_BR" means that one and does not
    // slide to "pt". From LANG or the locale, "de_DE" brings "de" along.
    const char* Fallback;
  } cases[] = {
      {{}, {}, {"de", "DE"}, true, "de_DE", "de"},
      {{"--lang", "fr"}, {}, {"de", "DE"}, true, "fr", ""},
      {{"--LANG", "fr", "--lang", "it"}, {}, {"de", "DE"}, true, "it", ""},
      {{"--Lang", "fr"}, {}, {"de", "DE"}, true, "de_DE", "de"},
      {{"x", "--lang"}, {}, {"de", "DE"}, true, "de_DE", "de"},  // no value behind the option
      {{"--lang", "pt_BR"}, {{"LANG", "de_DE.UTF-8"}}, {}, true, "pt_BR", ""},
      {{}, {{"LANG", "de_DE.UTF-8"}}, {}, true, "de_DE", "de"},
      {{}, {{"LANG", "fr_FR.UTF-8@euro"}}, {}, true, "fr_FR", "fr"},
      {{}, {{"LANG", "sr@latin"}}, {}, true, "sr", "sr"},
      {{}, {{"LANG", "C"}}, {"de", "DE"}, true, "de_DE", "de"},  // the system locale decides
      {{}, {{"LANG", "POSIX"}}, {}, false, "", ""},
      {{}, {{"LANG", "C.UTF-8"}}, {}, false, "", ""},
      {{}, {}, {"pt", "PRT"}, true, "pt_PT", "pt"},
      {{}, {}, {"de", "DEU"}, true, "de_DE", "de"},
      {{}, {}, {"", "DE"}, true, "_DE", ""},
      {{}, {}, {"de", ""}, true, "", "de"},
      {{}, {}, {}, false, "", ""},
  };
  for (const auto& item : cases) {
    SetSystem(item.Args, item.Environment, item.Locale);
    // Both outputs must be overwritten even when nothing is detected; the expected values are
    // empty then.
    std::string code = "stale", fallback = "stale";
    EXPECT_EQ(Languages.DetectLanguage(code, fallback), item.Result) << item.Code;
    EXPECT_EQ(code, item.Code);
    EXPECT_EQ(fallback, item.Fallback) << item.Code;
  }
}

// LC_ALL goes before LC_MESSAGES, and that before LANG. The first one that is set decides for
// good: LC_ALL=C gives no language, although LC_MESSAGES names French.
TEST_F(LanguageSelection, SystemLocaleFromTheEnvironmentFollowsTheCLibraryOrder) {
  struct {
    TEnvironmentTable Environment;
    const char* Language;
    const char* Country;
  } cases[] = {
      {{{"LANG", "C"}, {"LC_ALL", "de_DE.UTF-8"}}, "de", "DE"},
      {{{"LC_MESSAGES", "fr_CA.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, "fr", "CA"},
      {{{"LC_ALL", "C"}, {"LC_MESSAGES", "fr_CA.UTF-8"}}, "", ""},
      {{{"LANG", "it"}}, "it", ""},
      {{}, "", ""},
  };
  for (const auto& item : cases) {
    const TSystemLocale locale = SystemLocaleFromEnvironment([&](const std::string& name) {
      auto it = item.Environment.find(name);
      return it == item.Environment.end() ? std::string() : it->second;
    });
    EXPECT_EQ(locale.Language, item.Language);
    EXPECT_EQ(locale.Country, item.Country);
  }
  // LANG=C LC_ALL=de_DE.UTF-8 as a whole: German through the system locale.
  SetSystem({}, {{"LANG", "C"}, {"LC_ALL", "de_DE.UTF-8"}});
  // SetSystem has just put in a fixed German locale, which would give the expected text by itself.
  // Taking the function away makes detection work the locale out from the environment, so the
  // result really comes from LC_ALL. This has to follow SetSystem.
  Languages.SystemLocale = nullptr;
  WriteTranslation("x.de.po", "Dateien");
  // LANG=C is no language, so LC_ALL gives "de_DE". No file has that code, and the fallback "de"
  // finds x.de.po.
  Languages.ApplyLanguage(Folder.File("Languages"), "AUTOMATIC", "AUTO");
  EXPECT_EQ(sTestFiles.Text(), "Dateien");
}

TEST_F(LanguageSelection, GermanLocaleAppliesTheFallbackFileAndThePlatformTexts) {
  SetSystem({}, {});
  WriteTranslation("x.de.po", "Dateien", POEntry("lclstrconsts.qplatformtheme.ok", "OK", "OK aus dem Programm"));
  Folder.Write("Languages/LCLStrConsts/lclstrconsts.de.po",
               POHeader({"Language: de"}) + POEntry("lclstrconsts.qplatformtheme.ok", "OK", "Okay") +
                   POEntry("lclstrconsts.qlineedit.copy", "&Copy", "&Kopieren"));
  // Empty settings stand for automatic choice; the next two checks show that they are stored as
  // the full words.
  Languages.ApplyLanguage(Folder.File("Languages"), "", "");
  EXPECT_EQ(Languages.LanguageCode, "AUTOMATIC");
  EXPECT_EQ(Languages.BiDiCode, "AUTO");
  EXPECT_EQ(Languages.AppliedFileName, Folder.File("Languages/x.de.po"));
  EXPECT_EQ(sTestFiles.Text(), "Dateien");
  EXPECT_EQ(sTestFuzzy.Text(), "Fuzzy");  // fuzzy entries stay English
  EXPECT_EQ(sTestOk.Text(), "Okay");      // the platform's own file wins
  ASSERT_TRUE(Languages.PlatformCatalogue);
  // No resource string in this test has this identifier, so the text can only be seen through the
  // catalogue itself.
  EXPECT_EQ(Languages.PlatformCatalogue->Translate("lclstrconsts.qlineedit.copy", "&Copy"), "&Kopieren");
  ASSERT_NE(Translator(), nullptr);
  EXPECT_EQ(TranslateWindowText("TFORMTEST.LABEL_A.CAPTION", "Apply"), "Dateien apply");
  // Another identifier with the same English text: through the msgid.
  EXPECT_EQ(TranslateWindowText("TFORMOTHER.BUTTON_B.CAPTION", "Apply"), "Dateien apply");
  // Neither the identifier nor the English text has an entry, so the English text comes back as it
  // was passed in.
  EXPECT_EQ(TranslateWindowText("TFORMOTHER.BUTTON_C.CAPTION", "Close"), "Close");
  EXPECT_EQ(Languages.TextDirection, TTextDirection::LeftToRight);
}

// A translation may not bring in placeholders that its English text lacks, whichever way it is
// delivered. "%s" once against eight times, "%s" against "%n", and none against "%1" are each
// refused; the English text is used for that entry alone.
TEST_F(LanguageSelection, AppliedTranslationsKeepThePlaceholdersOfTheEnglishTexts) {
  // The program's file and the platform's own: module strings, window texts and Qt's texts.
  SetSystem({}, {});
  WriteTranslation("x.de.po", "Dateien",
                   POEntry("utest.scount", "%s file(s) processed.", "%s %s %s %s %s %s %s %s") +
                       POEntry("TFORMTEST.LABEL_B.CAPTION", "Width (%s):", "Breite %n") +
                       POEntry("lclstrconsts.qplatformtheme.ok", "OK", "%1 OK"));
  Folder.Write("Languages/LCLStrConsts/lclstrconsts.de.po",
               POHeader({"Language: de"}) + POEntry("lclstrconsts.qlineedit.copy", "&Copy", "%1 &Kopieren"));
  ::testing::internal::CaptureStderr();
  Languages.ApplyLanguage(Folder.File("Languages"), "de", "AUTO");
  EXPECT_EQ(TranslateWindowText("TFORMTEST.LABEL_B.CAPTION", "Width (%s):"), "Width (%s):");
  ASSERT_TRUE(Languages.PlatformCatalogue);
  EXPECT_EQ(Languages.PlatformCatalogue->Translate("lclstrconsts.qlineedit.copy", "&Copy"), "&Copy");
  // The capture ends only after the two lookups above, so a note written during a lookup counts as
  // well as one written while the files are applied.
  const std::string notes = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(sTestFiles.Text(), "Dateien") << "the rest of the file is used";
  EXPECT_EQ(sTestCount.Text(), "%s file(s) processed.");
  EXPECT_EQ(sTestOk.Text(), "OK");
  for (const char* identifier :
       {"utest.scount", "TFORMTEST.LABEL_B.CAPTION", "lclstrconsts.qplatformtheme.ok", "lclstrconsts.qlineedit.copy"})
    EXPECT_NE(notes.find(std::string("\"") + identifier + "\""), std::string::npos) << identifier << " in\n" << notes;
  EXPECT_EQ(notes.find("starts in English"), std::string::npos) << "the language stays";
}

TEST_F(LanguageSelection, WhichFileIsApplied) {
  WriteTranslation("x.fr.po", "Fichiers");
  // Upper case on purpose: the setting "de" must still find this file.
  WriteTranslation("x.DE.po", "Dateien");
  WriteTranslation("x.it.po", "File italiani");
  struct {
    std::vector<std::string> Args;
    TEnvironmentTable Environment;
    const char* Setting;
    const char* Expected;
  } cases[] = {
      {{"--lang", "fr"}, {}, "AUTOMATIC", "Fichiers"},  // even on a German system
      {{"--LANG", "fr", "--lang", "it"}, {}, "automatic", "File italiani"},
      {{"--lang", "fr"}, {}, "de", "Dateien"},  // a set language: the command line is not asked
      {{}, {{"LANG", "fr_FR.UTF-8"}}, "AUTOMATIC", "Fichiers"},
      {{}, {}, "DEFAULT", "Files"},
      {{"--lang", "nl"}, {}, "AUTOMATIC", "Files"},    // no file, no fallback from the command line
      {{"--lang", "../x"}, {}, "AUTOMATIC", "Files"},  // no path in a code
      {{"--lang", "*"}, {}, "AUTOMATIC", "Files"},     // no mask in a code
  };
  for (const auto& item : cases) {
    // Without this, a case that expects English could meet the texts of the case before it.
    vantrel::testing::ResetTranslations();
    SetSystem(item.Args, item.Environment);
    Languages.ApplyLanguage(Folder.File("Languages"), item.Setting, "AUTO");
    EXPECT_EQ(sTestFiles.Text(), item.Expected) << item.Setting;
    // A translator is installed exactly when a file was applied, and "Files" is the English text,
    // so it stands for no file. With "--lang nl" that holds although the system is German and a
    // German file is there.
    EXPECT_EQ(Translator() != nullptr, std::string(item.Expected) != "Files") << item.Setting;
  }
}

TEST_F(LanguageSelection, TextDirection) {
  WriteTranslation("x.de.po", "Dateien");
  struct {
    const char* Setting;
    const char* BiDi;
    // Empty where no direction is to be set, as for the unknown word "xyz".
    std::optional<TTextDirection> Expected;
  } cases[] = {
      {"DEFAULT", "AUTO", TTextDirection::LeftToRight}, {"DEFAULT", "", TTextDirection::LeftToRight},
      {"ar", "auto", TTextDirection::RightToLeft},  // no x.ar.po: English, laid out right to left
      {"de", "AUTO", TTextDirection::LeftToRight},      {"DEFAULT", "RTL", TTextDirection::RightToLeft},
      {"ar", "ltr", TTextDirection::LeftToRight},       {"ar", "xyz", std::nullopt},
  };
  for (const auto& item : cases) {
    SetSystem({}, {});
    // Clears the direction of the case before; otherwise "xyz" would be compared with a leftover
    // value.
    Languages.TextDirection.reset();
    Languages.ApplyLanguage(Folder.File("Languages"), item.Setting, item.BiDi);
    EXPECT_EQ(Languages.TextDirection, item.Expected) << item.Setting << " " << item.BiDi;
  }
  // Automatic detection: the detected code decides, not its fallback.
  vantrel::testing::ResetTranslations();
  // Gives the code "he_IL" with the fallback "he". There is no file for either, so the layout
  // turns right to left while the texts stay English.
  SetSystem({}, {}, {"he", "IL"});
  Languages.ApplyLanguage(Folder.File("Languages"), "AUTOMATIC", "AUTO");
  EXPECT_EQ(Languages.TextDirection, TTextDirection::RightToLeft);
  EXPECT_EQ(sTestFiles.Text(), "Files");
}

// The code is lower-cased and compared by whole parts, not by its first two letters, or "arab"
// would pass as "ar". "ug-CN_x" is cut at the "-" and leaves "ug".
TEST_F(LanguageSelection, RightToLeftLanguages) {
  const std::pair<const char*, bool> cases[] = {
      {"ar_SA", true},        {"he-IL", true}, {"FA", true},  {"ur", true},      {"en_US", false},
      {"he_IL.UTF-8", false},  // the part before the first "-" is he_il.utf
      {"arab", false},        {"", false},     {"de", false}, {"ug-CN_x", true},
  };
  for (const auto& [code, expected] : cases) EXPECT_EQ(IsRightToLeftLanguage(code), expected) << code;
}

TEST_F(LanguageSelection, UnreadableTranslationStartsInEnglishAndSaysSoOnce) {
  const std::string file = WriteTranslation("x.de.po", "Dateien");
  // The start of the file is still a good translation; only its size, ten bytes over the limit,
  // makes it unreadable.
  ASSERT_EQ(::truncate(file.c_str(), static_cast<off_t>(MaxTranslationFileSize) + 10), 0);
  // A start that merely skipped the file would leave this text standing. The check for "Files"
  // shows that English is put back.
  sTestFiles.SetText("stale");
  const std::string output = StartInGerman();
  EXPECT_EQ(sTestFiles.Text(), "Files");
  EXPECT_EQ(Translator(), nullptr);
  EXPECT_NE(output.find(file), std::string::npos) << output;
  EXPECT_NE(output.find("starts in English"), std::string::npos) << output;
  // The first line break is also the last character, so there is exactly one message and it is
  // complete.
  EXPECT_EQ(output.find('\n'), output.size() - 1) << output;  // one line
  EXPECT_EQ(Languages.TextDirection, TTextDirection::LeftToRight);
}

TEST_F(LanguageSelection, AFifoInTheLanguagesFolderIsAnUnreadableFile) {
  // Neither the language list nor the start may wait for a writer of a FIFO.
  Folder.Write("Languages/LCLStrConsts/.keep", "");
  // Both the program's file and the platform's are FIFOs, as each is read on its own. The .keep
  // file is there because mkfifo does not create the folder it needs.
  for (const char* name : {"Languages/x.de.po", "Languages/LCLStrConsts/lclstrconsts.de.po"})
    ASSERT_EQ(::mkfifo(Folder.File(name).c_str(), 0600), 0);
  // The scan leaves it out, as any file that cannot be read, with a note.
  ::testing::internal::CaptureStderr();
  Languages.ScanLanguages(Folder.File("Languages"), Folder.File("Languages/Flags"));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("is left out of the Language menu"), std::string::npos);
  EXPECT_TRUE(Languages.LanguageList.empty());
  // The scan and the start read the files separately, so the start has to pass the same test. It
  // reports in its own words, naming the program's file.
  const std::string output = StartInGerman();
  EXPECT_EQ(sTestFiles.Text(), "Files");
  EXPECT_EQ(Translator(), nullptr);
  EXPECT_NE(output.find(Folder.File("Languages/x.de.po")), std::string::npos) << output;
  EXPECT_NE(output.find("starts in English"), std::string::npos) << output;
}

TEST_F(LanguageSelection, TranslateUnitStringsTouchesOnlyItsModule) {
  const std::string file = Folder.Write(
      "m.po", POEntry("utest.sfiles", "Files", "Dateien") + POEntry("lclstrconsts.qplatformtheme.ok", "OK", "Okay"));
  // The module name ignores case: "UTEST" takes the entries under "utest". The same file holds a
  // text for sTestOk, which must stay English because it belongs to another module.
  EXPECT_TRUE(Languages.TranslateUnitStrings("UTEST", file));
  EXPECT_EQ(sTestFiles.Text(), "Dateien");
  EXPECT_EQ(sTestOk.Text(), "OK");
  // An empty module name does not mean all modules; it is refused, as a missing file is below.
  EXPECT_FALSE(Languages.TranslateUnitStrings("", file));
  EXPECT_FALSE(Languages.TranslateUnitStrings("utest", Folder.File("none.po")));
}

// No translator is installed here, so recording works without one. Texts are kept in the order
// they were first asked for, B before A, and the second B adds nothing.
TEST_F(LanguageSelection, RecordingKeepsEachWindowTextOnce) {
  StartRecordingWindowTexts();
  TranslateWindowText("TFORMA.B.CAPTION", "B");
  TranslateWindowText("TFORMA.A.CAPTION", "A");
  TranslateWindowText("TFORMA.B.CAPTION", "B");
  const auto recorded = StopRecordingWindowTexts();
  TranslateWindowText("TFORMA.C.CAPTION", "C");
  ASSERT_EQ(recorded.size(), 2u);
  EXPECT_EQ(recorded[0], std::make_pair(std::string("TFORMA.B.CAPTION"), std::string("B")));
  EXPECT_EQ(recorded[1].first, "TFORMA.A.CAPTION");
  // Stopping hands the record over and ends it. This second stop is empty, so the first pair of
  // texts is gone and "C", asked for after the first stop, was not kept.
  EXPECT_TRUE(StopRecordingWindowTexts().empty());
}
