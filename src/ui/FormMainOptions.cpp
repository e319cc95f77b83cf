// The options panel of the main window: its lists, the settings in and out, the labels, the
// warning, tag and folder buttons.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>

#include <algorithm>

#include "core/ImageFit.h"
#include "core/ImageFormats.h"
#include "core/ImageNameTags.h"
#include "core/ImageOptions.h"
#include "platform/Format.h"
#include "platform/ResourceString.h"
#include "ui/ColorBox.h"
#include "ui/Dialogs.h"
#include "ui/FormFormatOptions.h"
#include "ui/FormMain.h"
#include "ui/FormMainTexts.h"
#include "ui/MessageBoxes.h"
#include "ui/PreviewPane.h"
#include "ui/Mnemonics.h"
#include "ui/QtText.h"

namespace vantrel {

const TResourceString sPixels{"fmain.spixels", "px"};
const TResourceString sPercent{"fmain.spercent", "%"};
const TResourceString sWidthLabel{"fmain.swidthlabel", "Width (%s):"};
const TResourceString sHeightLabel{"fmain.sheightlabel", "Height (%s):"};
const TResourceString sOriginalFormat{"fmain.soriginalformat", "Original"};
const TResourceString sBest{"fmain.sbest", "Best"};
const TResourceString sWorst{"fmain.sworst", "Worst"};
// A fine quality 1..100 stored beside the levels (vantrel-batch --jpeg-quality): shown, not listed.
const TResourceString sExtensionTagHint{"fmain.sextensiontaghint",
                                        "The source's extension, its dot included (.jpg)"};
const TResourceString sCustomQuality{"fmain.scustomquality", "Custom (%d)"};
const TResourceString sImageFiles{"fmain.simagefiles", "Image files"};
const TResourceString sAllFiles{"fmain.sallfiles", "All files"};
const TResourceString sFormatLimitations{"fmain.sformatlimitations", "Selected image format has some limitations!"};

namespace {

// Shows the first item that carries the number; without one the selection stays.
void SelectByNumber(QComboBox& box, int number) {
  const int index = box.findData(number);
  if (index >= 0) box.setCurrentIndex(index);
}

// The caller names the number for an empty selection: currentData() would then be an invalid
// QVariant, which toInt() turns into 0, the same as an item that carries 0.
int SelectedNumber(const QComboBox& box, int none) {
  return box.currentIndex() >= 0 ? box.currentData().toInt() : none;
}

// The level a run takes when no quality item is chosen: the best.
constexpr int JpegQualityNone = TImageOptions::JpegQualityRange.Max;
constexpr int JpegQualityBoxWidth = 96;  // as FormMain.cpp makes it

// The encoder fields of the options, which the Format options dialog edits.
void CopyEncoderOptions(const TImageOptions& from, TImageOptions& to) {
  to.JpegProgressive = from.JpegProgressive;
  to.JpegSubsampling = from.JpegSubsampling;
  to.PngCompression = from.PngCompression;
  to.TiffCompression = from.TiffCompression;
  to.WebPLossless = from.WebPLossless;
  to.MaxFileSize = from.MaxFileSize;
}

}  // namespace

void TFormMain::ActionFormatOptionsExecute() {
  auto* dialog = new TFormFormatOptions(this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // A stored choice the program does not know shows, and is kept, as the default.
  TImageOptions shown = FEncoderOptions;
  BringIntoRange(shown);
  dialog->SetOptions(shown);
  connect(dialog, &QDialog::accepted, this, [this, dialog] { dialog->GetOptions(FEncoderOptions); });
  dialog->open();
}

void TFormMain::BuildLists() {
  const TKnownImageFormats& formats = KnownImageFormats();
  const QString masks = QString::fromStdString(formats.GetFilterMask());
  FImageFilesMasks = masks;
  FImageFilesFilter = QtText(sImageFiles) + QStringLiteral(" (") + masks + QStringLiteral(")");
  FAllFilesFilter = QtText(sAllFiles) + QStringLiteral(" (*.*)");

  ComboBox_Fit->clear();
  for (int32_t fit = TImageOptions::ResizeFitRange.Min; fit <= TImageOptions::ResizeFitRange.Max; ++fit)
    ComboBox_Fit->addItem(QString::fromStdString(GetImageFitName(fit)), fit);

  ComboBox_Format->clear();
  ComboBox_Format->addItem(QtText(sOriginalFormat), 0);
  for (int32_t tag = TImageOptions::OutputFormatRange.Min + 1; tag <= TImageOptions::OutputFormatRange.Max; ++tag)
    if (const TImageFormat* format = formats.Items(tag))
      ComboBox_Format->addItem(QString::fromStdString(format->DefaultExtension), tag);

  PopupMenu_Tags->clear();
  for (int tag = 0; tag < ImageNameTagCount; ++tag) {
    const QString caption = QString::fromStdString(ImageNameTagNames[tag]->Text()) + QStringLiteral(" (") +
                            QString::fromLatin1(ImageNameTagPlaceholders[tag]) + QStringLiteral(")");
    QAction* item = PopupMenu_Tags->addAction(EscapeMnemonic(caption));
    item->setData(tag);
    if (tag == ntExtension) item->setToolTip(QtText(sExtensionTagHint));
    connect(item, &QAction::triggered, this, [this, tag] { TagMenuItemClick(tag); });
  }
  AssignMnemonics(*PopupMenu_Tags);
  PopupMenu_Tags->setToolTipsVisible(true);

  ComboBox_JpegQuality->clear();
  const TOptionRange levels = TImageOptions::JpegQualityRange;
  for (int level = levels.Max; level >= levels.Min; --level) {
    QString caption = QString::number(level);
    if (level == levels.Max) caption += QStringLiteral(" (") + QtText(sBest) + QStringLiteral(")");
    if (level == levels.Min) caption += QStringLiteral(" (") + QtText(sWorst) + QStringLiteral(")");
    ComboBox_JpegQuality->addItem(caption, level);
  }

  ComboBox_Fit->setCurrentIndex(0);
  ComboBox_Format->setCurrentIndex(0);
  ComboBox_JpegQuality->setCurrentIndex(0);
}

void TFormMain::CopySettingsToControls(const TSettings& settings) {
  ActionNoUpscale->setChecked(settings.NoUpscale);
  ActionScanRecursively->setChecked(settings.ScanRecursively);
  ActionShowFinishedMessage->setChecked(settings.ShowFinishedMessage);
  ActionProcessInParallel->setChecked(settings.ProcessInParallel);
  ActionKeepCreatedDate->setChecked(settings.KeepCreatedDate);
  ActionKeepModifiedDate->setChecked(settings.KeepModifiedDate);
  ActionAutoOrient->setChecked(settings.AutoOrient);
  ActionKeepMetadata->setChecked(settings.KeepMetadata);
  ActionKeepLocation->setChecked(settings.KeepLocation);
  CopyEncoderOptions(settings, FEncoderOptions);
  // A stored number that names no filter shows the first one.
  const int filter = TImageOptions::ResampleFilterRange.Contains(settings.ResampleFilter) ? settings.ResampleFilter
                                                                                         : rfAreaAverage;
  ActionsResampleFilter[filter - ResampleFilterFirst]->setChecked(true);
  ActionAlphaWeighted->setChecked(settings.AlphaWeighted);
  ActionLinearLight->setChecked(settings.LinearLight);
  ActionDraftDecode->setChecked(settings.DraftDecode);
  ActionKeepAnimation->setChecked(settings.KeepAnimation);
  SpinEdit_Width->setValue(settings.TargetWidth);  // the range clamps a stored value
  SpinEdit_Height->setValue(settings.TargetHeight);
  Edit_Pattern->setText(QString::fromStdString(settings.TargetPattern));
  Edit_Pattern->setCursorPosition(0);  // a long pattern shows its start: where the outputs go
  ColorBox_Background->SetSelected(settings.BackgroundColor);
  SelectByNumber(*ComboBox_Fit, settings.ResizeFit);
  SelectByNumber(*ComboBox_Format, settings.OutputFormat);
  ComboBox_FormatChange();
  SelectByNumber(*ComboBox_JpegQuality, settings.JpegQuality);
  // A fine quality stays in force until a level is chosen; the list itself keeps its levels.
  // One outside 1..100 is none, as a stored value out of a list's range shows as its nearest.
  FJpegQualityPercent = settings.JpegQualityPercent >= 1 && settings.JpegQualityPercent <= 100
                            ? settings.JpegQualityPercent
                            : 0;
  FJpegQualityLevel = settings.JpegQuality;
  if (FJpegQualityPercent != 0) {
    ComboBox_JpegQuality->setPlaceholderText(QString::fromStdString(Format(sCustomQuality.c_str(), FJpegQualityPercent)));
    ComboBox_JpegQuality->setCurrentIndex(-1);
  }
  ShowJpegQualityBox();
  ActionPercentageSize->setChecked(settings.PercentageSize);
  UpdateSizeLabels();
  ActionViewThumbnails->setChecked(settings.ShowThumbnails);
  ActionViewDetails->setChecked(settings.ShowDetails);
  ActionViewPreview->setChecked(settings.ShowPreview);
  FPreviewWidth = settings.PreviewWidth;
  Panel_Preview->SetLayout(settings.PreviewLayout);
  FCheckedPresets = settings.CheckedPresets;
  CheckStoredPresets();
}

void TFormMain::ShowJpegQualityBox() {
  QComboBox& box = *ComboBox_JpegQuality;
  const bool custom = box.currentIndex() < 0 && FJpegQualityPercent != 0;
  // The designed width holds the levels; a custom text may need more, never less.
  int width = JpegQualityBoxWidth;
  // Only the placeholder's colour is set: every other colour follows the window's theme.
  QPalette palette;
  if (custom) {
    QStyleOptionComboBox option;
    option.initFrom(&box);
    const QSize text(box.fontMetrics().horizontalAdvance(box.placeholderText()), box.fontMetrics().height());
    width = std::max(width, box.style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, &box).width());
    // A value in force, not a hint: in the colour of a chosen item.
    palette.setColor(QPalette::PlaceholderText, box.palette().color(QPalette::Text));
  }
  box.setPalette(palette);
  box.setFixedWidth(width);
  // The box's value reads as empty without a chosen item: a screen reader is told the custom one.
  box.setAccessibleDescription(custom ? box.placeholderText() : QString());
}

void TFormMain::CopyControlsToSettings(TSettings& settings) const {
  settings.NoUpscale = ActionNoUpscale->isChecked();
  settings.ScanRecursively = ActionScanRecursively->isChecked();
  settings.ShowFinishedMessage = ActionShowFinishedMessage->isChecked();
  settings.ProcessInParallel = ActionProcessInParallel->isChecked();
  settings.KeepCreatedDate = ActionKeepCreatedDate->isChecked();
  settings.KeepModifiedDate = ActionKeepModifiedDate->isChecked();
  settings.AutoOrient = ActionAutoOrient->isChecked();
  settings.KeepMetadata = ActionKeepMetadata->isChecked();
  settings.KeepLocation = ActionKeepLocation->isChecked();
  CopyEncoderOptions(FEncoderOptions, settings);
  for (const QAction* action : ActionsResampleFilter)
    if (action->isChecked()) settings.ResampleFilter = action->property("Filter").toInt() + ResampleFilterFirst;
  settings.AlphaWeighted = ActionAlphaWeighted->isChecked();
  settings.LinearLight = ActionLinearLight->isChecked();
  settings.DraftDecode = ActionDraftDecode->isChecked();
  settings.KeepAnimation = ActionKeepAnimation->isChecked();
  settings.TargetWidth = SpinEdit_Width->value();
  settings.TargetHeight = SpinEdit_Height->value();
  settings.TargetPattern = Edit_Pattern->text().toStdString();
  settings.BackgroundColor = ColorBox_Background->Selected();
  settings.ResizeFit = static_cast<TImageFit>(SelectedNumber(*ComboBox_Fit, 0));
  settings.OutputFormat = SelectedNumber(*ComboBox_Format, 0);
  settings.JpegQuality = static_cast<uint8_t>(SelectedNumber(*ComboBox_JpegQuality, JpegQualityNone));
  const bool customQuality = ComboBox_JpegQuality->currentIndex() < 0 && FJpegQualityPercent != 0;
  settings.JpegQualityPercent = customQuality ? FJpegQualityPercent : 0;
  if (customQuality) settings.JpegQuality = FJpegQualityLevel;
  settings.PercentageSize = ActionPercentageSize->isChecked();
  settings.ShowThumbnails = ActionViewThumbnails->isChecked();
  settings.ShowDetails = ActionViewDetails->isChecked();
  settings.ShowPreview = ActionViewPreview->isChecked();
  settings.PreviewWidth = PreviewPaneWidth();
  settings.PreviewLayout = Panel_Preview->Layout();
  settings.CheckedPresets = CheckedPresetNames();
}

void TFormMain::FormCloseQuery() {
  StopProcessor();
  CopyControlsToSettings(FSettings);
}

void TFormMain::UpdateSizeLabels() {
  // The unit goes in as an argument, so the sign in sPercent is not read as a format directive:
  // the English label becomes "Width (%):" or "Width (px):".
  const std::string unit = ActionPercentageSize->isChecked() ? sPercent.Text() : sPixels.Text();
  Label_Width->setText(QString::fromStdString(Format(sWidthLabel.c_str(), unit.c_str())));
  Label_Height->setText(QString::fromStdString(Format(sHeightLabel.c_str(), unit.c_str())));
}

void TFormMain::ActionPercentageSizeExecute() {
  UpdateSizeLabels();
}

void TFormMain::ComboBox_FormatChange() {
  std::string warning;
  // Just the result counts here; the text is fetched anew on the click, for the format selected
  // then.
  SpeedButton_FormatWarning->setVisible(GetImageFormatWarning(SelectedNumber(*ComboBox_Format, 0), warning));
}

void TFormMain::SpeedButton_FormatWarningClick() {
  std::string warning;
  if (!GetImageFormatWarning(SelectedNumber(*ComboBox_Format, 0), warning)) return;
  ShowMessageBox(this, TMessageKind::Warning,
                 QtText(sFormatLimitations) + QStringLiteral("\r\n\r\n") + QString::fromStdString(warning),
                 QMessageBox::Ok);
}

void TFormMain::SpeedButton_InsertTagClick() {
  // popup() returns at once; the chosen tag arrives later through TagMenuItemClick.
  PopupMenu_Tags->popup(SpeedButton_InsertTag->mapToGlobal(QPoint(0, 0)));
}

void TFormMain::TagMenuItemClick(int tag) {
  // Keeps the index inside ImageNameTagPlaceholders; the menu itself passes 0 to ImageNameTagCount
  // - 1.
  if (tag < 0 || tag >= ImageNameTagCount) return;
  const QString code = QString::fromLatin1(ImageNameTagPlaceholders[tag]);
  // insert() replaces the selection, or inserts at the caret, and leaves the caret after it.
  Edit_Pattern->insert(code);
}

void TFormMain::SpeedButton_SelectFolderClick() {
  const std::optional<QString> folder =
      ShowSelectFolderDialog(this, FormMainText("TFORMMAIN.SELECTDIRECTORYDIALOG.TITLE"));
  if (!folder) return;
  // The file-name part: after the last delimiter; "\" is one too in a typed pattern.
  const QString pattern = Edit_Pattern->text();
  // lastIndexOf() gives -1 when there is no delimiter, so last + 1 is 0 and the whole pattern
  // counts as the file name. With "old/photo.png" last is 3, the name is "photo.png", and the
  // folder "/new" makes it "/new/photo.png".
  const int last = std::max(pattern.lastIndexOf(QLatin1Char('/')), pattern.lastIndexOf(QLatin1Char('\\')));
  QString text = *folder;
  // The root folder already ends in a slash and gets no second one.
  if (!text.endsWith(QLatin1Char('/'))) text += QLatin1Char('/');
  Edit_Pattern->setText(text + pattern.mid(last + 1));
}

}  // namespace vantrel
