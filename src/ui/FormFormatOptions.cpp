/*
 * Builds the dialog for the encoder settings and the file size limit, and moves their values
 * between its controls and a TImageOptions. SetOptions fills the controls, accept() refuses to
 * close on a limit that can't be parsed, and GetOptions writes the controls back. The choices
 * travel as plain numbers: an item's data is the numeric value of its enumerator.
 */
#include "ui/FormFormatOptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/FileSizeLimit.h"
#include "ui/FormMainTexts.h"

namespace vantrel {

namespace {

// A list whose items carry the numbers of an encoder choice, in the order of the texts.
QComboBox* NewChoice(QWidget* parent, const char* name, std::initializer_list<const char*> texts) {
  // Items are numbered from 0 in the order given, and SetOptions and GetOptions cast these numbers
  // from and to the enums. The texts must therefore follow the enumerators' values; swapping two
  // of them would swap the settings they select.
  auto* box = new QComboBox(parent);
  box->setObjectName(QString::fromLatin1(name));
  int number = 0;
  for (const char* text : texts) box->addItem(FormMainText(text), number++);
  return box;
}

// Looks the number up in the items' data. One that no item carries selects the first item, so the
// box is never left without a choice.
void Select(QComboBox& box, int number) {
  const int index = box.findData(number);
  box.setCurrentIndex(index >= 0 ? index : 0);
}

}  // namespace

TFormFormatOptions::TFormFormatOptions(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormFormatOptions"));
  setWindowTitle(FormMainText("TFORMFORMATOPTIONS.CAPTION"));
  auto* layout = new QVBoxLayout(this);

  // Adds a titled box below the earlier ones, so the order of the calls is the order on screen.
  // The returned form's parentWidget() is the new box, which the code below uses as the parent of
  // the controls.
  const auto group = [&](const char* name, const char* title) {
    auto* box = new QGroupBox(FormMainText(title), this);
    box->setObjectName(QString::fromLatin1(name));
    layout->addWidget(box);
    return new QFormLayout(box);
  };
  // The label gets the same parent as its field, and as its buddy passes the focus on to it when a
  // mnemonic in the caption is pressed.
  const auto row = [](QFormLayout* form, QWidget* field, const char* label, const char* labelName) {
    auto* caption = new QLabel(FormMainText(label), field->parentWidget());
    caption->setObjectName(QString::fromLatin1(labelName));
    caption->setBuddy(field);
    form->addRow(caption, field);
  };

  QFormLayout* jpeg = group("GroupBox_Jpeg", "TFORMFORMATOPTIONS.GROUPBOX_JPEG.CAPTION");
  ComboBox_JpegProgressive = NewChoice(jpeg->parentWidget(), "ComboBox_JpegProgressive",
                                       {"TFORMFORMATOPTIONS.PROGRESSIVE_SOURCE", "TFORMFORMATOPTIONS.PROGRESSIVE_ALWAYS",
                                        "TFORMFORMATOPTIONS.PROGRESSIVE_NEVER"});
  row(jpeg, ComboBox_JpegProgressive, "TFORMFORMATOPTIONS.LABEL_JPEGPROGRESSIVE.CAPTION", "Label_JpegProgressive");
  ComboBox_JpegSubsampling = NewChoice(jpeg->parentWidget(), "ComboBox_JpegSubsampling",
                                       {"TFORMFORMATOPTIONS.SUBSAMPLING_420", "TFORMFORMATOPTIONS.SUBSAMPLING_444"});
  row(jpeg, ComboBox_JpegSubsampling, "TFORMFORMATOPTIONS.LABEL_JPEGSUBSAMPLING.CAPTION", "Label_JpegSubsampling");

  QFormLayout* lossless = group("GroupBox_Lossless", "TFORMFORMATOPTIONS.GROUPBOX_LOSSLESS.CAPTION");
  ComboBox_PngCompression =
      NewChoice(lossless->parentWidget(), "ComboBox_PngCompression",
                {"TFORMFORMATOPTIONS.PNGCOMPRESSION_FAST", "TFORMFORMATOPTIONS.PNGCOMPRESSION_SMALL"});
  row(lossless, ComboBox_PngCompression, "TFORMFORMATOPTIONS.LABEL_PNGCOMPRESSION.CAPTION", "Label_PngCompression");
  ComboBox_TiffCompression =
      NewChoice(lossless->parentWidget(), "ComboBox_TiffCompression",
                {"TFORMFORMATOPTIONS.TIFFCOMPRESSION_NONE", "TFORMFORMATOPTIONS.TIFFCOMPRESSION_LZW",
                 "TFORMFORMATOPTIONS.TIFFCOMPRESSION_DEFLATE"});
  row(lossless, ComboBox_TiffCompression, "TFORMFORMATOPTIONS.LABEL_TIFFCOMPRESSION.CAPTION", "Label_TiffCompression");
  CheckBox_WebPLossless =
      new QCheckBox(FormMainText("TFORMFORMATOPTIONS.CHECKBOX_WEBPLOSSLESS.CAPTION"), lossless->parentWidget());
  CheckBox_WebPLossless->setObjectName(QStringLiteral("CheckBox_WebPLossless"));
  lossless->addRow(CheckBox_WebPLossless);

  QFormLayout* size = group("GroupBox_MaxFileSize", "TFORMFORMATOPTIONS.GROUPBOX_MAXFILESIZE.CAPTION");
  Edit_MaxFileSize = new QLineEdit(size->parentWidget());
  Edit_MaxFileSize->setObjectName(QStringLiteral("Edit_MaxFileSize"));
  Edit_MaxFileSize->setPlaceholderText(FormMainText("TFORMFORMATOPTIONS.EDIT_MAXFILESIZE.PLACEHOLDER"));
  Edit_MaxFileSize->setToolTip(FormMainText("TFORMFORMATOPTIONS.EDIT_MAXFILESIZE.HINT"));
  row(size, Edit_MaxFileSize, "TFORMFORMATOPTIONS.LABEL_MAXFILESIZE.CAPTION", "Label_MaxFileSize");
  Label_MaxFileSizeError = new QLabel(FormMainText("TFORMFORMATOPTIONS.LABEL_MAXFILESIZEERROR.CAPTION"),
                                      size->parentWidget());
  Label_MaxFileSizeError->setObjectName(QStringLiteral("Label_MaxFileSizeError"));
  Label_MaxFileSizeError->setWordWrap(true);
  Label_MaxFileSizeError->setForegroundRole(QPalette::Link);
  // Hidden explicitly, so that showing the dialog doesn't bring the message up along with the
  // other controls. accept() shows it when needed.
  Label_MaxFileSizeError->setVisible(false);
  size->addRow(Label_MaxFileSizeError);
  // The message goes at the first edit after a refused OK, before the new text has been checked;
  // the next check comes with the next OK.
  connect(Edit_MaxFileSize, &QLineEdit::textChanged, Label_MaxFileSizeError, [this] { Label_MaxFileSizeError->hide(); });

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("ButtonBox"));
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("Button_Ok"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("Button_Cancel"));
  // OK leads to the accept() below, which may keep the dialog open; Cancel closes it without
  // checking the limit.
  connect(buttons, &QDialogButtonBox::accepted, this, &TFormFormatOptions::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &TFormFormatOptions::reject);
  layout->addWidget(buttons);
}

