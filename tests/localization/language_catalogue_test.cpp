/*
 * Checks how translation files become a list of languages to choose from. Small PO files in a
 * scratch folder are followed through the catalogue: the code comes from the file name, the other
 * fields from the strings of the header entry, and ScanLanguages gathers the results in
 * LanguageList. A new scan replaces that list, and FindLanguage answers from it, so the sort order
 * decides between files of the same code. Header reading from text, sorting and mask matching are
 * also tested directly, without files. A file that cannot be read costs its own entry and a note
 * on standard error, not the scan.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "localization/Languages.h"
#include "localization_test_support.h"

using namespace vantrel;
using vantrel::testing::POHeader;
using vantrel::testing::TScratchFolder;

// The code is what stands between the last two dots of the bare file name, so "a.b.fr.PO" gives
// "fr". "de.po" has one dot and gives nothing, and "/some.dir/de.po" must not borrow the dot of
// its folder. The extension has to be "po" in either case; "pot" does not count.
TEST(LanguageCatalogue, CodeFromFileName) {
  const std::pair<const char*, const char*> cases[] = {
      {"x.de.po", "de"},       {"/a/b/x.pt_BR.po", "pt_BR"},     {"a.b.fr.PO", "fr"}, {"de.po", ""}, {"x.de.pot", ""},
      {"/some.dir/de.po", ""}, {"/l/x.sr@latin.po", "sr@latin"}, {"x.de.", ""},       {"", ""},
  };
  for (const auto& [name, code] : cases) EXPECT_EQ(TLanguages::GetLanguageCodeFromFileName(name), code) << name;
}

TEST(LanguageCatalogue, HeaderFieldsCaptionAndFlag) {
  TScratchFolder folder;
  const std::string file = folder.Write(
      "Languages/x.de.po",
      "# comment\n" + POHeader({"Language: de", "X-Language-Name: German", "X-Language-Name-Native: Deutsch",
                                "X-Country: DE", "X-Country-Name: Deutschland", "X-Translators: Anna Beispiel"}));
  TLanguageInfo info;
  ASSERT_TRUE(TLanguages::ReadLanguageInfo(file, info));
  EXPECT_EQ(info.FileName, file);
  EXPECT_EQ(info.Code, "de");
  EXPECT_EQ(info.Language, "de");
  EXPECT_EQ(info.LanguageName, "German");
  EXPECT_EQ(info.LanguageNameNative, "Deutsch");  // not taken by the shorter key
  EXPECT_EQ(info.Country, "DE");
  EXPECT_EQ(info.CountryName, "Deutschland");
  EXPECT_EQ(info.Translators, "Anna Beispiel");
  EXPECT_EQ(TLanguages::GetLanguageCaption(info), "German - Deutsch");

  TLanguages languages;
  languages.ScanLanguages(folder.File("Languages"), folder.File("Languages/Flags"));
  ASSERT_EQ(languages.LanguageList.size(), 1u);
  // The test writes no such picture: the scan names the flag from the country without asking
  // whether the file is there.
  EXPECT_EQ(languages.LanguageList[0].FlagFileName, folder.File("Languages/Flags/de.png"));
  // The country is lower-cased, and a slash is added only when the folder does not end in one, as
  // the next check shows.
  EXPECT_EQ(TLanguages::GetFlagFileName("/f", "BR"), "/f/br.png");
  EXPECT_EQ(TLanguages::GetFlagFileName("/f/", "at"), "/f/at.png");
}

TEST(LanguageCatalogue, KeysIgnoreCaseAndValuesAreTrimmed) {
  TScratchFolder folder;
  // Spaces and a tab around the values must go, and the unknown key "Other" must do no harm.
  const std::string file =
      folder.Write("x.pt_BR.po", POHeader({"x-language-name:   German   ", "X-LANGUAGE-NAME-NATIVE:\tNativo",
                                           "Language: a", "Language: b", "Other: ignored"}));
  TLanguageInfo info;
  ASSERT_TRUE(TLanguages::ReadLanguageInfo(file, info));
  EXPECT_EQ(info.LanguageName, "German");
  EXPECT_EQ(info.Language, "b");  // a later key overwrites

  const std::string noName = folder.Write("y.pt_BR.po", POHeader({"X-Language-Name-Native: Português"}));
  ASSERT_TRUE(TLanguages::ReadLanguageInfo(noName, info));
  // The same info still held "German" from the first file, so this also shows that a read clears
  // the old fields. Without an English name the caption is the code in brackets, even though a
  // native name is known.
  EXPECT_EQ(TLanguages::GetLanguageCaption(info), "[pt_BR]");
  info.LanguageNameNative.clear();
  info.LanguageName = "Portuguese";
  // With no native name the " - " is dropped too.
  EXPECT_EQ(TLanguages::GetLanguageCaption(info), "Portuguese");
}

// A header line is one quoted string, not one line of its decoded text. The value of "Language"
// therefore runs on to the end of the string, over the line break and the country behind it. Only
// the CR LF at the very end is trimmed, no country is found, and without a country there is no
// flag name.
TEST(LanguageCatalogue, EscapedLineBreakKeepsOneQuotedStringOneHeaderLine) {
  TScratchFolder folder;
  const std::string file =
      folder.Write("Languages/x.de.po", "msgid \"\"\nmsgstr \"Language: de\\nX-Country: DE\\n\"\n");
  std::vector<std::string> lines;
  ASSERT_TRUE(TLanguages::ReadPOHeader(file, lines));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Language: de\r\nX-Country: DE\r\n");
  TLanguages languages;
  languages.ScanLanguages(folder.File("Languages"), folder.File("Flags"));
  ASSERT_EQ(languages.LanguageList.size(), 1u);
  EXPECT_EQ(languages.LanguageList[0].Language, "de\r\nX-Country: DE");
  EXPECT_EQ(languages.LanguageList[0].Country, "");
  EXPECT_EQ(languages.LanguageList[0].FlagFileName, "");
}

// The result says whether the msgstr of the entry with the empty msgid was reached, not whether it
// held anything useful.
TEST(LanguageCatalogue, HeaderReadingStates) {
  struct {
    const char* Text;
    bool Result;
    // One element for each quoted string, beginning with the one on the msgstr line itself. That
    // is why the usual empty msgstr gives a first element of "" before "Language: de".
    std::vector<std::string> Lines;
  } cases[] = {
      // Stops at the first line behind the msgstr block not beginning with a quote.
      {"msgid \"\"\nmsgstr \"\"\n\"Language: de\\n\"\n\n\"X-Country: DE\\n\"\n", true, {"", "Language: de\r\n"}},
      {"msgid \"\"\nmsgstr \"\"\n\"A\"\n#, fuzzy\n\"B\"\n", true, {"", "A"}},
      // The msgid's continuation lines are passed over.
      {"#, fuzzy\nmsgid \"\"\n\"ignored\"\nmsgstr \"X: 1\"\n", true, {"X: 1"}},
      {"msgid \"\"\nmsgstr \"\"", true, {""}},  // reached, though nothing is in it
      {"msgid \"Hello\"\nmsgstr \"Hallo\"\n", false, {}},
      {"msgid \"\"\n\"no msgstr\"\n", false, {}},
      {"  msgid \"\"\nmsgstr \"\"\n", false, {}},  // compared at the very start of the line
      {"MSGID \"\"\nmsgstr \"\"\n", false, {}},
      {"", false, {}},
  };
  for (const auto& item : cases) {
    // The old content must be gone even when the function returns false, since the expected list
    // is empty then.
    std::vector<std::string> lines{"stale"};
    EXPECT_EQ(TLanguages::ReadPOHeaderFromText(item.Text, lines), item.Result) << item.Text;
    EXPECT_EQ(lines, item.Lines) << item.Text;
  }
}

TEST(LanguageCatalogue, ScanListsOnlyTranslationsWithHeaders) {
  TScratchFolder folder;
  const std::string header = POHeader({"X-Language-Name: Test"});
  folder.Write("L/de.po", header);                                   // no code
  folder.Write("L/x.de.PO", header);                                 // listed, code de
  folder.Write("L/x.fr.po", "msgid \"Hello\"\nmsgstr \"Salut\"\n");  // no header entry
  folder.Write("L/x.it.po", "msgid \"\"\n\n");                       // header msgid without msgstr
  folder.Write("L/x.es.txt", header);
  folder.Write("L/sub/x.nl.po", header);  // subfolders are not entered
  TLanguages languages;
  languages.ScanLanguages(folder.File("L"), folder.File("L/Flags"));
  ASSERT_EQ(languages.LanguageList.size(), 1u);
  EXPECT_EQ(languages.LanguageList[0].Code, "de");

  // A missing folder is no error, but it must not leave the language of the scan before in the
  // list.
  languages.ScanLanguages(folder.File("missing"), folder.File("missing/Flags"));
  EXPECT_TRUE(languages.LanguageList.empty());
}

TEST(LanguageCatalogue, SortingByFullUnicodeLowerCase) {
  TLanguages languages;
  auto info = [](const char* code, const char* name, const char* country) {
    TLanguageInfo result;
    result.Code = code;
    result.LanguageName = name;
    result.CountryName = country;
    return result;
  };
  languages.LanguageList = {info("en", "English", ""), info("de_CH", "Deutsch", "Schweiz"),
                            info("de_DE", "deutsch", "Deutschland")};
  // "Deutsch" and "deutsch" are equal once lower-cased, so the country name decides: "deutschland"
  // comes before "schweiz", although the code de_CH would sort before de_DE.
  languages.SortLanguages();
  ASSERT_EQ(languages.LanguageList.size(), 3u);
  EXPECT_EQ(languages.LanguageList[0].Code, "de_DE");
  EXPECT_EQ(languages.LanguageList[1].Code, "de_CH");
  EXPECT_EQ(languages.LanguageList[2].Code, "en");

  // Beyond A to Z: Ω and ω, Ä and ä are equal once lower-cased; the code decides.
  languages.LanguageList = {info("b", "ΩMEGA", ""), info("a", "ωmega", ""), info("d", "Äb", ""), info("c", "äb", ""),
                            info("e", "Zulu", "")};
  languages.SortLanguages();
  std::string order;
  for (const TLanguageInfo& item : languages.LanguageList) order += item.Code;
  EXPECT_EQ(order, "ecdab");  // "zulu" < "äb" (U+00E4) < "ωmega" (U+03C9) byte for byte
  // One letter may become two code points: İ turns into i and the combining dot U+0307, the bytes
  // CC 87. The result can thus differ in length from the input.
  EXPECT_EQ(UnicodeLowerCase("ÉCOLE İ"), "école i\xCC\x87");
}

TEST(LanguageCatalogue, FindLanguage) {
  TScratchFolder folder;
  folder.Write("L/x.de.po", POHeader({"X-Language-Name: German", "X-Country-Name: B"}));
  folder.Write("L/y.de.po", POHeader({"X-Language-Name: German", "X-Country-Name: A"}));
  folder.Write("L/z.automatic.po", POHeader({"X-Language-Name: Auto"}));
  folder.Write("L/z.Default.po", POHeader({"X-Language-Name: Def"}));
  TLanguages languages;
  languages.ScanLanguages(folder.File("L"), folder.File("L/Flags"));
  // All four files are listed, so the refusals of "automatic" and "Default" below come from
  // FindLanguage. Both words are settings, and a file with such a code must not be taken for a
  // language.
  EXPECT_EQ(languages.LanguageList.size(), 4u);
  TLanguageInfo found;
  ASSERT_TRUE(languages.FindLanguage("DE", found));
  EXPECT_EQ(found.FileName, folder.File("L/y.de.po"));  // the one that sorts first
  EXPECT_FALSE(languages.FindLanguage("automatic", found));
  EXPECT_FALSE(languages.FindLanguage("Default", found));
  EXPECT_FALSE(languages.FindLanguage("fr", found));
}

TEST(LanguageCatalogue, UnreadableFilesAreLeftOutWithANote) {
  TScratchFolder folder;
  const std::string large = folder.Write("L/x.de.po", POHeader({"X-Language-Name: German"}));
  // Growing the file fills it with zero bytes and keeps the good header at its start, so only the
  // size, one byte over the limit, can rule it out.
  ASSERT_EQ(::truncate(large.c_str(), static_cast<off_t>(MaxTranslationFileSize) + 1), 0);
  const std::string fifo = folder.File("L/x.it.po");
  // An ordinary open of a FIFO for reading waits for a writer. None ever comes here, so a scan
  // that opened it that way would hang.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  folder.Write("L/x.fr.po", POHeader({"X-Language-Name: French"}));
  TLanguages languages;
  ::testing::internal::CaptureStderr();
  languages.ScanLanguages(folder.File("L"), folder.File("L/Flags"));
  const std::string notes = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(languages.LanguageList.size(), 1u);
  EXPECT_EQ(languages.LanguageList[0].Code, "fr");
  for (const std::string& file : {large, fifo})
    EXPECT_NE(notes.find("\"" + file + "\" is left out of the Language menu: "), std::string::npos) << notes;
}

TEST(LanguageCatalogue, MasksIgnoreCase) {
  EXPECT_TRUE(MatchesMask("x.DE.Po", "*.de.po"));
  // The star may stand for nothing at all.
  EXPECT_TRUE(MatchesMask(".de.po", "*.de.po"));
  // The text behind the star has to match the end of the name, and "_DE.po" is not ".de.po".
  EXPECT_FALSE(MatchesMask("x.de_DE.po", "*.de.po"));
  EXPECT_TRUE(MatchesMask("lclstrconsts.de.po", "lclstrconsts.de.po"));
  EXPECT_TRUE(MatchesMask("abc", "a?c"));
  // The mask must cover the whole name, so the "d" left over makes it fail.
  EXPECT_FALSE(MatchesMask("abcd", "a?c"));
}
