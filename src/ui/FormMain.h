#pragma once

#include <QIcon>
#include <QSize>
#include <QMainWindow>
#include <QStringList>
#include <QVector>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/RunSummary.h"
#include "settings/Settings.h"

class QAction;
class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QModelIndex;
class QSortFilterProxyModel;
class QSplitter;
class QTreeView;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimer;
class QToolButton;
class QWidget;

namespace vantrel {

class TColorBox;
class TFileDetailsModel;
class TFileListDelegate;
class TFormAbout;
class TResultInbox;
class TPreviewPane;
class TTaskPool;
class TThumbnailLoader;
class TProcessingRun;
struct TFileReport;
struct TRunEnd;
enum class TOverwriteReply;
enum class TErrorReply;

// The state icon of an image-list item.
enum TItemState : int { itsPending = 0, itsProcessed = 1, itsFailed = 2, itsSkipped = 3 };

// The main window: the image list on the right, the options panel on the left, the run
// control and the menus. A view over a run of the core (core/ProcessingRun.h): it hands the
// run its list, answers its questions with message boxes and shows what it reports, on the
// GUI thread.
class TFormMain : public QMainWindow {
  Q_OBJECT
 public:
  // Builds the window from the settings (FormCreate); closing it copies the controls back.
  explicit TFormMain(TSettings& settings = Settings(), QWidget* parent = nullptr);
  ~TFormMain() override;

  // The image list (FormMainList.cpp). A path is bytes, as the system names the file (see
  // LocalPaths.h); the QString forms take a name as Qt gives it (a dialog, a test).
  // scanRoot: the folder added or scanned that found the file ("" for a file added by itself).
  void AddFile(const std::string& path, const std::string& scanRoot = {});
  void AddPath(const std::string& path);
  void AddPath(const QString& path);
  void AddPaths(const std::vector<std::string>& paths);
  void AddPaths(const QStringList& paths);
  void AddPathList(const QStringList& lines);
  // The path of a list item, as the run gets it; empty for no item.
  std::string ItemPath(int index) const;
  std::string ItemScanRoot(int index) const;
  void BeginListUpdate();
  void EndListUpdate();
  void HideDropHint();
  TItemState ItemState(int index) const;

  // Runs (FormMainRun.cpp).
  bool IsProcessing() const;
  // A worker of this window's run has not ended yet (also after StopProcessor).
  bool ProcessorAlive() const;
  const TRunCounts& RunCounts() const { return FCounts; }
  // The workers of the current or last run.
  int RunJobs() const;

  // The View menu's panes (FormMainView.cpp): the thumbnails' loader and cache, the Details
  // view over the list, the preview pane.
  TThumbnailLoader& Thumbnails() const { return *FThumbnails; }
  QTreeView* DetailsView() const { return TV_Details; }
  TPreviewPane* PreviewPane() const { return Panel_Preview; }
  // The list's item shown in the Details view's row (which may be sorted otherwise).
  int ItemOfDetailsRow(int row) const;

  // Copies the options of the panel and the Options menu into settings (also on close).
  void CopyControlsToSettings(TSettings& settings) const;
  // The quality list as it shows a stored fine quality ("Custom (85)", whole, in the text's
  // colour) or, once a level is chosen, as designed.
  void ShowJpegQualityBox();

  // The empty Language menu, for the language menu builder.
  QMenu* LanguageMenu() const { return MI_Language; }
  // The About window shown by "About" (created hidden at start-up); without one, "About"
  // creates its own.
  void SetAboutWindow(TFormAbout* about) { FAbout = about; }

 signals:
  // A run has ended: its finish handler has run.
  void RunFinished();
  // A file of the run is done (its item shows it by the next list update, within 50 ms).
  void FileReported(int index);
  // Every worker of the run has ended and released its tool.
  void ProcessorReleased();
  // The window has closed and no worker of it is left: the program may end.
  void ReadyToQuit();
  // The preview pane shows what was asked last (a preview, an error or nothing).
  void PreviewShown();

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Window creation, step by step (FormMain.cpp).
  void CreateActions();
  void CreateControls();
  void CreateMenus();
  void FormCreate();
  void ApplyHintColors();
  QAction* NewAction(const char* name, const char* category, const char* textIdentifier);