// Can be called again on a dialog already used, as every control is overwritten.
void TFormFormatOptions::SetOptions(const TImageOptions& options) {
  Select(*ComboBox_JpegProgressive, static_cast<int>(options.JpegProgressive));
  Select(*ComboBox_JpegSubsampling, static_cast<int>(options.JpegSubsampling));
  Select(*ComboBox_PngCompression, static_cast<int>(options.PngCompression));
  Select(*ComboBox_TiffCompression, static_cast<int>(options.TiffCompression));
  CheckBox_WebPLossless->setChecked(options.WebPLossless);
  Edit_MaxFileSize->setText(QString::fromStdString(MaxFileSizeText(options.MaxFileSize)));
  // Setting the text hides the message only if the text really changes, since textChanged is
  // silent otherwise. This call covers the case where it stays the same.
  Label_MaxFileSizeError->hide();
}

// Writes the six fields this dialog edits and leaves the rest of options as they were, so the
// caller can pass its current options and have them updated in place.
void TFormFormatOptions::GetOptions(TImageOptions& options) const {
  options.JpegProgressive = static_cast<TJpegProgressive>(ComboBox_JpegProgressive->currentData().toInt());
  options.JpegSubsampling = static_cast<TJpegSubsampling>(ComboBox_JpegSubsampling->currentData().toInt());
  options.PngCompression = static_cast<TPngCompression>(ComboBox_PngCompression->currentData().toInt());
  options.TiffCompression = static_cast<TTiffCompression>(ComboBox_TiffCompression->currentData().toInt());
  options.WebPLossless = CheckBox_WebPLossless->isChecked();
  // A text that can't be parsed keeps the limit already in options. After a successful accept()
  // the text has passed the same parser, so the fallback matters when the values are read without
  // one.
  options.MaxFileSize = ParseMaxFileSize(Edit_MaxFileSize->text().toStdString()).value_or(options.MaxFileSize);
}

// Returning without calling the base class keeps the dialog open, with the faulty text focused and
// selected for retyping. The test asks whether parsing gave a value, not what the value is, so a
// parsed 0 passes.
void TFormFormatOptions::accept() {
  if (!ParseMaxFileSize(Edit_MaxFileSize->text().toStdString())) {
    Label_MaxFileSizeError->show();
    Edit_MaxFileSize->setFocus();
    Edit_MaxFileSize->selectAll();
    return;
  }
  QDialog::accept();
}

}  // namespace vantrel
