#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

class QDialog;
class QFileDialog;
class QWidget;

namespace vantrel {

// One entry of a file dialog's filter: the text shown and the masks it stands for, in the
// program's own notation ("*.bmp;*.gif", letter case ignored).
struct TFileFilter {
  QString Text;
  QString Masks;
};

// What the Add files dialog is asked for.
struct TOpenFilesRequest {
  QString Title;
  std::vector<TFileFilter> Filters;
  int SelectedFilter = 0;
};

// The window's dialogs, one seam for all of them, so that tests answer them in place of the
// user. Each answer is the chosen value, or nullopt for a cancelled dialog.
struct TDialogHandler {
  std::function<std::optional<QStringList>(const TOpenFilesRequest&)> OpenFiles;
  std::function<std::optional<QString>(const QString& title)> SelectFolder;
  std::function<std::optional<QColor>(const QColor& initial)> PickColor;
  // A line of text (a preset's name): the title, the label and the text the field starts with.
  std::function<std::optional<QString>(const QString& title, const QString& label, const QString& initial)> AskText;
  // A window's own modal dialog (Manage presets): the handler gets the real dialog in place
  // of exec(), to drive its controls; its return is the dialog's result.
  std::function<int(QDialog& dialog)> RunDialog;
};

// Installs the handler later dialogs go to; an empty member shows the real dialog. Main thread.
void SetDialogHandler(TDialogHandler handler);

// Several existing files (Qt's own dialog, resizable, detail view, the filters as given).
std::optional<QStringList> ShowOpenFilesDialog(QWidget* parent, const TOpenFilesRequest& request);
// An existing folder.
std::optional<QString> ShowSelectFolderDialog(QWidget* parent, const QString& title);
// A colour.
std::optional<QColor> ShowColorDialog(QWidget* parent, const QColor& initial);

// A line of text; nullopt when cancelled.
std::optional<QString> ShowTextDialog(QWidget* parent, const QString& title, const QString& label,
                                      const QString& initial);
// Runs a dialog modally (exec), or through the handler.
int RunModalDialog(QDialog& dialog);

// The real Add files dialog, built but not shown: lets tests look at what it lists.
QFileDialog* CreateOpenFilesDialog(QWidget* parent, const TOpenFilesRequest& request);

}  // namespace vantrel
