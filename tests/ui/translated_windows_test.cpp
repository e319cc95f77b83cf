// The windows in a shipped translation: no text that the translation covers is
// left in English, and Qt's own texts come from our catalogues.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "localization/Languages.h"
#include "localization/POFile.h"
#include "localization/Translator.h"
#include "platform/ResourceString.h"
#include "settings/Settings.h"
#include "ui/FormAbout.h"
#include "ui/FormMain.h"
#include "ui/QtTranslator.h"

using namespace vantrel;

namespace {

// Puts windows, message boxes and a line edit's menu under a shipped translation and compares what
// they show with the catalogue files, read a second time here. The parameterised tests choose
// their language through the fixture, while the last test writes its own altered catalogues to a
// temporary folder. The chosen language, the translator and the resource strings are shared by the
// whole process. So a language is applied before a window is built, and the state is put back
// after each test.
const std::string LanguagesFolder = VANTREL_BIN_DIR "/Languages";

// Made once and never destroyed: a QApplication must not end among the static destructors.
QApplication& Application() {
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
  // Set before the QApplication is made, since its constructor reads the variable. A platform
  // chosen by the caller is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Static because QApplication keeps references to argc and argv for as long as it lives.
  static int argc = 1;
  static char name[] = "vantrel_ui_tests";
  static char* argv[] = {name, nullptr};
  return *new QApplication(argc, argv);
}

// English texts whose shipped translation differs from them (accelerators removed, as Qt shows them).
std::set<QString> TranslatedEnglish(const std::string& code) {
  std::set<QString> english;
  for (const std::string& file :
       {LanguagesFolder + "/Vantrel." + code + ".po", LanguagesFolder + "/LCLStrConsts/lclstrconsts." + code + ".po"}) {
    // An entry whose translation equals the English is left out: such a word on screen cannot be
    // told from an untranslated one.
    for (const TPOEntry& entry : ParsePOEntries(ReadTextFile(file)))
      if (!entry.MsgId.empty() && !entry.MsgStr.empty() && entry.MsgStr != entry.MsgId)
        english.insert(QString::fromStdString(entry.MsgId).remove('&'));
  }
  return english;
}

// Every text a user can see or hear in a window: captions, items, hints and accessible names.
std::vector<QString> VisibleTexts(QWidget& window) {
  std::vector<QString> texts{window.windowTitle()};
  auto add = [&](const QString& text) {
    // remove() changes the string in place, so it works on a copy. "&Open" becomes "Open", the
    // form that TranslatedEnglish() also stores.
    if (!text.isEmpty()) texts.push_back(QString(text).remove('&'));
  };
  for (QWidget* widget : window.findChildren<QWidget*>()) {
    add(widget->toolTip());
    add(widget->accessibleName());
    if (auto* label = qobject_cast<QLabel*>(widget)) add(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) add(button->text());
    if (auto* menu = qobject_cast<QMenu*>(widget)) add(menu->title());
    if (auto* combo = qobject_cast<QComboBox*>(widget))
      for (int i = 0; i < combo->count(); ++i)
        add(combo->itemText(i).section(QStringLiteral(" ("), 1).chopped(1)), add(combo->itemText(i));
  }
  for (QAction* action : window.findChildren<QAction*>()) {
    add(action->text());
    // An action with no tool tip of its own returns its text without the accelerator. That would
    // only repeat the line above, so it is passed on as empty and dropped by add().
    add(action->toolTip() == QString(action->text()).remove('&') ? QString() : action->toolTip());
  }
  return texts;
}

// Runs a test once for each language code. A window must be made inside the test body, after
// SetUp() has applied the language.
class TranslatedWindows : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    Application();
    Languages() = TLanguages{};
    // The language comes from the command line alone here, as the setting passed below is
    // AUTOMATIC.
    Languages().CommandLine = {"--lang", GetParam()};
    ApplyApplicationLanguage(LanguagesFolder, "AUTOMATIC", "AUTO");
  }
  void TearDown() override {
    // Dropped first, or the --lang argument would still be there when the language is applied
    // again below.
    Languages() = TLanguages{};
    SetTranslator(nullptr);
    for (const TResourceString* item : AllResourceStrings()) item->ResetText();
    ApplyApplicationLanguage(LanguagesFolder, "DEFAULT", "AUTO");
  }
};

}  // namespace