  // The commands.
  void ActionAddFilesExecute();
  void ActionAddFolderExecute();
  void ActionProcessImagesExecute();
  void ActionCancelProcessImagesExecute();
  void ActionExitExecute();
  // Opens the Format options dialog (window-modal, not blocking); OK takes its choices.
  void ActionFormatOptionsExecute();
  void ActionPercentageSizeExecute();
  void ActionOpenSelectedExecute();
  void ActionOpenContainingFolderExecute();
  void ActionExportPathsToClipboardExecute();
  void ActionRemoveSelectedExecute();
  void ActionRemoveAllExecute();
  void ActionRemoveSuccessfulExecute();
  void ActionHelpExecute();
  void ActionForumExecute();
  void ActionHistoryExecute();
  void ActionAboutExecute();
  void ActionProcessingUpdate();

  // The Presets menu (FormMainPresets.cpp): its entries rebuilt from the store, the checked
  // ones kept by name; the options of the checked presets, in the menu's order, for a run.
  void CreatePresetsMenu();
  void BuildPresetsMenu();
  void ActionSavePresetExecute();
  void ActionManagePresetsExecute();
  std::vector<TImageOptions> CheckedPresetOutputs() const;
  // Checks the preset entries named in FCheckedPresets, and only those.
  void CheckStoredPresets();
  std::string CheckedPresetNames() const;

  // The image list.
  void ScanFolder(const std::string& folder);
  // The state's icon and words; a failed item also keeps its error as tooltip and description,
  // a processed one its notes (what its output left out), one a line, in the same places.
  void SetItemState(int index, TItemState state, const QString& error = QString());
  void FormDropFiles(const std::vector<std::string>& paths);
  void LV_FilesDblClick();
  void LV_FilesContextMenu(const QPoint& position);

  // The options panel (FormMainOptions.cpp).
  void BuildLists();
  void CopySettingsToControls(const TSettings& settings);
  void UpdateSizeLabels();
  void ComboBox_FormatChange();
  void SpeedButton_FormatWarningClick();
  void SpeedButton_FittingMethodsHelpClick();
  void SpeedButton_InsertTagClick();
  void SpeedButton_SelectFolderClick();
  void TagMenuItemClick(int tag);
  void SpinEdit_SizeKeyDown(QSpinBox& edit, const QKeyEvent& key);
  void FormCloseQuery();

  // The View menu (FormMainView.cpp).
  void CreateViewControls(QWidget* parent);
  void CreateViewMenu();
  void ApplyViewOptions();
  void ActionViewThumbnailsExecute();
  void ActionViewDetailsExecute();
  void ActionViewPreviewExecute();
  void ActionSortListByColumnExecute();
  void TV_DetailsHeaderContextMenu(const QPoint& position);
  void TV_DetailsSelectionChanged();
  void PlaceDropHint();
  void ScheduleThumbnails();
  void RequestThumbnails();
  void RequestHeaders(int first, int last);
  void OptionsChanged();
  void SchedulePreview();
  void MakePreview();
  void SetItemOutput(int index, QSize size, qint64 bytes);
  void ViewProcessingUpdate(bool idle);
  void ScrollDetailsTo(int index);
  // The options of a run started now: the panel's and the menus'.
  TImageOptions ControlOptions() const;
  // The preview pane's width as it is to be stored: its width while shown, else the last one.
  int PreviewPaneWidth() const;
  void PlacePreviewPane();

  // Runs.
  void SetControlsEnabled(bool enabled);
  void ShowProgress(bool visible, bool immediately);
  void Timer_ProgressBarTimer();
  void StopProcessor();
  void ShowRunSummary();
  void BindProcessButton(QAction* action, int picture);
  void SyncProcessButton();
  void WorkerEnded();
  // The list updates of the reports so far: at most one per 50 ms, and before a question.
  void ScheduleListUpdate();
  void FlushListUpdate();
  // The run's calls (through TRunView).
  void HandleRunStarted();
  TOverwriteReply HandleTargetFileExists(const TFileReport& file);
  TErrorReply HandleFileFailed(const TFileReport& file);
  void HandleFileReported(const TFileReport& report);
  void HandleRunFinished(const TRunEnd& end);

