/*
 * Draws a picture before and after processing, with its sizes and output name below, or a message
 * in place of the picture. The view keeps the divider and the pan: mouse and keys change them and
 * ask for a repaint, and painting only reads them. The pane's show methods set the labels, choose
 * between view and message, and end with UpdateDescription, which reads what they have set. The
 * toggle buttons drive the view's zoom and layout, and a change of layout is passed on as a
 * signal.
 */
#include "ui/PreviewPane.h"

#include <QButtonGroup>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <cstdlib>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <string>

#include "platform/Format.h"
#include "platform/ResourceString.h"
#include "ui/FileDetailsModel.h"
#include "ui/FormMainTexts.h"

namespace vantrel {

const TResourceString sPreviewBefore{"fmain.spreviewbefore", "Before: %s"};
const TResourceString sPreviewAfter{"fmain.spreviewafter", "After: %s"};
const TResourceString sPreviewOutput{"fmain.spreviewoutput", "Output: %s"};
const TResourceString sPreviewSizeAndBytes{"fmain.spreviewsizeandbytes", "%s, %s"};
const TResourceString sPreviewBusy{"fmain.spreviewbusy", "Making the preview…"};
const TResourceString sPreviewNone{"fmain.spreviewnone", "Select a file to see it before and after."};
const TResourceString sPreviewFails{"fmain.spreviewfails", "This file would fail:\n%s"};
const TResourceString sBeforeCaption{"fmain.sbeforecaption", "Before"};
const TResourceString sAfterCaption{"fmain.saftercaption", "After"};

namespace {

// Both arguments go to Format even when the text has fewer places for them. The temporary strings
// behind c_str() live until the whole expression ends, so the pointers hold during the call.
QString Text(const TResourceString& text, const QString& first = QString(), const QString& second = QString()) {
  return QString::fromStdString(Format(text.c_str(), first.toStdString().c_str(), second.toStdString().c_str()));
}

}  // namespace

TPreviewView::TPreviewView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("View_Preview"));
  setMouseTracking(false);
  // Focus by Tab and by click, so that the arrow keys reach keyPressEvent.
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void TPreviewView::SetImages(const QImage& before, const QImage& after) {
  FBefore = before;
  FAfter = after;
  update();
}

void TPreviewView::SetLayout(int layout) {
  // Any number other than plSideBySide counts as plSplit, so FLayout holds one of the two values
  // whatever the caller passes.
  FLayout = layout == plSideBySide ? plSideBySide : plSplit;
  update();
}

void TPreviewView::SetActualPixels(bool actual) {
  FActualPixels = actual;
  // Each change of zoom starts centred again; an old pan would otherwise come back with the next
  // switch to 100 %.
  FPan = QPoint();
  update();
}

QRect TPreviewView::Placed(QSize image, const QRect& area) const {
  if (image.isEmpty() || area.isEmpty()) return QRect();
  QSize shown = image;
  // Fitting also enlarges. In an area of 800 x 500, pictures of 4000 x 2000 and of 100 x 50 both
  // become 800 x 400, placed 50 below the top.
  if (!FActualPixels) shown.scale(area.size(), Qt::KeepAspectRatio);
  QRect placed(area.left() + (area.width() - shown.width()) / 2, area.top() + (area.height() - shown.height()) / 2,
               shown.width(), shown.height());
  if (FActualPixels) {
    // Moved by the pan, but never so far that the picture leaves a side of the area open
    // where it is larger than the area.
    const int spareX = std::max(0, (shown.width() - area.width() + 1) / 2);
    const int spareY = std::max(0, (shown.height() - area.height() + 1) / 2);
    // A picture 1000 wide in an area of 800 starts at -100 and has 100 to spare, so the pan moves
    // its left edge between -200 and 0. A picture smaller than the area has nothing to spare and
    // stays centred.
    placed.translate(std::clamp(FPan.x(), -spareX, spareX), std::clamp(FPan.y(), -spareY, spareY));
  }
  return placed;
}

