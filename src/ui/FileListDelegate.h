#pragma once

#include <QStyledItemDelegate>

namespace vantrel {

class TThumbnailLoader;

// Draws an image-list item with its thumbnail: the picture in a square at the left, the item's
// state icon over its lower right corner, the name beside it. A picture not made yet is asked
// for as its item is painted: only the items in sight ask.
class TFileListDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  static constexpr int Margin = 2;
  static constexpr int StateIconSide = 16;

  TFileListDelegate(TThumbnailLoader& loader, int side, QObject* parent = nullptr)
      : QStyledItemDelegate(parent), FLoader(loader), FSide(side) {}

  int Side() const { return FSide; }
  // Where an item drawn in rect shows its picture, and its state icon.
  QRect PictureCell(const QRect& rect) const;
  QRect StateIconCell(const QRect& rect) const;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  TThumbnailLoader& FLoader;
  int FSide;
};

}  // namespace vantrel
