// The windows in a shipped translation: no text that the translation covers is
// left in English, and Qt's own texts come from our catalogues.
#include <gtest/gtest.h>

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

const std::string LanguagesFolder = VANTREL_BIN_DIR "/Languages";

// Made once and never destroyed: a QApplication must not end among the static destructors.
QApplication& Application() {
  if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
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
    add(action->toolTip() == QString(action->text()).remove('&') ? QString() : action->toolTip());
  }
  return texts;
}

class TranslatedWindows : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    Application();
    Languages() = TLanguages{};
    Languages().CommandLine = {"--lang", GetParam()};
    ApplyApplicationLanguage(LanguagesFolder, "AUTOMATIC", "AUTO");
  }
  void TearDown() override {
    Languages() = TLanguages{};
    SetTranslator(nullptr);
    for (const TResourceString* item : AllResourceStrings()) item->ResetText();
    ApplyApplicationLanguage(LanguagesFolder, "DEFAULT", "AUTO");
  }
};

}  // namespace

TEST_P(TranslatedWindows, NoCoveredTextStaysEnglish) {
  const std::set<QString> english = TranslatedEnglish(GetParam());
  ASSERT_GT(english.size(), 50u);
  TSettings settings;
  TFormMain form(settings);
  TFormAbout about(&form);
  for (QWidget* window : std::vector<QWidget*>{&form, &about}) {
    for (const QString& text : VisibleTexts(*window))
      EXPECT_EQ(english.count(text), 0u) << window->objectName().toStdString() << " shows \"" << text.toStdString()
                                         << "\" in English";
  }
  EXPECT_NE(form.windowTitle(), QString());
}

TEST_P(TranslatedWindows, MessageBoxButtonsAndTitlesComeFromOurCatalogues) {
  const TPOFile platform(LanguagesFolder + "/LCLStrConsts/lclstrconsts." + GetParam() + ".po");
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
  std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  QStringList items;
  for (QAction* action : menu->actions())
    if (!action->isSeparator()) items << action->text().section('\t', 0, 0);  // without the shortcut
  EXPECT_TRUE(items.contains(QString::fromStdString(platform.Translate("lclstrconsts.qlineedit.copy", "?"))))
      << items.join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(ShippedLanguages, TranslatedWindows, ::testing::Values("de", "fr"));