void TPreviewView::DrawCaption(QPainter& painter, const QRect& area, const QString& text, bool right) const {
  const QFontMetrics metrics(font());
  const QSize size(metrics.horizontalAdvance(text) + 10, metrics.height() + 4);
  const QRect box(right ? area.right() - size.width() - 4 : area.left() + 4, area.top() + 4, size.width(),
                  size.height());
  // Slightly transparent, so that the picture shows through behind the caption.
  QColor back = palette().color(QPalette::Base);
  back.setAlpha(210);
  painter.setPen(Qt::NoPen);
  painter.setBrush(back);
  painter.drawRoundedRect(box, 3, 3);
  painter.setPen(palette().color(QPalette::Text));
  painter.drawText(box, Qt::AlignCenter, text);
}

void TPreviewView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Dark));
  if (FBefore.isNull() && FAfter.isNull()) return;
  // Smoothing is for fitted pictures only; at 100 % the single pixels are to be seen as they are.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, !FActualPixels);
  const QString before = QString::fromStdString(sBeforeCaption.Text());
  const QString after = QString::fromStdString(sAfterCaption.Text());
  if (FLayout == plSideBySide) {
    // A strip of 4 stays free in the middle: at a width of 401 the left area covers 0 to 197 and
    // the right one 202 to 400.
    const int half = width() / 2;
    const QRect left(0, 0, half - 2, height());
    const QRect right(half + 2, 0, width() - half - 2, height());
    for (auto [image, area] : {std::pair{&FBefore, left}, std::pair{&FAfter, right}}) {
      painter.save();
      // At 100 % a picture can be larger than its half and would be drawn over its neighbour
      // without the clip.
      painter.setClipRect(area);
      painter.drawImage(Placed(image->size(), area), *image);
      painter.restore();
    }
    DrawCaption(painter, left, before, false);
    DrawCaption(painter, right, after, false);
    return;
  }
  // Split: both in the place of the output, the source scaled onto it, so that the line
  // divides one picture in two states.
  const QRect target = Placed(FAfter.isNull() ? FBefore.size() : FAfter.size(), rect());
  // Measured over the whole view, not over the picture, just as the mouse sets it. At 0 only the
  // output is seen, at 1 only the source.
  const int line = static_cast<int>(FDivider * width());
  painter.save();
  painter.setClipRect(QRect(0, 0, line, height()));
  painter.drawImage(target, FBefore);
  painter.setClipRect(QRect(line, 0, width() - line, height()));
  painter.drawImage(target, FAfter);
  // The clip must be gone before the line is drawn, or the part of the pen left of the line would
  // be cut off.
  painter.restore();
  painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
  painter.drawLine(line, 0, line, height());
  DrawCaption(painter, rect(), before, false);
  DrawCaption(painter, rect(), after, true);
}

void TPreviewView::mousePressEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  const int line = static_cast<int>(FDivider * width());
  // Fitted pictures cannot be panned, so a press anywhere takes the line. At 100 % only a press
  // within 6 of it does, and the rest of the view is left for panning.
  FDraggingLine = FLayout == plSplit && (!FActualPixels || std::abs(event->position().toPoint().x() - line) <= 6);
  FPressPosition = event->position().toPoint();
  // The pan is worked out from this start and the whole distance moved, not added up event by
  // event.
  FPressPan = FPan;
  // Handled as a first move, so that a plain click already brings the line under the pointer.
  mouseMoveEvent(event);
}

void TPreviewView::mouseMoveEvent(QMouseEvent* event) {
  if (width() <= 0 || !(event->buttons() & Qt::LeftButton)) return;
  if (FDraggingLine) {
    // A drag goes on outside the view, where the position can be negative or beyond the width.
    FDivider = std::clamp(event->position().x() / width(), 0.0, 1.0);
  } else if (FActualPixels) {
    FPan = FPressPan + (event->position().toPoint() - FPressPosition);
    // Kept within what Placed can show, so that a drag back starts to move at once.
    const QSize largest = FBefore.size().expandedTo(FAfter.size());
    // Both pictures share one pan, so the larger extent in each direction sets the limit; Placed
    // clamps again for each picture it places.
    const int spareX = std::max(0, (largest.width() - width() + 1) / 2);
    const int spareY = std::max(0, (largest.height() - height() + 1) / 2);
    FPan = QPoint(std::clamp(FPan.x(), -spareX, spareX), std::clamp(FPan.y(), -spareY, spareY));
  } else {
    // Side by side and fitted there is nothing to drag, so no repaint is needed.
    return;
  }
  update();
}

