#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

namespace vantrel {

// What the preview pane shows of one file: the numbers of the engine's preview (the name, the
// sizes and the bytes a run writes) and the two pictures.
struct TPreviewShown {
  QImage Before;
  QImage After;
  QSize SourceSize;
  qint64 SourceBytes = -1;
  QSize TargetSize;
  QString TargetFileName;  // the whole path
  qint64 OutputBytes = -1;
  QString Error;  // set: the file would fail, with this message
  int Index = -1;  // the list item previewed
};

// The two pictures, drawn split by a line the user can drag, or side by side; fitted into the
// view or at their real pixels (100 %).
class TPreviewView : public QWidget {
  Q_OBJECT

 public:
  enum TLayout : int { plSplit = 0, plSideBySide = 1 };

  explicit TPreviewView(QWidget* parent = nullptr);
  void SetImages(const QImage& before, const QImage& after);
  void SetLayout(int layout);
  int Layout() const { return FLayout; }
  void SetActualPixels(bool actual);
  bool ActualPixels() const { return FActualPixels; }
  // Where the split line stands, 0..1 of the width.
  double Divider() const { return FDivider; }
  // The rectangle the image of this size takes in area: fitted and centred, or at its pixels,
  // centred and moved by the pan.
  QRect Placed(QSize image, const QRect& area) const;
  // At 100 %, how far the pictures are moved from the centre (dragged, the same for both).
  QPoint Pan() const { return FPan; }

  QSize sizeHint() const override { return QSize(320, 240); }
  QSize minimumSizeHint() const override { return QSize(120, 90); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void DrawCaption(class QPainter& painter, const QRect& area, const QString& text, bool right) const;

  QImage FBefore;
  QImage FAfter;
  int FLayout = plSplit;
  bool FActualPixels = false;
  double FDivider = 0.5;
  QPoint FPan;
  // A drag: of the split line (from near it, or anywhere when fitted), else of the pictures.
  bool FDraggingLine = false;
  QPoint FPressPosition;
  QPoint FPressPan;
};

// The pane beside the image list: the selected file before and after, its sizes, the output's
// name and bytes as readable text, or the error the file would fail with.
class TPreviewPane : public QWidget {
  Q_OBJECT

 public:
  explicit TPreviewPane(QWidget* parent = nullptr);

  void ShowNothing();
  void ShowBusy();
  void Show(TPreviewShown shown);
  const TPreviewShown& Shown() const { return FShown; }
  bool Busy() const { return FBusy; }

  TPreviewView* View() const { return FView; }
  void SetLayout(int layout);
  int Layout() const { return FView->Layout(); }

 signals:
  void LayoutChanged(int layout);

 private:
  void UpdateDescription();

  TPreviewView* FView = nullptr;
  QToolButton* FFit = nullptr;
  QToolButton* FActual = nullptr;
  QToolButton* FSplit = nullptr;
  QToolButton* FSideBySide = nullptr;
  QLabel* FBefore = nullptr;
  QLabel* FAfter = nullptr;
  QLabel* FName = nullptr;
  QLabel* FMessage = nullptr;
  TPreviewShown FShown;
  bool FBusy = false;
};

}  // namespace vantrel
