#pragma once

#include <QList>
#include <QString>

class QAction;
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
// The same for the entries of a menu bar, or any row of actions shown together.
void AssignMnemonics(const QList<QAction*>& actions);

}  // namespace vantrel