void TPreviewView::keyPressEvent(QKeyEvent* event) {
  // The split line moves by a twentieth of the width with the arrow keys, as by a drag.
  if (FLayout == plSplit && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
    FDivider = std::clamp(FDivider + (event->key() == Qt::Key_Left ? -0.05 : 0.05), 0.0, 1.0);
    update();
    return;
  }
  // The base class ignores keys it has no use for, which lets them go on to the parent widget.
  QWidget::keyPressEvent(event);
}

TPreviewPane::TPreviewPane(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Panel_Preview"));
  setAccessibleName(FormMainText("TFORMMAIN.PANEL_PREVIEW.ACCESSIBLENAME"));
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(4, 4, 4, 4);
  rows->setSpacing(4);

  auto* buttons = new QHBoxLayout();
  buttons->setSpacing(2);
  // Buttons appear in the order of the calls. Text and tooltip are set first because the
  // accessible texts are read back from them. With TabFocus a click leaves the keyboard focus
  // where it was.
  auto newButton = [&](const char* name, const char* caption, const char* hint) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(FormMainText(caption));
    button->setToolTip(FormMainText(hint));
    button->setAccessibleName(button->text());
    button->setAccessibleDescription(button->toolTip());
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::TabFocus);
    buttons->addWidget(button);
    return button;
  };
  FFit = newButton("ToolButton_PreviewFit", "TFORMMAIN.TOOLBUTTON_PREVIEWFIT.CAPTION",
                   "TFORMMAIN.TOOLBUTTON_PREVIEWFIT.HINT");
  FActual = newButton("ToolButton_Preview100", "TFORMMAIN.TOOLBUTTON_PREVIEW100.CAPTION",
                      "TFORMMAIN.TOOLBUTTON_PREVIEW100.HINT");
  buttons->addSpacing(12);
  FSplit = newButton("ToolButton_PreviewSplit", "TFORMMAIN.TOOLBUTTON_PREVIEWSPLIT.CAPTION",
                     "TFORMMAIN.TOOLBUTTON_PREVIEWSPLIT.HINT");
  FSideBySide = newButton("ToolButton_PreviewSideBySide", "TFORMMAIN.TOOLBUTTON_PREVIEWSIDEBYSIDE.CAPTION",
                          "TFORMMAIN.TOOLBUTTON_PREVIEWSIDEBYSIDE.HINT");
  buttons->addStretch();
  // A button group is exclusive by default: checking one button unchecks the other. One toggled
  // connection for each pair is therefore enough.
  auto* zoom = new QButtonGroup(this);
  zoom->addButton(FFit);
  zoom->addButton(FActual);
  auto* layout = new QButtonGroup(this);
  layout->addButton(FSplit);
  layout->addButton(FSideBySide);
  // Checked before the signals are connected, so building the pane emits no LayoutChanged. Both
  // match the view's initial values.
  FFit->setChecked(true);
  FSplit->setChecked(true);
  rows->addLayout(buttons);

  FView = new TPreviewView(this);
  FView->setAccessibleName(accessibleName());
  rows->addWidget(FView, 1);
  FMessage = new QLabel(this);
  FMessage->setObjectName(QStringLiteral("Label_PreviewMessage"));
  FMessage->setWordWrap(true);
  FMessage->setAlignment(Qt::AlignCenter);
  // Takes the same stretch as the view; the show methods hide one of the two, and the other gets
  // the room.
  FMessage->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
  rows->addWidget(FMessage, 1);
  auto newLabel = [&](const char* name) {
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    label->setWordWrap(true);
    rows->addWidget(label);
    return label;
  };
  FBefore = newLabel("Label_PreviewBefore");
  FAfter = newLabel("Label_PreviewAfter");
  FName = newLabel("Label_PreviewName");

  connect(FFit, &QToolButton::toggled, this, [this](bool on) { FView->SetActualPixels(!on); });
  connect(FSplit, &QToolButton::toggled, this, [this](bool on) {
    FView->SetLayout(on ? TPreviewView::plSplit : TPreviewView::plSideBySide);
    emit LayoutChanged(FView->Layout());
  });
  ShowNothing();
}

