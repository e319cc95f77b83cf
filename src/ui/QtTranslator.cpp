/*
 * Gives Qt's own widgets the program's translations, text by text, as Qt asks for them. A context
 * and an English text are folded into one identifier, which is looked up among the registered
 * resource strings and then in the platform catalogue; a miss gives a null string, and Qt turns to
 * the translator installed before. The table of texts becomes resource strings during static
 * initialisation. Languages() must be settled before the translators are installed, since the
 * active codes and the text direction are read from it.
 */
#include "ui/QtTranslator.h"

#include <QApplication>
#include <QLibraryInfo>
#include <cstring>
#include <deque>
#include <memory>

#include "localization/Languages.h"
#include "platform/ResourceString.h"

namespace vantrel {

namespace {

// The texts of Qt that the program's windows show, as resource strings, so that
// the program's translation and the LCLStrConsts file can both replace them.
const TQtText QtTextTable[] = {
    {"QPlatformTheme", "OK", "lclstrconsts.qplatformtheme.ok"},
    {"QPlatformTheme", "&Yes", "lclstrconsts.qplatformtheme.yes"},
    {"QPlatformTheme", "&No", "lclstrconsts.qplatformtheme.no"},
    {"QPlatformTheme", "Yes to &All", "lclstrconsts.qplatformtheme.yestoall"},
    {"QPlatformTheme", "N&o to All", "lclstrconsts.qplatformtheme.notoall"},
    {"QPlatformTheme", "Abort", "lclstrconsts.qplatformtheme.abort"},
    {"QPlatformTheme", "Cancel", "lclstrconsts.qplatformtheme.cancel"},
    {"QPlatformTheme", "Close", "lclstrconsts.qplatformtheme.close"},
    {"QPlatformTheme", "Open", "lclstrconsts.qplatformtheme.open"},
    {"QMessageBox", "Information", "lclstrconsts.qmessagebox.information"},
    {"QMessageBox", "Warning", "lclstrconsts.qmessagebox.warning"},
    {"QMessageBox", "Error", "lclstrconsts.qmessagebox.error"},
    {"QLineEdit", "&Undo", "lclstrconsts.qlineedit.undo"},
    {"QLineEdit", "&Redo", "lclstrconsts.qlineedit.redo"},
    {"QLineEdit", "Cu&t", "lclstrconsts.qlineedit.cut"},
    {"QLineEdit", "&Copy", "lclstrconsts.qlineedit.copy"},
    {"QLineEdit", "&Paste", "lclstrconsts.qlineedit.paste"},
    {"QLineEdit", "Delete", "lclstrconsts.qlineedit.delete"},
    {"QLineEdit", "Select All", "lclstrconsts.qlineedit.selectall"},
    {"QAbstractSpinBox", "&Select All", "lclstrconsts.qabstractspinbox.selectall"},
    {"QAbstractSpinBox", "&Step up", "lclstrconsts.qabstractspinbox.stepup"},
    {"QAbstractSpinBox", "Step &down", "lclstrconsts.qabstractspinbox.stepdown"},
    {"QFileDialog", "Look in:", "lclstrconsts.qfiledialog.lookin"},
    {"QFileDialog", "File &name:", "lclstrconsts.qfiledialog.filename"},
    {"QFileDialog", "Files of type:", "lclstrconsts.qfiledialog.filesoftype"},
    {"QFileDialog", "Directory:", "lclstrconsts.qfiledialog.directory"},
    {"QFileDialog", "&Open", "lclstrconsts.qfiledialog.open"},
    {"QFileDialog", "&Choose", "lclstrconsts.qfiledialog.choose"},
    {"QFileDialog", "All Files (*)", "lclstrconsts.qfiledialog.allfiles"},
    {"QFileDialog", "Files", "lclstrconsts.qfiledialog.files"},
    {"QFileDialog", "Directories", "lclstrconsts.qfiledialog.directories"},
    {"QFileDialog", "Back", "lclstrconsts.qfiledialog.back"},
    {"QFileDialog", "Forward", "lclstrconsts.qfiledialog.forward"},
    {"QFileDialog", "Parent Directory", "lclstrconsts.qfiledialog.parentdirectory"},
    {"QFileDialog", "Create New Folder", "lclstrconsts.qfiledialog.createnewfolder"},
    {"QFileDialog", "List View", "lclstrconsts.qfiledialog.listview"},
    {"QFileDialog", "Detail View", "lclstrconsts.qfiledialog.detailview"},
    {"QFileDialog", "&Rename", "lclstrconsts.qfiledialog.rename"},
    {"QFileDialog", "&Delete", "lclstrconsts.qfiledialog.delete"},
    {"QFileDialog", "Show &hidden files", "lclstrconsts.qfiledialog.showhiddenfiles"},
    {"QFileDialog", "&New Folder", "lclstrconsts.qfiledialog.newfolder"},
    {"QFileSystemModel", "Name", "lclstrconsts.qfilesystemmodel.name"},
    {"QFileSystemModel", "Size", "lclstrconsts.qfilesystemmodel.size"},
    {"QFileSystemModel", "Type", "lclstrconsts.qfilesystemmodel.type"},
    {"QFileSystemModel", "Date Modified", "lclstrconsts.qfilesystemmodel.datemodified"},
    {"QFileSystemModel", "Computer", "lclstrconsts.qfilesystemmodel.computer"},
    {"QColorDialog", "Select Color", "lclstrconsts.qcolordialog.selectcolor"},
    {"QColorDialog", "&Basic colors", "lclstrconsts.qcolordialog.basiccolors"},
    {"QColorDialog", "&Custom colors", "lclstrconsts.qcolordialog.customcolors"},
    {"QColorDialog", "&Add to Custom Colors", "lclstrconsts.qcolordialog.addtocustomcolors"},
    {"QColorDialog", "&Pick Screen Color", "lclstrconsts.qcolordialog.pickscreencolor"},
    {"QColorDialog", "Hu&e:", "lclstrconsts.qcolordialog.hue"},
    {"QColorDialog", "&Sat:", "lclstrconsts.qcolordialog.sat"},
    {"QColorDialog", "&Val:", "lclstrconsts.qcolordialog.val"},
    {"QColorDialog", "&Red:", "lclstrconsts.qcolordialog.red"},
    {"QColorDialog", "&Green:", "lclstrconsts.qcolordialog.green"},
    {"QColorDialog", "Bl&ue:", "lclstrconsts.qcolordialog.blue"},
    {"QColorDialog", "A&lpha channel:", "lclstrconsts.qcolordialog.alphachannel"},
    {"QColorDialog", "&HTML:", "lclstrconsts.qcolordialog.html"},
};

// Registered once, before any translation is applied (module initialisation).
const std::deque<TResourceString>& QtResourceStrings() {
  // Growing a deque at its end leaves the elements already there in place, and moving the whole
  // deque out keeps them too, so a pointer to one of these strings stays valid. A vector would
  // relocate them as it grows.
  static const std::deque<TResourceString> strings = [] {
    std::deque<TResourceString> result;
    for (const TQtText& text : QtTextTable) result.emplace_back(text.Identifier, text.SourceText);
    return result;
  }();
  return strings;
}
// The flag is there for its initialiser, which calls the function during static initialisation;
// nothing else in this file calls it, so without this line the strings would not be built.
[[maybe_unused]] const bool QtResourceStringsRegistered = !QtResourceStrings().empty();

}  // namespace

const std::vector<TQtText>& QtTexts() {
  // Copied from the table on the first call. The entries hold pointers to string literals, which
  // live as long as the program.
  static const std::vector<TQtText> texts(std::begin(QtTextTable), std::end(QtTextTable));
  return texts;
}

// Must give exactly the identifiers written in the table, or translate() misses the resource
// string: "QColorDialog" with "A&lpha channel:" gives "lclstrconsts.qcolordialog.alphachannel".
// Texts of one context that differ only in case, blanks or punctuation share an identifier. The
// ranges are spelled out so that the locale has no say, and bytes outside ASCII are dropped. A
// null pointer adds nothing.
std::string QtTextIdentifier(const char* context, const char* sourceText) {
  std::string identifier = "lclstrconsts.";
  for (const char* c = context; c && *c; ++c)
    if ((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9') || *c == '_')
      identifier += static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
  identifier += '.';
  // An underscore is dropped here, while the context above keeps it.
  for (const char* c = sourceText; c && *c; ++c)
    if ((*c >= 'A' && *c <= 'Z') || (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9'))
      identifier += static_cast<char>(*c >= 'A' && *c <= 'Z' ? *c - 'A' + 'a' : *c);
  return identifier;
}

// The disambiguation and the plural count are ignored, so a text has one translation per context
// whatever its number.
QString TQtTranslator::translate(const char* context, const char* sourceText, const char*, int) const {
  if (!context || !sourceText || !*sourceText) return {};
  // The layout direction is set by the program, never by a translation.
  if (std::strcmp(sourceText, "QT_LAYOUT_DIRECTION") == 0) return {};
  const std::string identifier = QtTextIdentifier(context, sourceText);
  if (const TResourceString* text = FindResourceString(identifier)) {
    // A text equal to its default counts as untranslated and the search goes on, so English left
    // in place here does not hide a translation from the catalogue or from Qt.
    if (text->Text() != text->DefaultText()) return QString::fromStdString(text->Text());
  }
  // Asked only when the resource string gave nothing new, so the program's own translation wins.
  // Getting the English back means that the catalogue has no other text for it.
  if (const auto& catalogue = Languages().PlatformCatalogue) {
    const std::string english = sourceText;
    std::string translated = catalogue->Translate(identifier, english);
    if (translated != english) return QString::fromStdString(translated);
  }
  return {};
}

void ApplyApplicationLanguage(const std::string& languagesFolder, const std::string& languageCode,
                              const std::string& biDiCode) {
  TLanguages& languages = Languages();
  // A command line set earlier is kept, and so is the one stored by a first call. Index 0 is the
  // program's name and is skipped: "app a b" stores "a" and "b".
  if (languages.CommandLine.empty()) {
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i) languages.CommandLine.push_back(arguments[i].toStdString());
  }
  languages.ApplyLanguage(languagesFolder, languageCode, biDiCode);
  InstallQtTranslators();
}

void InstallQtTranslators() {
  const TLanguages& languages = Languages();
  // Qt's own translation first, so that ours, installed after it, is asked first.
  static std::unique_ptr<QTranslator> qtTranslation;
  static std::unique_ptr<TQtTranslator> ourTranslation;
  // On a repeated call the old pair is taken out before anything new goes in, so that texts of the
  // former language cannot be found and the order of the two is built afresh.
  if (qtTranslation) QCoreApplication::removeTranslator(qtTranslation.get());
  if (ourTranslation) QCoreApplication::removeTranslator(ourTranslation.get());
  // Stays null when no file loads below; the texts that ours does not know then remain in English.
  qtTranslation.reset();
  const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  // The active language is tried first and the fallback only if that has no file: with "xx" and
  // "de", a missing qtbase_xx leads to qtbase_de. The first one that loads ends the search.
  for (const std::string& code : {languages.ActiveCode, languages.ActiveFallbackCode}) {
    if (code.empty()) continue;
    auto translation = std::make_unique<QTranslator>();
    // load() itself falls back from qtbase_pt_BR to qtbase_pt.
    if (translation->load(QStringLiteral("qtbase_") + QString::fromStdString(code), qtFolder)) {
      // Qt does not take ownership of an installed translator, so the static pointer has to keep
      // it alive after this function returns.
      qtTranslation = std::move(translation);
      QCoreApplication::installTranslator(qtTranslation.get());
      break;
    }
  }
  ourTranslation = std::make_unique<TQtTranslator>();
  QCoreApplication::installTranslator(ourTranslation.get());

  // A language without a stated direction is laid out from left to right.
  const TTextDirection direction = languages.TextDirection.value_or(TTextDirection::LeftToRight);
  QGuiApplication::setLayoutDirection(direction == TTextDirection::RightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
}

}  // namespace vantrel
