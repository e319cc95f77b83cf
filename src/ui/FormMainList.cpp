// The image list of the main window: adding, scanning, removing, opening, exporting.
#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <vector>

#include "core/FilePaths.h"
#include "core/ImageFileScanner.h"
#include "platform/Directories.h"
#include "platform/Format.h"
#include "platform/ResourceString.h"
#include "ui/Dialogs.h"
#include "ui/FileListRoles.h"
#include "ui/FormMain.h"
#include "ui/FormMainTexts.h"
#include "ui/LocalPaths.h"
#include "ui/MessageBoxes.h"
#include "ui/Shell.h"

namespace vantrel {

// An item's state in words, for screen readers: the icon alone shows it to the eye only.
const TResourceString sStatePending{"fmain.sstatepending", "Pending"};
const TResourceString sStateProcessed{"fmain.sstateprocessed", "Processed"};
const TResourceString sStateFailed{"fmain.sstatefailed", "Failed"};
const TResourceString sStateSkipped{"fmain.sstateskipped", "Skipped"};
const TResourceString sOutputFoldersNotScanned{
    "fmain.soutputfoldersnotscanned",
    "%s folder(s) named \"%s\" were not scanned: the output file name pattern writes its files there."};

namespace {

constexpr int ScanRootRole = Qt::UserRole + 40;  // the bytes of the folder whose scan found the file

QString StateText(TItemState state) {
  // Indexed by the enum value, so the order must follow TItemState: itsFailed is 2 and picks the
  // third entry.
  const TResourceString* texts[] = {&sStatePending, &sStateProcessed, &sStateFailed, &sStateSkipped};
  return QString::fromStdString(texts[state]->Text());
}

}  // namespace

void TFormMain::AddFile(const std::string& path, const std::string& scanRoot) {
  const QString shown = DisplayPath(path);
  auto* item = new QListWidgetItem(ImageListSmall[itsPending], shown);
  item->setData(StateRole, static_cast<int>(itsPending));
  item->setData(PathRole, QByteArray::fromStdString(path));
  if (!scanRoot.empty()) item->setData(ScanRootRole, QByteArray::fromStdString(scanRoot));
  item->setData(Qt::AccessibleDescriptionRole, StateText(itsPending));
  item->setToolTip(shown);
  LV_Files->addItem(item);
}

void TFormMain::AddPath(const std::string& path) {
  HideDropHint();
  // A file named directly stands in the list exactly as it was given; a scan lists what it finds.
  if (FileExists(path))
    AddFile(path);
  else if (DirectoryExists(path))
    ScanFolder(path);
}

void TFormMain::AddPath(const QString& path) {
  AddPath(PathOfText(path));
}

void TFormMain::AddPaths(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) AddPath(path);
}

void TFormMain::AddPaths(const QStringList& paths) {
  for (const QString& path : paths) AddPath(path);
}

void TFormMain::AddPathList(const QStringList& lines) {
  for (const QString& line : lines) AddPath(line);
}

// QListWidget returns null for an index out of range, -1 included, which gives the empty path.
std::string TFormMain::ItemPath(int index) const {
  const QListWidgetItem* item = LV_Files->item(index);
  return item ? item->data(PathRole).toByteArray().toStdString() : std::string();
}

std::string TFormMain::ItemScanRoot(int index) const {
  const QListWidgetItem* item = LV_Files->item(index);
  return item ? item->data(ScanRootRole).toByteArray().toStdString() : std::string();
}