// Checking the other button runs its toggled handler, so LayoutChanged is emitted for a call from
// code as well; nothing is emitted when that button is already checked.
void TPreviewPane::SetLayout(int layout) {
  (layout == TPreviewView::plSideBySide ? FSideBySide : FSplit)->setChecked(true);
  // View() lets callers set the view's layout past the buttons; this brings it into line even when
  // no button changes.
  FView->SetLayout(layout);
}

void TPreviewPane::ShowNothing() {
  FBusy = false;
  // Also sets Index back to -1, by which ShowBusy knows that there is no earlier result to keep.
  FShown = TPreviewShown();
  FView->SetImages({}, {});
  FView->hide();
  FMessage->setText(Text(sPreviewNone));
  FMessage->show();
  for (QLabel* label : {FBefore, FAfter, FName}) label->clear();
  UpdateDescription();
}

// After an earlier result only the flag and the description are renewed: Shown() still returns
// that result, and an error message stays up like a picture does.
void TPreviewPane::ShowBusy() {
  FBusy = true;
  // The last picture stays while the next is made; a first one says it is coming.
  if (FShown.Index < 0) {
    FMessage->setText(Text(sPreviewBusy));
    FMessage->show();
    FView->hide();
  }
  UpdateDescription();
}

// The caller has to set Index: left at -1, the next ShowBusy would replace this result with the
// busy text.
void TPreviewPane::Show(TPreviewShown shown) {
  FBusy = false;
  FShown = std::move(shown);
  const auto sizeAndBytes = [](QSize size, qint64 bytes) {
    const QString pixels = PixelSizeText(size.width(), size.height());
    // A negative count means the bytes are not known, and the pixel size stands alone.
    return bytes < 0 ? pixels : Text(sPreviewSizeAndBytes, pixels, ByteCountText(bytes));
  };
  // Set for a failing file as well, since its source may have been read; an empty source size
  // clears it further down.
  FBefore->setText(Text(sPreviewBefore, sizeAndBytes(FShown.SourceSize, FShown.SourceBytes)));
  if (!FShown.Error.isEmpty()) {
    // Emptied as well as hidden, so that the view does not hold on to the pictures of the file
    // before.
    FView->SetImages({}, {});
    FView->hide();
    FMessage->setText(Text(sPreviewFails, FShown.Error));
    FMessage->show();
    FAfter->clear();
    FName->clear();
  } else {
    FMessage->hide();
    FView->SetImages(FShown.Before, FShown.After);
    FView->show();
    FAfter->setText(Text(sPreviewAfter, sizeAndBytes(FShown.TargetSize, FShown.OutputBytes)));
    // The label has only the file name; the whole path is in the tooltip and the spoken
    // description.
    FName->setText(Text(sPreviewOutput, QFileInfo(FShown.TargetFileName).fileName()));
    FName->setToolTip(FShown.TargetFileName);
  }
  if (FShown.SourceSize.isEmpty()) FBefore->clear();
  UpdateDescription();
}

void TPreviewPane::UpdateDescription() {
  // What the pictures show, in words: the pane's sizes and name for a screen reader.
  QStringList parts;
  // isHidden() asks only about the label itself. isVisible() would be false for all of them while
  // the pane or its window is not shown, and the description would lose their texts.
  for (QLabel* label : {FMessage, FBefore, FAfter})
    if (!label->isHidden() && !label->text().isEmpty()) parts << label->text();
  if (!FName->text().isEmpty()) parts << Text(sPreviewOutput, FShown.TargetFileName);
  const QString description = parts.join(QStringLiteral("\n"));
  setAccessibleDescription(description);
  // The view gets the same words because it is the view, not the pane, that takes the keyboard
  // focus.
  FView->setAccessibleDescription(description);
}

}  // namespace vantrel