  TSettings& FSettings;

  // Pictures: ImageListSmall (state icons, by TItemState), ImageListLarge (0 process, 1 cancel).
  QVector<QIcon> ImageListSmall;
  QVector<QIcon> ImageListLarge;

  // The action list.
  QList<QAction*> FActions;
  QAction* ActionAddFiles = nullptr;
  QAction* ActionAddFolder = nullptr;
  QAction* ActionProcessImages = nullptr;
  QAction* ActionCancelProcessImages = nullptr;
  QAction* ActionExit = nullptr;
  QAction* ActionScanRecursively = nullptr;
  QAction* ActionShowFinishedMessage = nullptr;
  QAction* ActionProcessInParallel = nullptr;
  QAction* ActionKeepCreatedDate = nullptr;
  QAction* ActionKeepModifiedDate = nullptr;
  QAction* ActionAutoOrient = nullptr;
  QAction* ActionKeepMetadata = nullptr;
  QAction* ActionKeepLocation = nullptr;
  QAction* ActionFormatOptions = nullptr;  // opens the Format options dialog  // under ActionKeepMetadata, only enabled with it
  // The resampling filters, one checked at a time, in the order of TResampleFilter.
  QVector<QAction*> ActionsResampleFilter;
  QAction* ActionAlphaWeighted = nullptr;
  QAction* ActionLinearLight = nullptr;
  QAction* ActionDraftDecode = nullptr;
  QAction* ActionKeepAnimation = nullptr;
  QAction* ActionNoUpscale = nullptr;
  QAction* ActionPercentageSize = nullptr;
  QAction* ActionOpenSelected = nullptr;
  QAction* ActionOpenContainingFolder = nullptr;
  QAction* ActionExportPathsToClipboard = nullptr;
  QAction* ActionRemoveSelected = nullptr;
  QAction* ActionRemoveAll = nullptr;
  QAction* ActionRemoveSuccessful = nullptr;
  QAction* ActionHelp = nullptr;
  QAction* ActionForum = nullptr;
  QAction* ActionHistory = nullptr;
  QAction* ActionAbout = nullptr;
  QAction* ActionViewThumbnails = nullptr;
  QAction* ActionViewDetails = nullptr;
  QAction* ActionViewPreview = nullptr;
  QAction* ActionSortListByColumn = nullptr;

  // Menus.
  QMenu* MI_File = nullptr;
  QMenu* MI_Options = nullptr;
  QMenu* MI_View = nullptr;
  QMenu* MI_ResampleFilter = nullptr;
  QMenu* MI_Presets = nullptr;
  QAction* ActionSavePreset = nullptr;
  QAction* ActionManagePresets = nullptr;
  QAction* ActionNoPresets = nullptr;
  QList<QAction*> ActionsPreset;  // one per stored preset, checkable
  std::string FCheckedPresets;    // as TSettings::CheckedPresets
  QMenu* MI_Language = nullptr;
  QMenu* MI_Help = nullptr;
  QMenu* PopupMenu_Files = nullptr;
  QMenu* PopupMenu_Tags = nullptr;