TEST_P(TranslatedWindows, NoCoveredTextStaysEnglish) {
  const std::set<QString> english = TranslatedEnglish(GetParam());
  // Guards the loop below: with a catalogue missing or nearly empty there would be nothing to
  // find, and the test would pass without checking anything.
  ASSERT_GT(english.size(), 50u);
  TSettings settings;
  TFormMain form(settings);
  // Declared after its parent, so it is destroyed first. The other way round the form would delete
  // a child that lives on the stack.
  TFormAbout about(&form);
  for (QWidget* window : std::vector<QWidget*>{&form, &about}) {
    for (const QString& text : VisibleTexts(*window))
      EXPECT_EQ(english.count(text), 0u) << window->objectName().toStdString() << " shows \"" << text.toStdString()
                                         << "\" in English";
  }
  EXPECT_NE(form.windowTitle(), QString());
}

TEST_P(TranslatedWindows, ACustomQualityShowsWholeInsideTheOptions) {
  TSettings settings;
  settings.JpegQualityPercent = 85;
  TFormMain form(settings);
  form.show();
  // The geometry compared below is settled only once the window has been laid out and shown.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  auto* box = form.findChild<QComboBox*>(QStringLiteral("ComboBox_JpegQuality"));
  auto* panel = form.findChild<QWidget*>(QStringLiteral("Panel_Options"));
  ASSERT_TRUE(box && panel);
  EXPECT_TRUE(box->placeholderText().contains(QStringLiteral("85"))) << box->placeholderText().toStdString();
  EXPECT_NE(box->placeholderText(), QStringLiteral("Custom (85)"));  // translated
  // geometry() is in the coordinates of the box's parent, so the comparison holds only while the
  // panel is that parent.
  EXPECT_TRUE(panel->rect().contains(box->geometry())) << box->geometry().right() << " of " << panel->width();
  EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(box->placeholderText()) + 20);
}

TEST_P(TranslatedWindows, MessageBoxButtonsAndTitlesComeFromOurCatalogues) {
  // Read straight from the file and not through the installed translator, so a button text from
  // any other source shows up as a difference.
  const TPOFile platform(LanguagesFolder + "/LCLStrConsts/lclstrconsts." + GetParam() + ".po");
  // tr() looks the title up at this moment, so the translator must already be installed, which
  // SetUp() has done.
  QMessageBox box(QMessageBox::Warning, QMessageBox::tr("Warning"), QStringLiteral("x"),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::YesToAll | QMessageBox::NoToAll |
                      QMessageBox::Abort | QMessageBox::Ok);
  const std::pair<QMessageBox::StandardButton, const char*> buttons[] = {
      {QMessageBox::Yes, "lclstrconsts.qplatformtheme.yes"},
      {QMessageBox::No, "lclstrconsts.qplatformtheme.no"},
      {QMessageBox::YesToAll, "lclstrconsts.qplatformtheme.yestoall"},
      {QMessageBox::NoToAll, "lclstrconsts.qplatformtheme.notoall"},
      {QMessageBox::Abort, "lclstrconsts.qplatformtheme.abort"},
  };
  for (const auto& [button, identifier] : buttons)
    EXPECT_EQ(box.button(button)->text().toStdString(), platform.Translate(identifier, "?")) << identifier;
  EXPECT_EQ(box.windowTitle().toStdString(), platform.Translate("lclstrconsts.qmessagebox.warning", "?"));

  QLineEdit edit;
  // The caller owns the menu that createStandardContextMenu() returns.
  std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  QStringList items;
  for (QAction* action : menu->actions())
    if (!action->isSeparator()) items << action->text().section('\t', 0, 0);  // without the shortcut
  EXPECT_TRUE(items.contains(QString::fromStdString(platform.Translate("lclstrconsts.qlineedit.copy", "?"))))
      << items.join(", ").toStdString();
}

