/*
 * Fills a combo box with colours and keeps the custom entry's colour, item data and swatch in
 * step. The item data decides which colour counts as selected; the table supplies the listed items
 * after the custom one at index 0. Choosing the custom item opens the colour picker, and
 * FLastIndex remembers the last settled choice so that a cancelled picker can go back to it. Code
 * that sets the colour goes through SetSelected, which updates FLastIndex along with the index.
 */
#include "ui/ColorBox.h"

#include <QEvent>
#include <QPainter>
#include <QPixmap>

#include "platform/ResourceString.h"
#include "ui/Dialogs.h"

namespace vantrel {

// The colour names are the toolkit's own texts and are translated with them.
const TResourceString sCustomColor{"lclstrconsts.rscustomcolorcaption", "Custom ..."};
const TResourceString sNoneColor{"lclstrconsts.rsnonecolorcaption", "None"};
const TResourceString sBlackColor{"lclstrconsts.rsblackcolorcaption", "Black"};
const TResourceString sMaroonColor{"lclstrconsts.rsmarooncolorcaption", "Maroon"};
const TResourceString sGreenColor{"lclstrconsts.rsgreencolorcaption", "Green"};
const TResourceString sOliveColor{"lclstrconsts.rsolivecolorcaption", "Olive"};
const TResourceString sNavyColor{"lclstrconsts.rsnavycolorcaption", "Navy"};
const TResourceString sPurpleColor{"lclstrconsts.rspurplecolorcaption", "Purple"};
const TResourceString sTealColor{"lclstrconsts.rstealcolorcaption", "Teal"};
const TResourceString sGrayColor{"lclstrconsts.rsgraycolorcaption", "Gray"};
const TResourceString sSilverColor{"lclstrconsts.rssilvercolorcaption", "Silver"};
const TResourceString sRedColor{"lclstrconsts.rsredcolorcaption", "Red"};
const TResourceString sLimeColor{"lclstrconsts.rslimecolorcaption", "Lime"};
const TResourceString sYellowColor{"lclstrconsts.rsyellowcolorcaption", "Yellow"};
const TResourceString sBlueColor{"lclstrconsts.rsbluecolorcaption", "Blue"};
const TResourceString sFuchsiaColor{"lclstrconsts.rsfuchsiacolorcaption", "Fuchsia"};
const TResourceString sAquaColor{"lclstrconsts.rsaquacolorcaption", "Aqua"};
const TResourceString sWhiteColor{"lclstrconsts.rswhitecolorcaption", "White"};
const TResourceString sMoneyGreenColor{"lclstrconsts.rsmoneygreencolorcaption", "Money Green"};
const TResourceString sSkyBlueColor{"lclstrconsts.rsskybluecolorcaption", "Sky Blue"};
const TResourceString sCreamColor{"lclstrconsts.rscreamcolorcaption", "Cream"};
const TResourceString sMedGrayColor{"lclstrconsts.rsmedgraycolorcaption", "Medium Gray"};

namespace {

// Name points to the resource, so its text is read when a box is built and not when this table is.
struct TListedColor {
  const TResourceString* Name;
  TColor Color;  // 0x00BBGGRR
};

// The rows become items 1 onwards in this order. Red is the low byte: 0xF0CAA6 is red 166, green
// 202, blue 240.
const TListedColor ListedColors[] = {
    {&sBlackColor, 0x000000},      {&sMaroonColor, 0x000080},  {&sGreenColor, 0x008000}, {&sOliveColor, 0x008080},
    {&sNavyColor, 0x800000},       {&sPurpleColor, 0x800080},  {&sTealColor, 0x808000},  {&sGrayColor, 0x808080},
    {&sSilverColor, 0xC0C0C0},     {&sRedColor, 0x0000FF},     {&sLimeColor, 0x00FF00},  {&sYellowColor, 0x00FFFF},
    {&sBlueColor, 0xFF0000},       {&sFuchsiaColor, 0xFF00FF}, {&sAquaColor, 0xFFFF00},  {&sWhiteColor, 0xFFFFFF},
    {&sMoneyGreenColor, 0xC0DCC0}, {&sSkyBlueColor, 0xF0CAA6}, {&sCreamColor, 0xF0FBFF}, {&sMedGrayColor, 0xA4A0A0},
    {&sNoneColor, clNone},
};

constexpr int CustomIndex = 0;

// A swatch for an item: the colour in a frame of the list's text colour, so that the frame
// shows on a light and on a dark list; "None" is a crossed-out white square.
QIcon Swatch(TColor color, QSize size, const QColor& frame) {
  // Twice the pixels at a device ratio of 2 keep the swatch sharp on dense screens; drawing still
  // uses logical units. A size of 24 by 14 gives 48 by 28 pixels.
  QPixmap pixmap(size * 2);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  // A pen one unit wide is centred on the edge, so the half-unit inset puts the frame on whole
  // units: at width 24 the edges lie at 0.5 and 23.5.
  const QRectF box(0.5, 0.5, size.width() - 1, size.height() - 1);
  painter.setPen(QPen(frame, 1));
  if (color == clNone) {
    painter.setBrush(Qt::white);
    painter.drawRect(box);
    // Turned on only now, as just the diagonal needs smoothing.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(64, 64, 64), 1));  // on the white square itself
    painter.drawLine(box.bottomLeft(), box.topRight());
  } else {
    painter.setBrush(TColorBox::ToQColor(color));
    painter.drawRect(box);
  }
  return QIcon(pixmap);
}

}  // namespace

TColorBox::TColorBox(QWidget* parent) : QComboBox(parent) {
  // Set first, because the swatches are drawn at this size.
  setIconSize(QSize(24, 14));
  addItem(QString::fromStdString(sCustomColor.Text()), QVariant::fromValue<int>(FCustomColor));
  for (const TListedColor& listed : ListedColors)
    addItem(QString::fromStdString(listed.Name->Text()), QVariant::fromValue<int>(listed.Color));
  UpdateSwatches();
  SetCustomColor(FCustomColor);
  setCurrentIndex(CustomIndex + 1);
  FLastIndex = currentIndex();
  // The activated signal reports choices by the user only, so setCurrentIndex in code does not
  // open the picker.
  connect(this, &QComboBox::activated, this, &TColorBox::ItemActivated);
}

QColor TColorBox::ToQColor(TColor color) {
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

TColor TColorBox::FromQColor(const QColor& color) {
  return static_cast<TColor>(color.red() | (color.green() << 8) | (color.blue() << 16));
}

TColor TColorBox::Selected() const {
  const int index = currentIndex();
  if (index < 0) return 0;
  return static_cast<TColor>(itemData(index).toInt());
}

void TColorBox::SetSelected(TColor color) {
  // The search skips the custom item, so a listed colour selects its own entry and leaves the
  // custom colour alone.
  for (int i = CustomIndex + 1; i < count(); ++i)
    if (static_cast<TColor>(itemData(i).toInt()) == color) {
      setCurrentIndex(i);
      FLastIndex = i;
      return;
    }
  SetCustomColor(color);
  setCurrentIndex(CustomIndex);
  FLastIndex = CustomIndex;
}

void TColorBox::SetCustomColor(TColor color) {
  FCustomColor = color;
  setItemData(CustomIndex, QVariant::fromValue<int>(color));
  setItemIcon(CustomIndex, Swatch(color, iconSize(), SwatchFrameColor()));
}

QColor TColorBox::SwatchFrameColor() const {
  return palette().color(QPalette::Text);
}

void TColorBox::UpdateSwatches() {
  for (int i = 0; i < count(); ++i)
    setItemIcon(i, Swatch(static_cast<TColor>(itemData(i).toInt()), iconSize(), SwatchFrameColor()));
}

void TColorBox::changeEvent(QEvent* event) {
  QComboBox::changeEvent(event);
  // The frame colour is painted into the icons, so they must be drawn anew.
  if (event->type() == QEvent::PaletteChange) UpdateSwatches();
}

void TColorBox::ItemActivated(int index) {
  if (index != CustomIndex) {
    FLastIndex = index;
    return;
  }
  // A value that is no RGB colour (a stored system colour) starts the picker on black.
  const QColor initial = (FCustomColor & ~0xFFFFFF) == 0 ? ToQColor(FCustomColor) : QColor(Qt::black);
  if (const std::optional<QColor> chosen = ShowColorDialog(window(), initial)) {
    SetCustomColor(FromQColor(*chosen));
    FLastIndex = CustomIndex;
  } else {
    // Cancelled: the combo box already shows the custom item, so go back. After Red this is Red;
    // if the custom item was the last choice it stays, with its old colour.
    setCurrentIndex(FLastIndex);
  }
}

}  // namespace vantrel
