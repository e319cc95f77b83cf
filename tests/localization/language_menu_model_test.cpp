/*
 * Checks the language menu as plain data, without a window. BuildLanguageMenu turns the scanned
 * languages, LanguageCode and the installed handlers into a list of entries, which Layout flattens
 * into one line for comparison. The build also fills ItemCodes, where an entry's Number is the
 * index of its code; a click passes that number back and the handler receives the code.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "localization/Languages.h"
#include "localization_test_support.h"

using namespace vantrel;
using vantrel::testing::POHeader;
using vantrel::testing::TScratchFolder;

namespace {

// Only language entries show a number, so the separator appears as a bare "-". A checked entry
// with number 1 reads "Autodetect#1 [x]".
std::string Layout(const std::vector<TLanguageMenuEntry>& entries) {
  std::string text;
  for (const TLanguageMenuEntry& entry : entries) {
    if (!text.empty()) text += " | ";
    text += entry.Caption;
    if (entry.Kind == TLanguageMenuEntry::Language) {
      text += '#';
      text += std::to_string(entry.Number);
    }
    if (entry.Checked) text += " [x]";
    if (!entry.FlagFileName.empty()) text += " (flag)";
  }
  return text;
}

class LanguageMenuModel : public ::testing::Test {
 protected:
  // The flag files hold no real picture: the menu model needs them to exist, not to be decoded.
  void Install() {
    Folder.Write("Languages/Vantrel.de.po", POHeader({"X-Language-Name: German", "X-Language-Name-Native: Deutsch",
                                                      "X-Country: DE", "X-Translators: Anna Beispiel, Bernd Muster"}));
    Folder.Write("Languages/Vantrel.fr.po",
                 POHeader({"X-Language-Name: French", "X-Language-Name-Native: Français", "X-Country: FR"}));
    Folder.Write("Languages/Flags/de.png", "png");
    Folder.Write("Languages/Flags/fr.png", "png");
    Languages.ScanLanguages(Folder.File("Languages"), Folder.File("Languages/Flags"));
  }
  TScratchFolder Folder;
  TLanguages Languages;
};

}  // namespace

// Without translations there is no Autodetect entry, so the setting "AUTOMATIC" leaves nothing
// checked. The help entry is there because its handler is set.
TEST_F(LanguageMenuModel, NoTranslations) {
  Languages.LanguageCode = "AUTOMATIC";
  Languages.OnHowToTranslate = [] {};
  Languages.ScanLanguages(Folder.File("Languages"), Folder.File("Languages/Flags"));
  EXPECT_EQ(Layout(Languages.BuildLanguageMenu()), "Original (English)#0 | - | How to translate?");
  EXPECT_EQ(Languages.ItemCodes, std::vector<std::string>{"DEFAULT"});
}

// French precedes German because the list is sorted by name. No help handler is set, so the menu
// ends with the languages.
TEST_F(LanguageMenuModel, TwoTranslationsInCatalogueOrder) {
  Install();
  Languages.LanguageCode = "AUTOMATIC";
  EXPECT_EQ(Layout(Languages.BuildLanguageMenu()),
            "Original (English)#0 | Autodetect#1 [x] | - | French - Français#2 (flag) | German - Deutsch#3 (flag)");
  EXPECT_EQ(Languages.ItemCodes, (std::vector<std::string>{"DEFAULT", "AUTOMATIC", "fr", "de"}));
}

TEST_F(LanguageMenuModel, CheckMarkIgnoresCaseAndHidesTheFlag) {
  Folder.Write("Languages/x.DE.po", POHeader({"X-Language-Name: German", "X-Country: DE"}));
  Folder.Write("Languages/Flags/de.png", "png");
  Languages.ScanLanguages(Folder.File("Languages"), Folder.File("Languages/Flags"));
  Languages.LanguageCode = "de";
  EXPECT_EQ(Layout(Languages.BuildLanguageMenu()), "Original (English)#0 | Autodetect#1 | - | German#2 [x]");

  // With no translations listed, "de" has no entry to check, and the original language stands
  // alone without a separator.
  TLanguages noFile;
  noFile.LanguageCode = "de";
  EXPECT_EQ(Layout(noFile.BuildLanguageMenu()), "Original (English)#0");
}

TEST_F(LanguageMenuModel, MissingFlagIsNoFlag) {
  Folder.Write("Languages/x.it.po", POHeader({"X-Language-Name: Italian", "X-Country: IT"}));
  Languages.ScanLanguages(Folder.File("Languages"), Folder.File("Languages/Flags"));
  Languages.LanguageCode = "DEFAULT";
  EXPECT_EQ(Layout(Languages.BuildLanguageMenu()), "Original (English)#0 [x] | Autodetect#1 | - | Italian#2");
}

TEST_F(LanguageMenuModel, ClicksReportTheEntrysCode) {
  Install();
  std::vector<std::string> selected;
  int helpClicks = 0;
  Languages.OnLanguageSelected = [&](const std::string& code) { selected.push_back(code); };
  Languages.OnHowToTranslate = [&] { ++helpClicks; };
  const auto entries = Languages.BuildLanguageMenu();
  for (const TLanguageMenuEntry& entry : entries)
    if (entry.Kind == TLanguageMenuEntry::Language) Languages.LanguageItemClick(entry.Number);
  // No entry has this number; the click is ignored, and the list below still holds four codes.
  Languages.LanguageItemClick(99);
  Languages.HowToTranslateClick();
  EXPECT_EQ(selected, (std::vector<std::string>{"DEFAULT", "AUTOMATIC", "fr", "de"}));
  EXPECT_EQ(helpClicks, 1);
}

// The language is looked up without regard to case. The translators line is left out when the
// header names none, and a setting or code that matches no file gives just the two opening
// sentences.
TEST_F(LanguageMenuModel, RestartMessage) {
  Install();
  EXPECT_EQ(Languages.LanguageChangedMessage("de"),
            "You have selected a different language.\r\n\r\nPlease restart the application.\r\n\r\n"
            "Language: German - Deutsch\r\nTranslators: Anna Beispiel, Bernd Muster");
  EXPECT_EQ(Languages.LanguageChangedMessage("FR"),
            "You have selected a different language.\r\n\r\nPlease restart the application.\r\n\r\n"
            "Language: French - Français");
  for (const char* code : {"DEFAULT", "AUTOMATIC", "xx"})
    EXPECT_EQ(Languages.LanguageChangedMessage(code),
              "You have selected a different language.\r\n\r\nPlease restart the application.");
}
