#include "ui/FileListWidget.h"

namespace vantrel {

bool TFileListWidget::SizeNeutral(const QList<int>& roles) {
  if (roles.isEmpty()) return false;  // anything may have changed
  for (const int role : roles) {
    switch (role) {
      case Qt::DecorationRole:
      case Qt::ToolTipRole:
      case Qt::StatusTipRole:
      case Qt::WhatsThisRole:
      case Qt::AccessibleTextRole:
      case Qt::AccessibleDescriptionRole:
        break;
      default:
        if (role < Qt::UserRole) return false;  // the program's own roles are never shown
    }
  }
  return true;
}

void TFileListWidget::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
  if (SizeNeutral(roles))
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);  // repaints, tells screen readers
  else
    QListWidget::dataChanged(topLeft, bottomRight, roles);
}

}  // namespace vantrel
