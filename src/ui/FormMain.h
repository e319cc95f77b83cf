#pragma once

#include <QIcon>
#include <QMainWindow>
#include <QStringList>
#include <QVector>
#include <memory>
#include <string>
#include <vector>

#include "settings/Settings.h"

class QAction;
class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimer;
class QToolButton;
class QWidget;

namespace vantrel {

class TColorBox;
class TFormAbout;
class TImageProcessorThread;

// The state icon of an image-list item.
enum TItemState : int { itsPending = 0, itsProcessed = 1, itsFailed = 2, itsSkipped = 3 };

// The numbers of the current or last run.
struct TRunCounts {
  int32_t Total = 0;
  int32_t Processed = 0;
  int32_t Failed = 0;
  int32_t Skipped = 0;
};

// The main window: the image list on the right, the options panel on the left, the run
// control and the menus. A front end over the batch worker: everything it does for a run
// happens in the five handlers of the worker's events, on the GUI thread.
class TFormMain : public QMainWindow {
  Q_OBJECT
 public:
  // Builds the window from the settings (FormCreate); closing it copies the controls back.
  explicit TFormMain(TSettings& settings = Settings(), QWidget* parent = nullptr);
  ~TFormMain() override;

  // The image list (FormMainList.cpp). A path is bytes, as the system names the file (see
  // LocalPaths.h); the QString forms take a name as Qt gives it (a dialog, a test).
  void AddFile(const std::string& path);
  void AddPath(const std::string& path);
  void AddPath(const QString& path);
  void AddPaths(const std::vector<std::string>& paths);
  void AddPaths(const QStringList& paths);
  void AddPathList(const QStringList& lines);
  // The path of a list item, as the run gets it; empty for no item.
  std::string ItemPath(int index) const;
  void BeginListUpdate();
  void EndListUpdate();
  void HideDropHint();
  TItemState ItemState(int index) const;

  // Runs (FormMainRun.cpp).
  bool IsProcessing() const { return FProcessor != nullptr; }
  // A worker of this window has not released itself yet (also after StopProcessor).
  bool ProcessorAlive() const { return FLiveProcessors > 0; }
  const TRunCounts& RunCounts() const { return FCounts; }

  // Copies the options of the panel and the Options menu into settings (also on close).
  void CopyControlsToSettings(TSettings& settings) const;

  // The empty Language menu, for the language menu builder.
  QMenu* LanguageMenu() const { return MI_Language; }
  // The About window shown by "About" (created hidden at start-up); without one, "About"
  // creates its own.
  void SetAboutWindow(TFormAbout* about) { FAbout = about; }

 signals:
  // A run has ended: its finish handler has run.
  void RunFinished();
  // A worker has released itself and its tool.
  void ProcessorReleased();
  // The window has closed and no worker of it is left: the program may end.
  void ReadyToQuit();

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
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

  // The image list.
  void ScanFolder(const std::string& folder);
  void SetItemState(int index, TItemState state);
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

  // Runs.
  void SetControlsEnabled(bool enabled);
  void ShowProgress(bool visible, bool immediately);
  void Timer_ProgressBarTimer();
  void ApplyOptions(TImageProcessorThread& processor);
  void StopProcessor();
  void ShowRunSummary();
  void BindProcessButton(QAction* action, int picture);
  void SyncProcessButton();
  void ProcessorDestroyed();
  void HandleImageProcessorStart(TImageProcessorThread& sender);
  void HandleImageProcessorNextFile(TImageProcessorThread& sender);
  void HandleImageProcessorTargetFileExists(TImageProcessorThread& sender);
  void HandleImageProcessorFileProcessed(TImageProcessorThread& sender);
  void HandleImageProcessorFinish(TImageProcessorThread& sender);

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
  QAction* ActionKeepCreatedDate = nullptr;
  QAction* ActionKeepModifiedDate = nullptr;
  QAction* ActionAutoOrient = nullptr;
  QAction* ActionKeepMetadata = nullptr;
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

  // Menus.
  QMenu* MI_File = nullptr;
  QMenu* MI_Options = nullptr;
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

  // The Add files dialog's filter, built with the lists.
  QString FImageFilesFilter;
  QString FImageFilesMasks;
  QString FAllFilesFilter;

  int FListUpdateDepth = 0;

  // The run.
  TImageProcessorThread* FProcessor = nullptr;
  int FCurrentIndex = -1;
  TRunCounts FCounts;
  QAction* FButtonAction = nullptr;
  QMetaObject::Connection FButtonClick;
  QMetaObject::Connection FButtonFollow;
  int FLiveProcessors = 0;
  struct TProcessorLink;
  std::shared_ptr<TProcessorLink> FLink;  // reaches the window from a worker's last moment
  bool FClosed = false;
  bool FShownOnce = false;

  TFormAbout* FAbout = nullptr;
};

}  // namespace vantrel
