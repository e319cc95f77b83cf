#pragma once

#include <string>

class QAction;
class QMenu;
class QWidget;

namespace vantrel {

// Fills the Language menu of the main window: the built-in English, automatic
// detection and one entry per installed translation with its flag, then the
// help on translating. Scans ApplicationFolder/Languages first; a translation
// that cannot be read is reported in an error box and the menu keeps what was
// found. Choosing an entry calls LanguageSelected with parent as the owner of
// the message; the help entry calls HowToTranslate.
void BuildLanguageMenu(QMenu& MI_Language, QWidget* parent);

// The same with the folders given (tests).
void BuildLanguageMenu(QMenu& MI_Language, QWidget* parent, const std::string& languagesFolder,
                       const std::string& flagsFolder);

// Stores a newly chosen language in the settings and tells the user that it
// takes effect after a restart; nothing when it equals the stored setting.
void LanguageSelected(QWidget* parent, const std::string& langCode);

// Opens the page on translating the program.
void HowToTranslate(QWidget* parent);

// Gives a menu entry the picture of a flag file; false when it cannot be read.
bool LoadFlagImage(QAction& item, const std::string& flagFileName);

}  // namespace vantrel