  // Controls.
  QWidget* Panel_Options = nullptr;
  QListWidget* LV_Files = nullptr;
  QWidget* Panel_DragAndDrop = nullptr;
  QLabel* Label_DragAndDrop = nullptr;
  QPushButton* BitBtn_ProcessImages = nullptr;
  QProgressBar* ProgressBar = nullptr;
  QLabel* Label_Width = nullptr;
  QSpinBox* SpinEdit_Width = nullptr;
  QLabel* Label_Height = nullptr;
  QSpinBox* SpinEdit_Height = nullptr;
  QCheckBox* CheckBox_PercentageSize = nullptr;
  QCheckBox* CheckBox_NoUpscale = nullptr;
  QLabel* Label_Fit = nullptr;
  QComboBox* ComboBox_Fit = nullptr;
  QToolButton* SpeedButton_FittingMethodsHelp = nullptr;
  QToolButton* SpeedButton_FormatWarning = nullptr;
  QLabel* Label_OutputFormat = nullptr;
  QComboBox* ComboBox_Format = nullptr;
  QLabel* Label_JpegQuality = nullptr;
  QComboBox* ComboBox_JpegQuality = nullptr;
  QLabel* Label_BackgroundColor = nullptr;
  TColorBox* ColorBox_Background = nullptr;
  QLabel* Label_OutputFilePattern = nullptr;
  QLineEdit* Edit_Pattern = nullptr;
  QToolButton* SpeedButton_InsertTag = nullptr;
  QToolButton* SpeedButton_SelectFolder = nullptr;
  QTimer* Timer_ProgressBar = nullptr;
  QList<QWidget*> FPanelControls;  // every control SetControlsEnabled switches

  // The View menu's panes.
  QSplitter* Splitter_Preview = nullptr;
  QWidget* Panel_List = nullptr;
  QTreeView* TV_Details = nullptr;
  TPreviewPane* Panel_Preview = nullptr;
  QMenu* PopupMenu_DetailsHeader = nullptr;
  TThumbnailLoader* FThumbnails = nullptr;
  TFileListDelegate* FListDelegate = nullptr;
  TFileDetailsModel* FDetailsModel = nullptr;
  QSortFilterProxyModel* FDetailsProxy = nullptr;
  QTimer* Timer_Thumbnails = nullptr;
  QTimer* Timer_Preview = nullptr;
  int FSortMenuColumn = -1;
  bool FSyncingSelection = false;
  int FPreviewWidth = 0;  // the pane's width when last shown
  bool FPreviewWidthPending = false;  // to be given to the pane once the splitter is laid out
  std::unique_ptr<TResultInbox> FPreviewInbox;  // the previews made, to the GUI thread
  std::unique_ptr<TTaskPool> FPreviewPool;      // declared after the inbox: it goes first
  quint64 FPreviewGeneration = 0;

  // The Add files dialog's filter, built with the lists.
  QString FImageFilesFilter;
  QString FImageFilesMasks;
  // The stored fine quality (0: none) while the quality list shows it as custom, and the
  // level stored beside it.
  int32_t FJpegQualityPercent = 0;
  // The encoder fields (JPEG, PNG, TIFF, WebP coding, maximum file size) as the Format options
  // dialog last left them; the other fields are not used.
  TImageOptions FEncoderOptions;
  // Output folders a scan passed over since the last note about them, and their name.
  int FScanNoteCount = 0;
  std::string FScanNoteFolder;
  uint8_t FJpegQualityLevel = 10;
  QString FAllFilesFilter;

  int FListUpdateDepth = 0;

  // The run.
  class TRunView;
  std::unique_ptr<TRunView> FRunView;
  std::unique_ptr<TProcessingRun> FRun;  // the current or last run; it joins its workers
  TRunCounts FCounts;
  QAction* FButtonAction = nullptr;
  QMetaObject::Connection FButtonClick;
  QMetaObject::Connection FButtonFollow;
  struct TProcessorLink;
  std::shared_ptr<TProcessorLink> FLink;  // reaches the window from a worker's last moment
  struct TPendingState {
    int Index;
    TItemState State;
    QString Error;           // a failed file's error, a processed file's notes
    QSize TargetSize;        // invalid: not written
    qint64 TargetBytes = -1;
    bool ShowsOutput = true;  // false: a further output's report, which leaves the panel's size shown
  };
  std::vector<TPendingState> FPendingStates;  // reported, not yet shown
  // A run of several outputs per file: each item's state so far (a failed output wins, then a
  // written one), and the first error.
  std::map<int, std::pair<TItemState, QString>> FOutputStates;
  int FLastReported = -1;                     // the item to keep in sight
  QTimer* FListUpdateTimer = nullptr;
  bool FClosed = false;
  bool FShownOnce = false;

  TFormAbout* FAbout = nullptr;
};

}  // namespace vantrel
