#pragma once

#include <QList>
#include <QListWidget>
#include <QStyledItemDelegate>

namespace vantrel {

// The rows of a list of paths: each exactly as wide as the list, so that every long path is
// elided in the middle alike. (Rows as wide as their text make the list take the first
// item's width for all: a long path is then cut by a scroll bar or elided to a short one's
// width, whichever came first.)
class TFileRowDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit TFileRowDelegate(QAbstractItemView* view) : QStyledItemDelegate(view), FView(view) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  QAbstractItemView* FView;
};

// The main window's image list. A list view lays out every one of its items again after any
// change of an item's data, which on a long list costs more than painting it; the changes a
// run makes (state, icon, tooltip, the description read to screen readers) cannot change an
// item's size, so they only repaint the item.
class TFileListWidget : public QListWidget {
  Q_OBJECT

 public:
  explicit TFileListWidget(QWidget* parent = nullptr);

  // Whether a change of these roles alone leaves every item's size as it was: the icons all
  // have the view's icon size.
  static bool SizeNeutral(const QList<int>& roles);

 protected:
  // Lays the rows out again for the new width.
  void resizeEvent(QResizeEvent* event) override;
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles = QList<int>()) override;

 private:
  int FLaidOutWidth = -1;
};

}  // namespace vantrel
