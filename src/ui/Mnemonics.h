#pragma once

#include <QString>

class QMenu;

namespace vantrel {

// A caption shown as it is: every "&" doubled, so that Qt reads none as a mnemonic.
QString EscapeMnemonic(QString caption);

// The mnemonic letter of a caption ("&File" gives 'f'), lower case; a null QChar for none.
QChar MnemonicOf(const QString& caption);

// Gives every item of the menu without a mnemonic one: the first letter or digit of its caption
// that no other item of the menu uses yet. Items that carry their own (fixed, translated
// captions) keep it. For menus built from data (languages, name tags). Main thread.
void AssignMnemonics(QMenu& menu);

}  // namespace vantrel
