/*
 * Builds the Language menu from the entries that the Languages() object supplies after scanning
 * the translation folders. A click goes back to that object by entry number, and its two
 * callbacks, set before the scan, lead to LanguageSelected and HowToTranslate. Choosing a language
 * changes the stored setting and shows a message; the check mark in the menu does not move.
 */
#include "ui/LanguageMenu.h"

#include <QAction>
#include <QBuffer>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <fstream>

#include "localization/Languages.h"
#include "settings/Settings.h"
#include "settings/StorageFolder.h"
#include "ui/LocalPaths.h"
#include "ui/MessageBoxes.h"
#include "ui/Mnemonics.h"
#include "ui/ProgramLinks.h"
#include "ui/Shell.h"

namespace vantrel {

bool LoadFlagImage(QAction& item, const std::string& flagFileName) {
  // Read by its bytes: Qt could not open a folder whose name is no UTF-8.
  std::ifstream file(flagFileName, std::ios::binary);
  if (!file) return false;
  QByteArray bytes;
  char buffer[4096];
  // The last, short read fails but still delivers bytes, hence the gcount() test. A file of 5000
  // bytes gives 4096, then 904 with the stream failed, then 0, which ends the loop.
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    bytes.append(buffer, file.gcount());
    if (bytes.size() > (1 << 20)) return false;  // no flag is that big
  }
  // QBuffer works on bytes without copying it, so bytes has to outlive the reading.
  QBuffer device(&bytes);
  // The reader named by the extension; without one the content decides.
  const QString suffix = QFileInfo(DisplayPath(flagFileName)).suffix();
  QImageReader reader(&device, suffix.isEmpty() ? QByteArray() : suffix.toLatin1());
  const QImage image = reader.read();
  if (image.isNull()) return false;
  item.setIcon(QIcon(QPixmap::fromImage(image)));
  return true;
}

void BuildLanguageMenu(QMenu& MI_Language, QWidget* parent) {
  // The names are appended directly, so ApplicationFolder() has to end with a delimiter.
  BuildLanguageMenu(MI_Language, parent, ApplicationFolder() + "Languages", ApplicationFolder() + "Languages/Flags");
}

void BuildLanguageMenu(QMenu& MI_Language, QWidget* parent, const std::string& languagesFolder,
                       const std::string& flagsFolder) {
  TLanguages& languages = Languages();
  // The callbacks stay in the Languages() object after this call and may outlive the window; the
  // QPointer then yields null instead of a dangling pointer.
  QPointer<QWidget> owner(parent);
  languages.OnLanguageSelected = [owner](const std::string& code) { LanguageSelected(owner.data(), code); };
  languages.OnHowToTranslate = [owner] { HowToTranslate(owner.data()); };
  try {
    languages.ScanLanguages(languagesFolder, flagsFolder);
  } catch (const std::exception& error) {
    ShowMessageBox(parent, TMessageKind::Error, QString::fromStdString(error.what()), QMessageBox::Ok);
  }

  for (const TLanguageMenuEntry& entry : languages.BuildLanguageMenu()) {
    switch (entry.Kind) {
      case TLanguageMenuEntry::Separator:
        MI_Language.addSeparator();
        break;
      case TLanguageMenuEntry::Command: {
        QAction* item = MI_Language.addAction(EscapeMnemonic(QString::fromStdString(entry.Caption)));
        item->setObjectName(QStringLiteral("MI_HowToTranslate"));
        QObject::connect(item, &QAction::triggered, &MI_Language, [] { Languages().HowToTranslateClick(); });
        break;
      }
      case TLanguageMenuEntry::Language: {
        QAction* item = MI_Language.addAction(EscapeMnemonic(QString::fromStdString(entry.Caption)));
        item->setObjectName(QStringLiteral("MI_Language_%1").arg(entry.Number));
        item->setData(entry.Number);
        item->setCheckable(true);
        item->setChecked(entry.Checked);
        // The result is ignored on purpose: without a readable flag the entry just has no picture.
        if (!entry.FlagFileName.empty()) LoadFlagImage(*item, entry.FlagFileName);
        // Copied because the handler runs long after entry is gone. Qt flips a checkable item
        // before triggered is sent, so the handler needs the former state to put it back.
        const bool checked = entry.Checked;
        const int number = entry.Number;
        QObject::connect(item, &QAction::triggered, &MI_Language, [item, checked, number] {
          // The mark stays on the language of this run, whatever is chosen.
          item->setChecked(checked);
          Languages().LanguageItemClick(number);
        });
        break;
      }
    }
  }
  AssignMnemonics(MI_Language);
}

void LanguageSelected(QWidget* parent, const std::string& langCode) {
  TSettings& settings = Settings();
  // Compared with the stored setting, not with the language in use: choosing the same new language
  // twice gives one message, and going back to the current one gives another.
  if (langCode == settings.LanguageCode) return;
  settings.LanguageCode = langCode;
  ShowMessageBox(parent, TMessageKind::Information,
                 QString::fromStdString(Languages().LanguageChangedMessage(langCode)), QMessageBox::Ok);
}

void HowToTranslate(QWidget* parent) {
  OpenPathOrWarn(TranslationHelpUrl(), parent);
}

}  // namespace vantrel
