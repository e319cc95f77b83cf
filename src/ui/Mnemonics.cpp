/*
 * A single '&' marks the next character as the key and "&&" is a literal one, as Qt reads
 * captions. AssignMnemonics first collects the keys already set and only then hands out new ones,
 * so a fixed key wins wherever its item stands.
 */
#include "ui/Mnemonics.h"

#include <QAction>
#include <QMenu>
#include <QSet>

namespace vantrel {

QString EscapeMnemonic(QString caption) {
  return caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QChar MnemonicOf(const QString& caption) {
  for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
    if (caption[i] != QLatin1Char('&')) continue;
    if (caption[i + 1] == QLatin1Char('&')) {
      ++i;
      continue;
    }
    return caption[i + 1].toLower();
  }
  return {};
}

void AssignMnemonics(QMenu& menu) {
  AssignMnemonics(menu.actions());
}

void AssignMnemonics(const QList<QAction*>& actions) {
  QSet<QChar> used;
  for (const QAction* action : actions)
    if (const QChar key = MnemonicOf(action->text()); !key.isNull()) used.insert(key);
  for (QAction* action : actions) {
    if (action->isSeparator() || !MnemonicOf(action->text()).isNull()) continue;
    const QString text = action->text();
    for (qsizetype i = 0; i < text.size(); ++i) {
      if (text[i] == QLatin1Char('&')) {  // an escaped "&&": its second half is no letter to take
        ++i;
        continue;
      }
      if (!text[i].isLetterOrNumber() || used.contains(text[i].toLower())) continue;
      used.insert(text[i].toLower());
      // "Copy" and then "Close" become "&Copy" and "C&lose"; a caption with no free character
      // stays without a key.
      action->setText(text.left(i) + QLatin1Char('&') + text.mid(i));
      break;
    }
  }
}

}  // namespace vantrel
