// Runs from the main window: starting, the five handlers of the worker's events, cancelling,
// progress, the summary and the end of a worker.
#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <mutex>

#include "core/ImageProcessorThread.h"
#include "core/ImageTool.h"
#include "platform/Format.h"
#include "platform/ResourceString.h"
#include "ui/FormMain.h"
#include "ui/QtText.h"
#include "ui/MessageBoxes.h"
#include "ui/QtMainThreadDispatcher.h"

#include "settings/ProcessingOptions.h"

namespace vantrel {

const TResourceString sNoImagesToProcess{"fmain.snoimagestoprocess", "No images to process."};
const TResourceString sTargetFileExists{"fmain.stargetfileexists",
                                        "Destination file name already exists, overwrite it?"};
const TResourceString sProcessingError{
    "fmain.sprocessingerror",
    "An error occurred while processing an image:\r\n%s\r\n\r\nError: %s\r\n\r\nContinue processing remaining images?"};
const TResourceString sFinishedProcessing{"fmain.sfinishedprocessing", "Finished processing images."};
const TResourceString sFilesProcessed{"fmain.sfilesprocessed", "%s file(s) processed."};
const TResourceString sFilesSkipped{"fmain.sfilesskipped", "%s file(s) skipped."};
const TResourceString sFilesFailed{"fmain.sfilesfailed", "%s file(s) failed!"};

// What a worker's end may reach, on the GUI thread: the window, while it exists.
struct TFormMain::TProcessorLink {
  TFormMain* Form = nullptr;  // GUI thread only
};

TFormMain::~TFormMain() {
  // A worker still running must neither call into nor report to a destroyed window.
  StopProcessor();
  if (FLink) FLink->Form = nullptr;
}

void TFormMain::ActionProcessImagesExecute() {
  // 1.
  if (IsProcessing()) return;
  // 2.
  if (LV_Files->count() == 0) {
    ShowMessageBox(this, TMessageKind::Information, QtText(sNoImagesToProcess), QMessageBox::Ok);
    return;
  }
  // 3.
  FCurrentIndex = -1;
  FCounts = TRunCounts{};
  FCounts.Total = LV_Files->count();
  // 4.
  ActionProcessImages->setEnabled(false);
  SetControlsEnabled(false);
  ProgressBar->setValue(0);
  ShowProgress(true, false);
  // 5.
  for (int i = 0; i < LV_Files->count(); ++i) SetItemState(i, itsPending);
  // 6. The worker owns the tool and frees both itself when it ends.
  InstallQtMainThreadDispatcher();
  auto* processor = new TImageProcessorThread(new TImageTool(), true);
  // 7.
  processor->OnStart = [this](TImageProcessorThread& sender) { HandleImageProcessorStart(sender); };
  processor->OnNextFile = [this](TImageProcessorThread& sender) { HandleImageProcessorNextFile(sender); };
  processor->OnTargetFileExists = [this](TImageProcessorThread& sender) {
    HandleImageProcessorTargetFileExists(sender);
  };
  processor->OnFileProcessed = [this](TImageProcessorThread& sender) { HandleImageProcessorFileProcessed(sender); };
  processor->OnFinish = [this](TImageProcessorThread& sender) { HandleImageProcessorFinish(sender); };
  if (!FLink) {
    FLink = std::make_shared<TProcessorLink>();
    FLink->Form = this;
  }
  // Reported on the GUI thread, where the window may be gone by then.
  processor->OnDestroyed = [link = FLink] {
    PostToGuiThread([link] {
      if (TFormMain* form = link->Form) form->ProcessorDestroyed();
    });
  };
  // 8.
  ApplyOptions(*processor);
  // 9.
  try {
    processor->Start();
  } catch (const std::exception& error) {
    // No thread: the worker is still ours, and the window goes back to idle.
    processor->OnDestroyed = nullptr;
    delete processor;
    ActionProcessImages->setEnabled(true);
    SetControlsEnabled(true);
    ShowProgress(false, true);
    ShowMessageBox(this, TMessageKind::Error, QString::fromStdString(error.what()), QMessageBox::Ok);
    return;
  }
  FProcessor = processor;
  ++FLiveProcessors;
  ActionProcessingUpdate();
}

void TFormMain::ApplyOptions(TImageProcessorThread& processor) {
  TSettings options = FSettings;
  CopyControlsToSettings(options);
  ApplyProcessingOptions(options, *processor.ImageTool);
}

void TFormMain::ActionCancelProcessImagesExecute() {
  if (!IsProcessing()) return;
  ActionCancelProcessImages->setEnabled(false);
  FProcessor->Stop();
}

void TFormMain::StopProcessor() {
  if (!FProcessor) return;
  // Terminated, the worker raises no further event here; it ends after its current step and
  // frees itself. The window does not wait for it.
  FProcessor->Terminate();
  FProcessor = nullptr;
  ActionCancelProcessImages->setEnabled(false);
}

void TFormMain::ProcessorDestroyed() {
  if (FLiveProcessors > 0) --FLiveProcessors;
  emit ProcessorReleased();
  if (FClosed && FLiveProcessors == 0) emit ReadyToQuit();
}

void TFormMain::SetControlsEnabled(bool enabled) {
  // The progress bar stays as it is: a greyed bar would read as stalled.
  for (QWidget* control : FPanelControls) control->setEnabled(enabled);
}

void TFormMain::ShowProgress(bool visible, bool immediately) {
  if (visible || immediately) {
    Timer_ProgressBar->stop();
    ProgressBar->setVisible(visible);
  } else {
    Timer_ProgressBar->start();
  }
}

void TFormMain::Timer_ProgressBarTimer() {
  Timer_ProgressBar->stop();
  ProgressBar->hide();
}

void TFormMain::BindProcessButton(QAction* action, int picture) {
  disconnect(FButtonClick);
  disconnect(FButtonFollow);
  FButtonAction = action;
  FButtonClick = connect(BitBtn_ProcessImages, &QPushButton::clicked, action, &QAction::trigger);
  FButtonFollow = connect(action, &QAction::changed, this, &TFormMain::SyncProcessButton);
  BitBtn_ProcessImages->setIcon(ImageListLarge.value(picture));
  SyncProcessButton();
}

void TFormMain::SyncProcessButton() {
  if (!FButtonAction) return;
  // Without the menu item's mnemonic: on the button it would take an Alt key of the whole window.
  BitBtn_ProcessImages->setText(FButtonAction->iconText());
  BitBtn_ProcessImages->setEnabled(FButtonAction->isEnabled());
}

void TFormMain::HandleImageProcessorStart(TImageProcessorThread&) {
  ActionCancelProcessImages->setEnabled(true);
  BindProcessButton(ActionCancelProcessImages, 1);
}

void TFormMain::HandleImageProcessorNextFile(TImageProcessorThread& sender) {
  ++FCurrentIndex;
  // The list as it is now: files dropped during the run are reached too.
  if (FCurrentIndex < LV_Files->count())
    sender.SourceFileName = ItemPath(FCurrentIndex);  // the bytes: the text only shows the name
  else
    sender.Stop();
}

void TFormMain::HandleImageProcessorTargetFileExists(TImageProcessorThread& sender) {
  if (sender.OverwriteAnswer == oaOverwriteAll || sender.OverwriteAnswer == oaSkipAll) return;
  const QString text =
      QtText(sTargetFileExists) + QStringLiteral("\r\n\r\n") + QString::fromStdString(sender.TargetFileName);
  const QMessageBox::StandardButton answer = ShowMessageBox(
      this, TMessageKind::Warning, text,
      QMessageBox::Yes | QMessageBox::No | QMessageBox::Abort | QMessageBox::NoToAll | QMessageBox::YesToAll);
  switch (answer) {
    case QMessageBox::Yes:
      sender.OverwriteAnswer = oaOverwrite;
      break;
    case QMessageBox::No:
    case QMessageBox::NoButton:  // closed without a button
      sender.OverwriteAnswer = oaSkip;
      break;
    case QMessageBox::NoToAll:
      sender.OverwriteAnswer = oaSkipAll;
      break;
    case QMessageBox::YesToAll:
      sender.OverwriteAnswer = oaOverwriteAll;
      break;
    default:
      sender.OverwriteAnswer = oaNone;
      sender.Stop();
      break;
  }
}

void TFormMain::HandleImageProcessorFileProcessed(TImageProcessorThread& sender) {
  const int count = LV_Files->count();
  if (count > 0) ProgressBar->setValue(std::min(100, (FCurrentIndex + 1) * 100 / count));
  switch (sender.FileResult) {
    case iprProcessed:
      ++FCounts.Processed;
      SetItemState(FCurrentIndex, itsProcessed);
      break;
    case iprFailed:
      ++FCounts.Failed;
      SetItemState(FCurrentIndex, itsFailed);
      break;
    default:
      SetItemState(FCurrentIndex, itsSkipped);
      break;
  }
  // The file just reported stays in sight in a long list.
  if (QListWidgetItem* item = LV_Files->item(FCurrentIndex)) LV_Files->scrollToItem(item);
  if (sender.FileResult == iprStopped) sender.Stop();
  if (sender.FileResult == iprFailed && !sender.IgnoreErrors) {
    const std::string text =
        Format(sProcessingError.c_str(), sender.SourceFileName.c_str(), sender.FileErrorMessage.c_str());
    const QMessageBox::StandardButton answer =
        ShowMessageBox(this, TMessageKind::Warning, QString::fromStdString(text),
                       QMessageBox::Yes | QMessageBox::Abort | QMessageBox::YesToAll);
    if (answer == QMessageBox::Abort)
      sender.Stop();
    else if (answer == QMessageBox::YesToAll)
      sender.IgnoreErrors = true;
  }
}

void TFormMain::HandleImageProcessorFinish(TImageProcessorThread& sender) {
  // 1.
  ActionCancelProcessImages->setEnabled(false);
  ActionProcessImages->setEnabled(true);
  BindProcessButton(ActionProcessImages, 0);
  // 2.
  SetControlsEnabled(true);
  // 3.
  ProgressBar->setValue(100);
  ShowProgress(false, false);
  // 4.
  FCounts.Skipped = FCounts.Total - (FCounts.Processed + FCounts.Failed);
  // 6. (before the box: the run is over while its summary is read)
  const bool fatal = sender.FatalError;
  const QString fatalMessage = QString::fromStdString(sender.FatalErrorMessage);
  FProcessor = nullptr;
  ActionProcessingUpdate();
  // 5.
  if (fatal)
    ShowMessageBox(this, TMessageKind::Error, fatalMessage, QMessageBox::Ok);
  else if (ActionShowFinishedMessage->isChecked())
    ShowRunSummary();
  emit RunFinished();
}

void TFormMain::ShowRunSummary() {
  QString text = QtText(sFinishedProcessing) + QStringLiteral("\r\n\r\n") +
                 QString::fromStdString(Format(sFilesProcessed.c_str(), std::to_string(FCounts.Processed).c_str()));
  if (FCounts.Skipped > 0)
    text += QStringLiteral("\r\n") +
            QString::fromStdString(Format(sFilesSkipped.c_str(), std::to_string(FCounts.Skipped).c_str()));
  if (FCounts.Failed > 0)
    text += QStringLiteral("\r\n") +
            QString::fromStdString(Format(sFilesFailed.c_str(), std::to_string(FCounts.Failed).c_str()));
  ShowMessageBox(this, FCounts.Failed > 0 ? TMessageKind::Warning : TMessageKind::Information, text, QMessageBox::Ok);
}

}  // namespace vantrel