void TFormMain::ScanFolder(const std::string& folder) {
  const std::string root = AbsolutePath(folder);
  // A second run over the same tree would take the first one's outputs for sources: the
  // panel's and those of the checked presets, which a run writes as well.
  std::vector<std::string> patterns{Edit_Pattern->text().toStdString()};
  try {
    for (const TImageOptions& preset : CheckedPresetOutputs()) patterns.push_back(preset.TargetPattern);
  } catch (const std::exception&) {
    // A preset that cannot be read keeps the run from starting, and says so then.
  }
  std::vector<std::string> outputFolders;
  for (const std::string& pattern : patterns)
    if (const std::string name = OutputFolderOfPattern(pattern);
        !name.empty() && std::find(outputFolders.begin(), outputFolders.end(), name) == outputFolders.end())
      outputFolders.push_back(name);
  std::vector<std::string> passedOver;
  for (const std::string& file : ScanImageFolder(folder, ActionScanRecursively->isChecked(), outputFolders, &passedOver))
    AddFile(file, root);
  if (passedOver.empty()) return;
  // One note for what one drop or command adds, once the event that added it is over.
  // The names of the folders passed over, each once.
  std::vector<std::string> names;
  for (const std::string& path : passedOver)
    if (const std::string name = ExtractFileName(path); std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(name);
  FScanNoteFolder.clear();
  for (const std::string& name : names) FScanNoteFolder += (FScanNoteFolder.empty() ? "" : "\", \"") + name;
  const bool pending = FScanNoteCount > 0;
  FScanNoteCount += static_cast<int>(passedOver.size());
  if (pending) return;
  QTimer::singleShot(0, this, [this] {
    const QString text = QString::fromStdString(
        Format(sOutputFoldersNotScanned.c_str(), std::to_string(FScanNoteCount).c_str(), FScanNoteFolder.c_str()));
    FScanNoteCount = 0;
    ShowMessageBox(this, TMessageKind::Information, text);
  });
}

void TFormMain::BeginListUpdate() {
  // Calls may nest, and only the outermost pair switches painting. Two Begins and two Ends take
  // the depth through 1, 2, 1, 0, and the list repaints again only at the last step.
  if (FListUpdateDepth++ == 0) LV_Files->setUpdatesEnabled(false);
}

void TFormMain::EndListUpdate() {
  // An End without a Begin is ignored; a depth of -1 would make the next Begin miss its 0 and
  // leave painting on.
  if (FListUpdateDepth == 0) return;
  if (--FListUpdateDepth == 0) LV_Files->setUpdatesEnabled(true);
}

void TFormMain::HideDropHint() {
  if (Panel_DragAndDrop->isHidden()) return;
  Panel_DragAndDrop->hide();
  PlaceDropHint();  // the hint is gone: the list no longer says it
}

TItemState TFormMain::ItemState(int index) const {
  const QListWidgetItem* item = LV_Files->item(index);
  return item ? static_cast<TItemState>(item->data(StateRole).toInt()) : itsPending;
}

void TFormMain::SetItemState(int index, TItemState state, const QString& error) {
  QListWidgetItem* item = LV_Files->item(index);
  if (!item) return;
  // A failed item's reason, or the notes of a written one ("first of 3 frames").
  const bool withError = !error.isEmpty();
  // Unchanged items are left alone: a new run marks every item pending again.
  if (ItemState(index) == state && !withError && item->toolTip() == item->text()) return;
  item->setData(StateRole, static_cast<int>(state));
  item->setIcon(ImageListSmall[state]);
  // The reason stays with a failed item once its question is answered; a processed item keeps
  // its tick and says what its output left out.
  item->setData(Qt::AccessibleDescriptionRole,
                withError ? StateText(state) + QStringLiteral(": ") + QString(error).replace(u'\n', QStringLiteral("; "))
                          : StateText(state));
  item->setToolTip(withError ? item->text() + QLatin1Char('\n') + error : item->text());
}

void TFormMain::FormDropFiles(const std::vector<std::string>& paths) {
  BeginListUpdate();
  AddPaths(paths);
  EndListUpdate();
}

void TFormMain::ActionAddFilesExecute() {
  TOpenFilesRequest request;
  request.Title = FormMainText("TFORMMAIN.OPENDIALOG.TITLE");
  request.Filters = {{FImageFilesFilter, FImageFilesMasks}, {FAllFilesFilter, QStringLiteral("*.*")}};
  request.SelectedFilter = 0;
  const std::optional<QStringList> files = ShowOpenFilesDialog(this, request);
  if (!files) return;
  BeginListUpdate();
  AddPathList(*files);
  EndListUpdate();
}

void TFormMain::ActionAddFolderExecute() {
  const std::optional<QString> folder =
      ShowSelectFolderDialog(this, FormMainText("TFORMMAIN.SELECTDIRECTORYDIALOG.TITLE"));
  if (!folder) return;
  BeginListUpdate();
  AddPathList(QStringList{*folder});
  EndListUpdate();
}

void TFormMain::ActionRemoveSelectedExecute() {
  BeginListUpdate();
  // Runs from the end because takeItem moves later rows up: going forward with rows 1 and 2
  // selected, removing 1 would put the other at 1 and skip it. takeItem also gives up ownership,
  // hence the delete.
  for (int i = LV_Files->count() - 1; i >= 0; --i)
    if (LV_Files->item(i)->isSelected()) delete LV_Files->takeItem(i);
  EndListUpdate();
}

void TFormMain::ActionRemoveSuccessfulExecute() {
  BeginListUpdate();
  // Failed, skipped and pending items stay. Backwards again, as each removal shifts the rows after
  // it.
  for (int i = LV_Files->count() - 1; i >= 0; --i)
    if (ItemState(i) == itsProcessed) delete LV_Files->takeItem(i);
  EndListUpdate();
}

void TFormMain::ActionRemoveAllExecute() {
  LV_Files->clear();
}

void TFormMain::ActionOpenSelectedExecute() {
  for (int i = 0; i < LV_Files->count(); ++i)
    if (LV_Files->item(i)->isSelected()) OpenLocalPath(ItemPath(i));
}

void TFormMain::ActionOpenContainingFolderExecute() {
  for (int i = 0; i < LV_Files->count(); ++i) {
    if (!LV_Files->item(i)->isSelected()) continue;
    const std::string path = ItemPath(i);
    // If the file can't be shown, its folder is opened instead. The path is made absolute first,
    // since a bare file name has an empty parent.
    if (!ExploreFile(path)) OpenFolder(std::filesystem::path(AbsolutePath(path)).parent_path().string());
  }
}

void TFormMain::ActionExportPathsToClipboardExecute() {
  // The text shows the names; the file URLs beside it keep every byte of them.
  QString text;
  QList<QUrl> urls;
  for (int i = 0; i < LV_Files->count(); ++i) {
    text += LV_Files->item(i)->text() + QStringLiteral("\r\n");
    urls << UrlOfPath(ItemPath(i));
  }
  // The clipboard takes ownership of this object, so it must not be deleted here.
  auto* data = new QMimeData;
  data->setUrls(urls);
  data->setText(text);
  QGuiApplication::clipboard()->setMimeData(data);
}

void TFormMain::LV_FilesDblClick() {
  // Going through the action means a double click does nothing while the action is disabled.
  ActionOpenSelected->trigger();
}

void TFormMain::LV_FilesContextMenu(const QPoint& position) {
  PopupMenu_Files->popup(LV_Files->viewport()->mapToGlobal(position));
}

}  // namespace vantrel
