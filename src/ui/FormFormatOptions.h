#pragma once

#include <QDialog>

#include "core/ImageOptions.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace vantrel {

// The "Format options" dialog of the main window: how each encoder codes its files (JPEG
// progressive and chroma, PNG and TIFF compression, lossless WebP and JPEG XL) and the
// maximum file size. It edits the encoder fields of a TImageOptions and nothing else; OK
// takes a maximum file size only as a size it can read, and otherwise stays open and says so.
class TFormFormatOptions : public QDialog {
  Q_OBJECT
 public:
  explicit TFormFormatOptions(QWidget* parent = nullptr);

  // Shows the encoder fields of the options.
  void SetOptions(const TImageOptions& options);
  // Writes the choices into the encoder fields of the options (the others stay).
  void GetOptions(TImageOptions& options) const;

  void accept() override;

  QComboBox* ComboBox_JpegProgressive = nullptr;
  QComboBox* ComboBox_JpegSubsampling = nullptr;
  QComboBox* ComboBox_PngCompression = nullptr;
  QComboBox* ComboBox_TiffCompression = nullptr;
  QCheckBox* CheckBox_WebPLossless = nullptr;
  QLineEdit* Edit_MaxFileSize = nullptr;
  QLabel* Label_MaxFileSizeError = nullptr;
};

}  // namespace vantrel
