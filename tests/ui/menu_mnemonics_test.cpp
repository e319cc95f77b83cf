// Keyboard access to the menus: every menu and menu item has a mnemonic, in English and in the
// shipped translations, and Alt with the File menu's letter opens it.
#include <QMenu>
#include <QMenuBar>

#include "UiTestSupport.h"
#include "localization/Languages.h"
#include "localization/POFile.h"
#include "localization/Translator.h"
#include "platform/ResourceString.h"
#include "ui/Mnemonics.h"
#include "ui/QtTranslator.h"

namespace vantrel::uitest {
namespace {

// Runs the window tests once per language: the fixture applies the language before the test body
// builds the form, so the menus are created with their translated texts. The language state, the
// translator and the resource strings outlive a test, so TearDown puts them back for the next one.
// One test reads mnemonics from the action texts, the other sends real key presses. The last test
// needs neither form nor language and gives AssignMnemonics a menu of its own.
const std::string LanguagesFolder = VANTREL_BIN_DIR "/Languages";

struct TLanguageCase {
  const char* Code;     // empty: the original English
  Qt::Key FileMenuKey;  // the File menu's letter in that language
  Qt::Key AddFilesKey;  // the letter of "Add files" in the File menu
};

class MenuMnemonicsTest : public TWindowTest, public ::testing::WithParamInterface<TLanguageCase> {
 protected:
  void SetUp() override {
    TWindowTest::SetUp();
    // Starts from an empty language state, so a choice left by an earlier test cannot decide this
    // one.
    Languages() = TLanguages{};
    if (*GetParam().Code) {
      Languages().CommandLine = {"--lang", GetParam().Code};
      ApplyApplicationLanguage(LanguagesFolder, "AUTOMATIC", "AUTO");
    }
  }
  void TearDown() override {
    TWindowTest::TearDown();
    Languages() = TLanguages{};
    SetTranslator(nullptr);
    for (const TResourceString* item : AllResourceStrings()) item->ResetText();
    ApplyApplicationLanguage(LanguagesFolder, "DEFAULT", "AUTO");
  }
};

TEST_P(MenuMnemonicsTest, EveryMenuAndItemHasOne) {
  MakeForm();
  std::vector<QMenu*> menus;
  for (QAction* title : Form->menuBar()->actions()) {
    EXPECT_FALSE(MnemonicOf(title->text()).isNull()) << "menu \"" << title->text().toStdString() << "\"";
    if (title->menu()) menus.push_back(title->menu());
  }
  ASSERT_EQ(menus.size(), 6u);
  menus.push_back(Find<QMenu>("PopupMenu_Files"));
  menus.push_back(Find<QMenu>("PopupMenu_DetailsHeader"));
  menus.push_back(Find<QMenu>("PopupMenu_Tags"));
  for (QMenu* menu : menus) {
    int items = 0;
    for (QAction* item : menu->actions()) {
      if (item->isSeparator()) continue;
      ++items;
      EXPECT_FALSE(MnemonicOf(item->text()).isNull())
          << menu->objectName().toStdString() << ": \"" << item->text().toStdString() << "\"";
    }
    EXPECT_GT(items, 0) << menu->objectName().toStdString();
  }
}

TEST_P(MenuMnemonicsTest, AltWithTheLetterOpensTheFileMenuAndTheItemsLetterRunsIt) {
  MakeForm();
  Form->show();
  Form->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  auto* fileMenu = Find<QMenu>("MI_File");
  ASSERT_FALSE(fileMenu->isVisible());
  QTest::keyClick(Form.get(), GetParam().FileMenuKey, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return fileMenu->isVisible(); }, 5000)) << fileMenu->title().toStdString();

  int asked = 0;
  SetDialogHandler({[&](const TOpenFilesRequest&) -> std::optional<QStringList> {
                      ++asked;
                      return std::nullopt;
                    },
                    {},
                    {},
                    {},
                    {}});
  QTest::keyClick(fileMenu, GetParam().AddFilesKey);
  EXPECT_TRUE(QTest::qWaitFor([&] { return asked == 1; }, 5000));
  EXPECT_FALSE(fileMenu->isVisible());
}

// German uses D twice, for the menu and for its item, because a letter has to be unique only
// within its own menu.
INSTANTIATE_TEST_SUITE_P(Languages, MenuMnemonicsTest,
                         ::testing::Values(TLanguageCase{"", Qt::Key_F, Qt::Key_A},
                                           TLanguageCase{"de", Qt::Key_D, Qt::Key_D},
                                           TLanguageCase{"fr", Qt::Key_F, Qt::Key_A}),
                         [](const auto& info) { return std::string(*info.param.Code ? info.param.Code : "en"); });

// A catalogue written for the captions without their "&" still translates the menus, and each
// translation gets the first free letter of its menu.
class BareCaptionCatalogueTest : public TWindowTest {
 protected:
  void TearDown() override {
    TWindowTest::TearDown();
    SetTranslator(nullptr);
  }
};

TEST_F(BareCaptionCatalogueTest, MenusAreTranslatedAndGetTheirFirstFreeLetters) {
  auto catalogue = std::make_unique<TPOFile>();
  catalogue->LoadFromText(
      "#: other.file\nmsgid \"File\"\nmsgstr \"Datei\"\n\n"
      "#: other.addfiles\nmsgid \"Add files\"\nmsgstr \"Dateien hinzufügen\"\n\n"
      "#: other.addfolder\nmsgid \"Add folder\"\nmsgstr \"Ordner hinzufügen\"\n\n");
  SetTranslator(std::make_unique<TTranslator>(std::move(catalogue)));
  MakeForm();
  EXPECT_EQ(Find<QMenu>("MI_File")->title(), QStringLiteral("&Datei"));
  EXPECT_EQ(Action("ActionAddFiles")->text(), QString::fromUtf8("&Dateien hinzufügen"));
  EXPECT_EQ(Action("ActionAddFolder")->text(), QString::fromUtf8("&Ordner hinzufügen"));
  // The untranslated items keep their own letters.
  EXPECT_EQ(Action("ActionExit")->text(), QStringLiteral("E&xit"));
}

// Menus built from data get the first free letter of each caption; a "&" of the data stays text.
TEST(AssignMnemonicsTest, FirstFreeLetterAndLiteralAmpersands) {
  Application();
  QMenu menu;
  menu.addAction(QStringLiteral("&Help"));
  for (const char* caption : {"Hindi", "Hindi", "Ab&&c", "&&", "Hi"}) menu.addAction(QString::fromUtf8(caption));
  menu.addSeparator();
  AssignMnemonics(menu);
  QStringList texts;
  for (QAction* action : menu.actions()) texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
  EXPECT_EQ(texts, (QStringList{"&Help", "H&indi", "Hi&ndi", "&Ab&&c", "&&", "Hi", "-"}));
  EXPECT_EQ(EscapeMnemonic(QStringLiteral("R&D")), QStringLiteral("R&&D"));
}

}  // namespace
}  // namespace vantrel::uitest
