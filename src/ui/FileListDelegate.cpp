/*
 * Paints a list row from left to right: the style's background, the thumbnail or an empty frame,
 * the state icon on its corner, and the elided text. The two cell functions fix the geometry for
 * paint(), and sizeHint() reserves matching room, so a change of margins has to be made in both.
 */
#include "ui/FileListDelegate.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>

#include "ui/FileListRoles.h"
#include "ui/ThumbnailLoader.h"

namespace vantrel {

QRect TFileListDelegate::PictureCell(const QRect& rect) const {
  return QRect(rect.left() + Margin, rect.top() + Margin, FSide, FSide);
}

// QRect::right() is the last pixel inside, hence the + 1. With a side of 48 in a row at 0, 0 the
// picture covers 2 to 49 and the icon 34 to 49, ending on the same pixel.
QRect TFileListDelegate::StateIconCell(const QRect& rect) const {
  const QRect cell = PictureCell(rect);
  return QRect(cell.right() + 1 - StateIconSide, cell.bottom() + 1 - StateIconSide, StateIconSide, StateIconSide);
}

void TFileListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem item(option);
  initStyleOption(&item, index);
  const QWidget* widget = item.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawPrimitive(QStyle::PE_PanelItemViewItem, &item, painter, widget);

  painter->save();
  const QRect cell = PictureCell(item.rect);
  const QByteArray path = index.data(PathRole).toByteArray();
  if (const QImage* picture = FLoader.Picture(path); picture && !picture->isNull()) {
    QSize shown = picture->size();
    // Pictures are scaled down but never up. With a side of 48, one of 96 × 64 is drawn at 48 ×
    // 32, 8 pixels below the cell's top; a smaller one keeps its size and is centred.
    if (shown.width() > FSide || shown.height() > FSide) shown.scale(FSide, FSide, Qt::KeepAspectRatio);
    const QRect target(cell.left() + (FSide - shown.width()) / 2, cell.top() + (FSide - shown.height()) / 2,
                       shown.width(), shown.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(target, *picture);
  } else {
    // A frame where the picture comes; a file that has none keeps it.
    QColor frame = item.palette.color(QPalette::Mid);
    painter->setPen(frame);
    painter->setBrush(Qt::NoBrush);
    // An outline drawn with a one-pixel pen reaches one pixel past the rectangle at the right and
    // bottom, so 5 there and 4 at the left and top leave equal gaps.
    painter->drawRect(cell.adjusted(4, 4, -5, -5));
    const_cast<TThumbnailLoader&>(FLoader).Request(path, true);
  }
  // The state over the picture's corner, on a patch of the list's colour so that it reads on
  // any picture.
  const QRect state = StateIconCell(item.rect);
  QColor patch = item.palette.color(QPalette::Base);
  patch.setAlpha(200);
  painter->setPen(Qt::NoPen);
  painter->setBrush(patch);
  painter->setRenderHint(QPainter::Antialiasing);
  painter->drawRoundedRect(QRectF(state).adjusted(-1, -1, 1, 1), 3, 3);
  item.icon.paint(painter, state);

  const int textLeft = cell.right() + 1 + 3 * Margin;
  // In a very narrow row the width would turn negative; it is held at 0.
  const QRect text(textLeft, item.rect.top(), std::max(0, item.rect.right() - textLeft - Margin), item.rect.height());
  const bool selected = item.state & QStyle::State_Selected;
  painter->setPen(item.palette.color(item.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled,
                                     selected ? QPalette::HighlightedText : QPalette::Text));
  painter->setFont(item.font);
  painter->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                    item.fontMetrics.elidedText(item.text, item.textElideMode, text.width()));
  painter->restore();
}

// The 4 margins are the one before the picture and the three between it and the text, as in
// paint(). The height is that of the picture with its margins, or of the text where a large font
// needs more.
QSize TFileListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const QSize text = QStyledItemDelegate::sizeHint(option, index);
  return QSize(FSide + 4 * Margin + text.width(), std::max(FSide + 2 * Margin, text.height()));
}

}  // namespace vantrel
