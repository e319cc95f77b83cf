/*
 * Reads the row count and the texts of the window's file list, so MakeForm has to run first.
 */
#include "UiTestSupport.h"

#include <QListWidget>

namespace vantrel::uitest {

int TWindowTest::ListCount() const {
  return Find<QListWidget>("LV_Files")->count();
}

QStringList TWindowTest::ListTexts() const {
  QStringList texts;
  auto* list = Find<QListWidget>("LV_Files");
  for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
  return texts;
}

}  // namespace vantrel::uitest