// A translation whose texts read other arguments than the English ones: the window is
// built all the same, with the English texts in their place, and Qt shows no marker.
TEST(TranslatedWindowsWithBadPlaceholders, TheWindowStartsWithTheEnglishTexts) {
  Application();
  // The process id keeps test programs that run at the same time out of each other's folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("vantrel-bad-po-" + std::to_string(::getpid()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder / "LCLStrConsts");
  // Returns the catalogue with some msgstr lines exchanged; the shipped file is only read. It
  // replaces up to the next line end, so an entry named here must have its msgstr on one line.
  auto replaced = [](const std::string& file, const std::map<std::string, std::string>& texts) {
    std::string po = ReadTextFile(file);
    for (const auto& [identifier, msgstr] : texts) {
      // The line end is part of the search, so an identifier that merely begins with this one does
      // not match.
      const size_t entry = po.find("#: " + identifier + "\n");
      EXPECT_NE(entry, std::string::npos) << identifier;
      // The search finds the line end before msgstr, and adding 1 moves to the start of the msgstr
      // line itself.
      const size_t start = po.find("\nmsgstr \"", entry) + 1;
      po.replace(start, po.find('\n', start) - start, "msgstr \"" + msgstr + "\"");
    }
    return po;
  };
  {
    // The unnamed stream closes at the end of the statement, so the file is complete before the
    // language is applied.
    std::ofstream(folder / "Vantrel.de.po")
        << replaced(LanguagesFolder + "/Vantrel.de.po",
                    {{"fmain.swidthlabel", "%s %s %s %s %s %s %s %s"}, {"fmain.sheightlabel", "%n%n%lld %p"}});
    std::ofstream(folder / "LCLStrConsts/lclstrconsts.de.po") << replaced(
        LanguagesFolder + "/LCLStrConsts/lclstrconsts.de.po", {{"lclstrconsts.qplatformtheme.yes", "%1 &Ja %2"}});
  }
  Languages() = TLanguages{};
  Languages().CommandLine = {"--lang", "de"};
  ::testing::internal::CaptureStderr();
  ApplyApplicationLanguage(folder.string(), "de", "AUTO");
  {
    // The inner scope destroys the form and the box before the captured output is read and the
    // language is put back.
    TSettings settings;
    TFormMain form(settings);
    auto* width = form.findChild<QLabel*>(QStringLiteral("Label_Width"));
    auto* height = form.findChild<QLabel*>(QStringLiteral("Label_Height"));
    ASSERT_TRUE(width && height);
    EXPECT_TRUE(width->text().startsWith(QStringLiteral("Width ("))) << width->text().toStdString();
    EXPECT_TRUE(height->text().startsWith(QStringLiteral("Height ("))) << height->text().toStdString();
    QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("x"), QMessageBox::Yes);
    EXPECT_FALSE(box.button(QMessageBox::Yes)->text().contains('%'))
        << box.button(QMessageBox::Yes)->text().toStdString();
  }
  // Ends the capture. Each of the three altered entries must be named in what was written to the
  // error stream.
  const std::string notes = ::testing::internal::GetCapturedStderr();
  for (const char* identifier : {"fmain.swidthlabel", "fmain.sheightlabel", "lclstrconsts.qplatformtheme.yes"})
    EXPECT_NE(notes.find(identifier), std::string::npos) << identifier << " in\n" << notes;
  // This test has no fixture, so it does the work of TearDown() itself. The folder goes last, once
  // the shipped catalogues are applied again.
  Languages() = TLanguages{};
  SetTranslator(nullptr);
  for (const TResourceString* item : AllResourceStrings()) item->ResetText();
  ApplyApplicationLanguage(LanguagesFolder, "DEFAULT", "AUTO");
  std::filesystem::remove_all(folder);
}

// Three tests for two codes make six runs. A code added here needs both of its catalogues in
// LanguagesFolder.
INSTANTIATE_TEST_SUITE_P(ShippedLanguages, TranslatedWindows, ::testing::Values("de", "fr"));
