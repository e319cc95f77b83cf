#include "ui/FileListWidget.h"

#include <QResizeEvent>
#include <algorithm>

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

QSize TFileRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QSize natural = QStyledItemDelegate::sizeHint(option, index);
  return QSize(std::max(1, FView->viewport()->width()), natural.height());
}

TFileListWidget::TFileListWidget(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new TFileRowDelegate(this));
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the rows never pass the list's width
}

void TFileListWidget::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  // The rows take the list's width (TFileRowDelegate): a new width is a new layout.
  if (viewport()->width() == FLaidOutWidth) return;
  FLaidOutWidth = viewport()->width();
  scheduleDelayedItemsLayout();
}

void TFileListWidget::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
  if (SizeNeutral(roles))
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);  // repaints, tells screen readers
  else
    QListWidget::dataChanged(topLeft, bottomRight, roles);
}

}  // namespace vantrel
