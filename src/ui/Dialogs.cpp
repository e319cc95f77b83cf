#include "ui/Dialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <memory>
#include <utility>

namespace vantrel {

namespace {

TDialogHandler& InstalledHandler() {
  static TDialogHandler handler;
  return handler;
}

// Qt reads the masks of a filter from the parentheses of its text, separated by blanks; ours
// are separated by ";". The dialog keeps the text as shown and gets the masks straight into
// its file model, which matches them without regard to letter case (PHOTO.JPG is an image).
void UseMasks(QFileDialog& dialog, const std::vector<TFileFilter>& filters, const QString& shownFilter) {
  auto* model = dialog.findChild<QFileSystemModel*>();
  if (!model) return;
  for (const TFileFilter& filter : filters)
    if (filter.Text == shownFilter) {
      QStringList masks = filter.Masks.split(QLatin1Char(';'), Qt::SkipEmptyParts);
      for (QString& mask : masks) mask = mask.trimmed();
      // "*.*" means every file, also one without an extension.
      if (masks.contains(QStringLiteral("*.*"))) masks = QStringList{QStringLiteral("*")};
      model->setNameFilters(masks);
      return;
    }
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
  QStringList texts;
  for (const TFileFilter& filter : request.Filters) texts << filter.Text;
  dialog->setNameFilters(texts);
  if (request.SelectedFilter >= 0 && request.SelectedFilter < texts.size()) {
    dialog->selectNameFilter(texts[request.SelectedFilter]);
    UseMasks(*dialog, request.Filters, texts[request.SelectedFilter]);
  }
  const std::vector<TFileFilter> filters = request.Filters;
  QObject::connect(dialog, &QFileDialog::filterSelected, dialog,
                   [dialog, filters](const QString& text) { UseMasks(*dialog, filters, text); });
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

}  // namespace vantrel
