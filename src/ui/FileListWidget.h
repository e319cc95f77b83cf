#pragma once

#include <QList>
#include <QListWidget>

namespace vantrel {

// The main window's image list. A list view lays out every one of its items again after any
// change of an item's data, which on a long list costs more than painting it; the changes a
// run makes (state, icon, tooltip, the description read to screen readers) cannot change an
// item's size, so they only repaint the item.
class TFileListWidget : public QListWidget {
  Q_OBJECT

 public:
  explicit TFileListWidget(QWidget* parent = nullptr) : QListWidget(parent) {}

  // Whether a change of these roles alone leaves every item's size as it was: the icons all
  // have the view's icon size.
  static bool SizeNeutral(const QList<int>& roles);

 protected:
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles = QList<int>()) override;
};

}  // namespace vantrel
