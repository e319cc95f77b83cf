#include "ui/Dialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <memory>
#include <utility>

namespace vantrel {

namespace {

TDialogHandler& InstalledHandler() {
  static TDialogHandler handler;
  return handler;
}

// Qt reads a filter's masks from the last parentheses of its text, separated by blanks,
// and with HideNameFilterDetails shows the text before them. Each entry is therefore its
// own text followed by the masks in Qt's notation: the list shows the text as given
// ("Image files (*.bmp;*.gif;...)") and Qt filters by masks it understands, without regard
// to letter case (PHOTO.JPG is an image).
QString QtFilterOf(const TFileFilter& filter) {
  QStringList masks = filter.Masks.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  for (QString& mask : masks) {
    mask = mask.trimmed();
    if (mask == QStringLiteral("*.*")) mask = QStringLiteral("*");  // also names without a dot
  }
  return filter.Text + QStringLiteral(" (") + masks.join(QLatin1Char(' ')) + QStringLiteral(")");
}

}  // namespace

void SetDialogHandler(TDialogHandler handler) {
  InstalledHandler() = std::move(handler);
}

QFileDialog* CreateOpenFilesDialog(QWidget* parent, const TOpenFilesRequest& request) {
  auto* dialog = new QFileDialog(parent, request.Title);
  // Qt's own dialog: the same filtering, detail view and sizing on every desktop.
  dialog->setOption(QFileDialog::DontUseNativeDialog, true);
  dialog->setFileMode(QFileDialog::ExistingFiles);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setViewMode(QFileDialog::Detail);
  dialog->setSizeGripEnabled(true);
  dialog->resize(780, 480);  // room for the detail columns
  dialog->setOption(QFileDialog::HideNameFilterDetails, true);
  QStringList filters;
  for (const TFileFilter& filter : request.Filters) filters << QtFilterOf(filter);
  dialog->setNameFilters(filters);
  if (request.SelectedFilter >= 0 && request.SelectedFilter < filters.size())
    dialog->selectNameFilter(filters[request.SelectedFilter]);
  return dialog;
}

std::optional<QStringList> ShowOpenFilesDialog(QWidget* parent, const TOpenFilesRequest& request) {
  if (const auto& handler = InstalledHandler().OpenFiles) return handler(request);
  std::unique_ptr<QFileDialog> dialog(CreateOpenFilesDialog(parent, request));
  if (dialog->exec() != QDialog::Accepted) return std::nullopt;
  return dialog->selectedFiles();
}

std::optional<QString> ShowSelectFolderDialog(QWidget* parent, const QString& title) {
  if (const auto& handler = InstalledHandler().SelectFolder) return handler(title);
  const QString folder = QFileDialog::getExistingDirectory(parent, title, QString(), QFileDialog::ShowDirsOnly);
  if (folder.isEmpty()) return std::nullopt;
  return folder;
}

std::optional<QColor> ShowColorDialog(QWidget* parent, const QColor& initial) {
  if (const auto& handler = InstalledHandler().PickColor) return handler(initial);
  const QColor color = QColorDialog::getColor(initial, parent);
  if (!color.isValid()) return std::nullopt;
  return color;
}

std::optional<QString> ShowTextDialog(QWidget* parent, const QString& title, const QString& label,
                                      const QString& initial) {
  if (const auto& handler = InstalledHandler().AskText) return handler(title, label, initial);
  bool accepted = false;
  const QString text = QInputDialog::getText(parent, title, label, QLineEdit::Normal, initial, &accepted);
  if (!accepted) return std::nullopt;
  return text;
}

int RunModalDialog(QDialog& dialog) {
  if (const auto& handler = InstalledHandler().RunDialog) return handler(dialog);
  return dialog.exec();
}

}  // namespace vantrel
