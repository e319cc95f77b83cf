#pragma once

#include <QComboBox>

#include "platform/Geometry.h"

namespace vantrel {

// A drop-down list of colours: "Custom ..." first (choosing it opens the colour picker), the
// sixteen standard colours, four extended ones and "None" (clNone). Each item carries its
// TColor (0x00BBGGRR); a colour that is not listed is shown and kept in the custom entry.
class TColorBox : public QComboBox {
  Q_OBJECT
 public:
  explicit TColorBox(QWidget* parent = nullptr);

  TColor Selected() const;
  // Selects the first item with the colour; any other value goes into the custom entry.
  void SetSelected(TColor color);
  // The colour of the custom entry (black until one is chosen).
  TColor CustomColor() const { return FCustomColor; }

  static QColor ToQColor(TColor color);
  static TColor FromQColor(const QColor& color);
  // The frame of every swatch: the palette's text colour, redrawn when the palette changes.
  QColor SwatchFrameColor() const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void UpdateSwatches();
  void SetCustomColor(TColor color);
  void ItemActivated(int index);

  TColor FCustomColor = 0;
  int FLastIndex = 0;
};

}  // namespace vantrel
