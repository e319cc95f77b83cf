/*
 * Builds the Language menu from catalogues and flag pictures written to a scratch folder, triggers
 * its entries and checks the marks, the messages and the stored setting. Two values are kept
 * apart: Languages().LanguageCode, the applied language, decides which entry is marked, while
 * Settings().LanguageCode, the stored one, decides whether a choice counts as a change. Both are
 * shared by the whole process, so the fixture clears them before each of its tests. Files and the
 * applied language must be in place before Build, which fills the menu from them. The last tests
 * cover the texts of Qt itself and the text direction.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QMenu>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "localization/Languages.h"
#include "localization/Translator.h"
#include "platform/ResourceString.h"
#include "settings/Settings.h"
#include "support/ScratchFolder.h"
#include "ui/LanguageMenu.h"
#include "ui/MessageBoxes.h"
#include "ui/ProgramLinks.h"
#include "ui/QtTranslator.h"

using namespace vantrel;

namespace {

// Makes the application once for the whole process. QApplication keeps referring to argc and argv
// for as long as it lives, so they are static and not local; the name is an array because argv
// needs writable characters.
void EnsureApplication() {
  static int argc = 1;
  static char name[] = "vantrel_ui_tests";
  static char* argv[] = {name, nullptr};
  if (!QCoreApplication::instance()) new QApplication(argc, argv);
}

// A scratch folder that can also hold a flag picture.
class TScratch : public vantrel::testing::TScratchFolder {
 public:
  std::string Path(const std::string& relative) const { return File(relative); }
  // Writes a real PNG and makes its folder first. The ASSERT leaves only this function when saving
  // fails, not the test that called it.
  void WriteFlag(const std::string& relative) const {
    std::filesystem::create_directories(std::filesystem::path(File(relative)).parent_path());
    QImage image(16, 11, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(File(relative)), "PNG"));
  }
};

// Builds the header of a PO catalogue: the entry with the empty msgid, whose msgstr holds the
// fields. An empty argument leaves its line out, so Header("French", "", "") has the language name
// alone. The closing blank line ends the entry, so that further entries can be appended. The
// doubled backslashes put a literal \n into the file, as the format wants it.
std::string Header(const std::string& name, const std::string& native, const std::string& country,
                   const std::string& translators = "") {
  std::string text = "msgid \"\"\nmsgstr \"\"\n\"X-Language-Name: " + name + "\\n\"\n";
  if (!native.empty()) text += "\"X-Language-Name-Native: " + native + "\\n\"\n";
  if (!country.empty()) text += "\"X-Country: " + country + "\\n\"\n";
  if (!translators.empty()) text += "\"X-Translators: " + translators + "\\n\"\n";
  return text + "\n";
}

class LanguageMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureApplication();
    Languages() = TLanguages{};
    Settings().LanguageCode.clear();
    // Records each request and answers OK at once, so no box opens and waits for a click.
    SetMessageBoxHandler([this](const TMessageRequest& request) {
      Messages.push_back(request);
      return QMessageBox::Ok;
    });
  }
  void TearDown() override {
    // The handler holds a pointer to this fixture, so it has to go before the fixture does.
    SetMessageBoxHandler({});
    Languages() = TLanguages{};
    SetTranslator(nullptr);
    // Resource strings outlive the test; a translation applied in one must not show up in the
    // next.
    for (const TResourceString* item : AllResourceStrings()) item->ResetText();
  }
  // Only the German catalogue names a translator, so the two together cover the message with and
  // without that line.
  void InstallGermanAndFrench() {
    Folder.Write("Languages/Vantrel.de.po", Header("German", "Deutsch", "DE", "Anna Beispiel"));
    Folder.Write("Languages/Vantrel.fr.po", Header("French", "Français", "FR"));
    Folder.WriteFlag("Languages/Flags/de.png");
    Folder.WriteFlag("Languages/Flags/fr.png");
  }
  void Build() { BuildLanguageMenu(Menu, &Window, Folder.Path("Languages"), Folder.Path("Languages/Flags")); }
  // Finds an entry by its caption without the & marks, which only name the shortcut letter. A
  // caption that is not there is recorded as a failure and gives null.
  QAction* Entry(const QString& caption) {
    for (QAction* action : Menu.actions())
      if (QString(action->text()).remove('&') == caption) return action;
    ADD_FAILURE() << "no entry " << caption.toStdString();
    return nullptr;
  }
  // Turns the menu into one string per entry, so that a whole menu is compared at once: a
  // separator is "-", a marked entry ends in " [x]", one with a picture in " (flag)".
  std::vector<std::string> Layout() {
    std::vector<std::string> layout;
    for (QAction* action : Menu.actions()) {
      std::string text = action->isSeparator() ? "-" : action->text().toStdString();
      if (action->isChecked()) text += " [x]";
      if (!action->icon().isNull()) text += " (flag)";
      layout.push_back(text);
    }
    return layout;
  }

  TScratch Folder;
  // Built after the application exists.
  std::unique_ptr<QWidget> WindowHolder = (EnsureApplication(), std::make_unique<QWidget>());
  QWidget& Window = *WindowHolder;
  // Declared below the window holder, as members are built in this order: the application exists
  // by the time the menu is made, and the menu is destroyed before the window.
  std::unique_ptr<QMenu> MenuHolder = std::make_unique<QMenu>();
  QMenu& Menu = *MenuHolder;
  std::vector<TMessageRequest> Messages;
};

const QString Restart = "You have selected a different language.\r\n\r\nPlease restart the application.";

}  // namespace

TEST_F(LanguageMenu, WithoutTranslations) {
  Languages().LanguageCode = "AUTOMATIC";
  Build();
  // Without a catalogue there is nothing to detect: the Autodetect entry is absent, and no entry
  // is marked although the applied code is "AUTOMATIC".
  EXPECT_EQ(Layout(), (std::vector<std::string>{"&Original (English)", "-", "&How to translate?"}));
  EXPECT_TRUE(Messages.empty());
}

TEST_F(LanguageMenu, HowToTranslateOpensOurPageOnTranslating) {
  Build();
  Entry("How to translate?")->trigger();
  // The test program's folder has no help pages: the shell's warning names the page.
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].Kind, TMessageKind::Warning);
  EXPECT_TRUE(Messages[0].Text.contains(TranslationHelpUrl())) << Messages[0].Text.toStdString();
  EXPECT_TRUE(TranslationHelpUrl().endsWith("Help/translating.html"));
}

TEST_F(LanguageMenu, TwoTranslationsWithFlagsAndTheMarkOnTheAppliedLanguage) {
  InstallGermanAndFrench();
  Languages().LanguageCode = "AUTOMATIC";
  Build();
  // French stands before German although German was written first and "de" sorts before "fr", so
  // the order does not follow the file names.
  EXPECT_EQ(Layout(),
            (std::vector<std::string>{"&Original (English)", "&Autodetect [x]", "-", "&French - Français (flag)",
                                      "&German - Deutsch (flag)", "-", "&How to translate?"}));
}

// Walks through several choices in one menu. Each is compared with what the choice before it
// stored, so the order of the steps matters.
TEST_F(LanguageMenu, ChoosingALanguageStoresItAndAsksForARestart) {
  InstallGermanAndFrench();
  Languages().LanguageCode = "AUTOMATIC";  // the setting was empty at start-up
  Build();
  Entry("German - Deutsch")->trigger();
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].Kind, TMessageKind::Information);
  EXPECT_EQ(Messages[0].Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  EXPECT_EQ(Messages[0].Text, Restart + "\r\n\r\nLanguage: German - Deutsch\r\nTranslators: Anna Beispiel");
  EXPECT_EQ(Settings().LanguageCode, "de");

  Entry("German - Deutsch")->trigger();  // the stored setting already says so
  EXPECT_EQ(Messages.size(), 1u);

  Entry("French - Français")->trigger();
  ASSERT_EQ(Messages.size(), 2u);
  // Without a translator in the catalogue the message ends after the language.
  EXPECT_EQ(Messages[1].Text, Restart + "\r\n\r\nLanguage: French - Français");

  Entry("Autodetect")->trigger();  // differs from the stored "fr"
  ASSERT_EQ(Messages.size(), 3u);
  EXPECT_EQ(Messages[2].Text, Restart);
  EXPECT_EQ(Settings().LanguageCode, "AUTOMATIC");

  Entry("Original (English)")->trigger();
  ASSERT_EQ(Messages.size(), 4u);
  EXPECT_EQ(Messages[3].Text, Restart);
  // The mark never moves.
  EXPECT_TRUE(Entry("Autodetect")->isChecked());
  // Choices are stored for the next start, while the mark shows the language this run began with.
  EXPECT_FALSE(Entry("German - Deutsch")->isChecked());
  EXPECT_FALSE(Entry("Original (English)")->isChecked());
}

TEST_F(LanguageMenu, AutodetectWithAnEmptySettingIsStillAChange) {
  InstallGermanAndFrench();
  // The empty setting is applied as "AUTOMATIC" but stays empty in the settings. So Autodetect is
  // marked and choosing it is still a change, from "" to "AUTOMATIC".
  ApplyApplicationLanguage(Folder.Path("Languages"), Settings().LanguageCode, "");  // empty: "AUTOMATIC"
  Build();
  ASSERT_TRUE(Entry("Autodetect")->isChecked());
  Entry("Autodetect")->trigger();
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].Text, Restart);
  EXPECT_EQ(Settings().LanguageCode, "AUTOMATIC");
}

TEST_F(LanguageMenu, MarkIgnoresCaseButTheStoredCodeDoesNot) {
  // The language code comes from the file name, here in upper case, while the setting and the
  // applied code below are "de".
  Folder.Write("Languages/x.DE.po", Header("German", "Deutsch", "DE"));
  Folder.WriteFlag("Languages/Flags/de.png");
  Settings().LanguageCode = "de";
  Languages().LanguageCode = "de";
  Build();
  QAction* german = Entry("German - Deutsch");
  ASSERT_TRUE(german);
  EXPECT_TRUE(german->isChecked());
  EXPECT_TRUE(german->icon().isNull());  // the marked entry shows no flag
  german->trigger();
  ASSERT_EQ(Messages.size(), 1u);
  // "de" and "DE" match for the mark but differ as stored codes, so choosing the marked entry
  // still brings the message and stores the spelling of the file.
  EXPECT_EQ(Settings().LanguageCode, "DE");
  EXPECT_TRUE(german->isChecked());
}

// A file that cannot be read is left out with a note on standard error, and no box comes up at
// every start: the menu lists the other languages.
TEST_F(LanguageMenu, UnreadableTranslationIsLeftOutAndTheMenuStillBuilt) {
  Folder.Write("Languages/x.de.po", Header("German", "", ""));
  Folder.Write("Languages/x.fr.po", Header("French", "", ""));
  // Extends the file to 16 MiB and one byte, 16777217 in all. The header at its start stays
  // intact, so it is not the header that keeps the language out.
  ASSERT_EQ(::truncate(Folder.Path("Languages/x.de.po").c_str(), (16 << 20) + 1), 0);
  Languages().LanguageCode = "DEFAULT";
  ::testing::internal::CaptureStderr();
  Build();
  const std::string notes = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(Messages.empty());
  EXPECT_NE(notes.find("x.de.po\" is left out of the Language menu"), std::string::npos) << notes;
  // With no native name in the catalogue the caption is the plain name, without a dash.
  EXPECT_EQ(Layout(), (std::vector<std::string>{"&Original (English) [x]", "&Autodetect", "-", "&French", "-",
                                                "&How to translate?"}));
}

TEST_F(LanguageMenu, UnreadableFlagLeavesTheEntryWithoutPicture) {
  Folder.Write("Languages/x.de.po", Header("German", "", "DE"));
  // The file exists under the right name but cannot be decoded as a picture; the entry must stay,
  // just without a flag.
  Folder.Write("Languages/Flags/de.png", "not a picture");
  Languages().LanguageCode = "DEFAULT";
  Build();
  EXPECT_EQ(Layout(), (std::vector<std::string>{"&Original (English) [x]", "&Autodetect", "-", "&German", "-",
                                                "&How to translate?"}));
}

// Checks the table of Qt texts against the resource strings: each identifier must follow from its
// context and source text, occur once and lead to a string with the same default text.
TEST(QtTranslator, IdentifiersOfTheQtTexts) {
  std::set<std::string> seen;
  for (const TQtText& text : QtTexts()) {
    EXPECT_EQ(QtTextIdentifier(text.Context, text.SourceText), text.Identifier);
    // insert reports false in second when the identifier was already there, which is how a
    // duplicate shows.
    EXPECT_TRUE(seen.insert(text.Identifier).second) << text.Identifier;
    const TResourceString* string = FindResourceString(text.Identifier);
    ASSERT_NE(string, nullptr) << text.Identifier;
    EXPECT_STREQ(string->DefaultText(), text.SourceText);
  }
  // Worked example: context and text are put in lower case and the blank is dropped, so
  // "QLineEdit" and "Select All" end in "qlineedit.selectall".
  EXPECT_EQ(QtTextIdentifier("QLineEdit", "Select All"), "lclstrconsts.qlineedit.selectall");
}

TEST_F(LanguageMenu, QtTextsFromOurCataloguesAboveQtsOwnTranslation) {
  // "OK" is translated in both catalogues, as "O.K." here and "Okay" in the other, so the result
  // tells which of them was asked first.
  Folder.Write("Languages/Vantrel.de.po", Header("German", "Deutsch", "DE") +
                                              "#: lclstrconsts.qplatformtheme.cancel\nmsgid \"Cancel\"\n"
                                              "msgstr \"Abbrechen (Programm)\"\n\n"
                                              "#: lclstrconsts.qplatformtheme.ok\nmsgid \"OK\"\nmsgstr \"O.K.\"\n");
  Folder.Write("Languages/LCLStrConsts/lclstrconsts.de.po",
               "#: lclstrconsts.qplatformtheme.ok\nmsgid \"OK\"\nmsgstr \"Okay\"\n\n"
               "#: lclstrconsts.qfiledialog.somethingnew\nmsgid \"Something New\"\nmsgstr \"Etwas Neues\"\n");
  // The language is given on the command line only; the setting passed below is "AUTOMATIC", so
  // German can come just from here.
  Languages().CommandLine = {"--lang", "de"};
  ApplyApplicationLanguage(Folder.Path("Languages"), "AUTOMATIC", "AUTO");
  // Asks the way Qt's own widgets do, through the installed translators; a text none of them knows
  // comes back unchanged.
  auto tr = [](const char* context, const char* text) { return QCoreApplication::translate(context, text); };
  EXPECT_EQ(tr("QPlatformTheme", "OK"), "Okay");                      // the LCLStrConsts file wins
  EXPECT_EQ(tr("QPlatformTheme", "Cancel"), "Abbrechen (Programm)");  // the program's file
  EXPECT_EQ(tr("QFileDialog", "Something New"), "Etwas Neues");       // only in the LCLStrConsts file
  // Qt's German catalogue is not installed everywhere, so this check runs only where the file is
  // found.
  if (std::filesystem::exists("/usr/share/qt6/translations/qtbase_de.qm")) {
    EXPECT_EQ(tr("QLineEdit", "&Copy"), "&Kopieren");  // Qt's own translation below ours
  }
  EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
}

TEST_F(LanguageMenu, TextDirectionIsSetExplicitly) {
  // "AUTO" follows the language, so "ar" runs from right to left. An explicit "RTL" or "LTR"
  // overrules it, as "he" with "LTR" shows, and with "DEFAULT" an unknown word such as "xyz" gives
  // left to right.
  const struct {
    const char* Setting;
    const char* BiDi;
    Qt::LayoutDirection Expected;
  } cases[] = {
      {"ar", "AUTO", Qt::RightToLeft}, {"DEFAULT", "RTL", Qt::RightToLeft},  {"DEFAULT", "xyz", Qt::LeftToRight},
      {"he", "LTR", Qt::LeftToRight},  {"DEFAULT", "AUTO", Qt::LeftToRight},
  };
  for (const auto& item : cases) {
    // Starts from the opposite direction, so that a call which sets nothing cannot pass by luck.
    QGuiApplication::setLayoutDirection(item.Expected == Qt::LeftToRight ? Qt::RightToLeft : Qt::LeftToRight);
    ApplyApplicationLanguage(Folder.Path("Languages"), item.Setting, item.BiDi);
    EXPECT_EQ(QGuiApplication::layoutDirection(), item.Expected) << item.Setting << " " << item.BiDi;
  }
}
