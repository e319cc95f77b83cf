// Runs from the main window: starting, the window's view of the run (its questions and
// reports), cancelling, progress, the summary and the end of the workers.
#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "core/FileSource.h"
#include "core/OutputRecipes.h"
#include "core/ProcessingRun.h"
#include "core/RunFrontEnd.h"
#include "platform/Format.h"
#include "platform/ResourceString.h"
#include "platform/TaskPool.h"
#include "ui/ResultInbox.h"
#include "ui/FormMain.h"
#include "ui/FormMainRunView.h"
#include "ui/MessageBoxes.h"
#include "ui/QtMainThreadDispatcher.h"
#include "ui/QtText.h"

namespace vantrel {

const TResourceString sProgressFiles{"fmain.sprogressfiles", "%s of %s"};

// What a worker's end may reach, on the GUI thread: the window, while it exists.
struct TFormMain::TProcessorLink {
  TFormMain* Form = nullptr;  // GUI thread only
};

TFormMain::~TFormMain() {
  FPreviewPool.reset();  // a preview being made ends before the window goes
  // A worker still running must neither call into nor report to a destroyed window; the run
  // waits for the files in progress.
  StopProcessor();
  if (FLink) FLink->Form = nullptr;
  FRun.reset();
}

bool TFormMain::IsProcessing() const {
  return FRun && FRun->Running();
}

bool TFormMain::ProcessorAlive() const {
  return FRun && FRun->WorkersAlive();
}

int TFormMain::RunJobs() const {
  return FRun ? FRun->Jobs() : 0;
}

void TFormMain::ActionProcessImagesExecute() {
  // 1.
  if (IsProcessing()) return;
  // 2.
  if (LV_Files->count() == 0) {
    ShowMessageBox(this, TMessageKind::Information, QtText(sNoImagesToProcess), QMessageBox::Ok);
    return;
  }
  // The checked presets' outputs beside the panel's, each file decoded once for all; outputs
  // whose names would meet, or a preset that cannot be read, keep the run from starting.
  TSettings options = FSettings;
  CopyControlsToSettings(options);
  std::vector<TImageOptions> moreOutputs;
  try {
    moreOutputs = CheckedPresetOutputs();
    std::vector<TImageOptions> outputs{options};
    outputs.insert(outputs.end(), moreOutputs.begin(), moreOutputs.end());
    CheckOutputsTellApart(outputs);
  } catch (const std::exception& error) {
    ShowMessageBox(this, TMessageKind::Error, QString::fromStdString(error.what()), QMessageBox::Ok);
    return;
  }
  // The last run's workers have ended with it (or are about to): it goes.
  FRun.reset();
  // 3.
  FCounts = TRunCounts{};
  FCounts.Total = LV_Files->count() * (1 + static_cast<int>(moreOutputs.size()));
  FPendingStates.clear();
  FOutputStates.clear();
  FLastReported = -1;
  // 4.
  ActionProcessImages->setEnabled(false);
  SetControlsEnabled(false);
  ProgressBar->setValue(0);
  ProgressBar->setFormat(
      QString::fromStdString(Format(sProgressFiles.c_str(), "0", std::to_string(FCounts.Total).c_str())));
  ShowProgress(true, false);
  // 5.
  BeginListUpdate();
  for (int i = 0; i < LV_Files->count(); ++i) {
    SetItemState(i, itsPending);
    SetItemOutput(i, QSize(), -1);
  }
  EndListUpdate();
  // 6.-9. The panel's options go to every worker, each with a tool of its own.
  InstallQtMainThreadDispatcher();
  TRunOptions setup;
  setup.Jobs = options.ProcessInParallel ? 0 : 1;
  setup.Options = options;  // the options record; the window's own choices stay behind
  setup.MoreOutputs = std::move(moreOutputs);
  if (!FRunView) FRunView = std::make_unique<TRunView>(*this);
  if (!FLink) {
    FLink = std::make_shared<TProcessorLink>();
    FLink->Form = this;
  }
  FRun = std::make_unique<TProcessingRun>(*FRunView, *FRunView, std::move(setup));
  // Reported on the GUI thread, where the window may be gone by then.
  FRun->OnWorkerEnded = [link = FLink] {
    PostToGuiThread([link] {
      if (TFormMain* form = link->Form) form->WorkerEnded();
    });
  };
  FRun->Start();  // a run the system refuses has ended here already
  ActionProcessingUpdate();
}

void TFormMain::ActionCancelProcessImagesExecute() {
  if (!IsProcessing()) return;
  ActionCancelProcessImages->setEnabled(false);
  FRun->Stop();
}

void TFormMain::StopProcessor() {
  if (!IsProcessing()) return;
  // Terminated, the run calls the window no more; its workers end after their current files.
  // The window does not wait for them here.
  FRun->Terminate();
  FPendingStates.clear();
  ActionCancelProcessImages->setEnabled(false);
}

void TFormMain::WorkerEnded() {
  if (!FRun) return;
  FRun->JoinEnded();
  if (FRun->WorkersAlive()) return;
  emit ProcessorReleased();
  if (FClosed) emit ReadyToQuit();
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

void TFormMain::ScheduleListUpdate() {
  if (!FListUpdateTimer->isActive()) FListUpdateTimer->start();
}

void TFormMain::FlushListUpdate() {
  FListUpdateTimer->stop();
  if (!FPendingStates.empty()) {
    BeginListUpdate();
    for (const TPendingState& pending : FPendingStates) {
      SetItemState(pending.Index, pending.State, pending.Error);
      if (pending.ShowsOutput) SetItemOutput(pending.Index, pending.TargetSize, pending.TargetBytes);
    }
    EndListUpdate();
    FPendingStates.clear();
  }
  // Finished files against the list as it is now (it grows when files are dropped in).
  const int count = LV_Files->count() * (FRun ? FRun->OutputsPerFile() : 1);
  if (FRun && count > 0) {
    const int reported = FRun->Reported();
    ProgressBar->setValue(std::min(100, static_cast<int>(int64_t{reported} * 100 / count)));
    ProgressBar->setFormat(QString::fromStdString(
        Format(sProgressFiles.c_str(), std::to_string(reported).c_str(), std::to_string(count).c_str())));
  }
  // The file reported last stays in sight in a long list.
  if (QListWidgetItem* item = LV_Files->item(FLastReported)) LV_Files->scrollToItem(item);
  ScrollDetailsTo(FLastReported);
  FLastReported = -1;
}

void TFormMain::HandleRunStarted() {
  ActionCancelProcessImages->setEnabled(true);
  BindProcessButton(ActionCancelProcessImages, 1);
}

TOverwriteReply TFormMain::HandleTargetFileExists(const TFileReport& file) {
  FlushListUpdate();  // the list as it stands while the user decides
  const QString text =
      QtText(sTargetFileExists) + QStringLiteral("\r\n\r\n") + QString::fromStdString(file.TargetFileName);
  switch (ShowMessageBox(
      this, TMessageKind::Warning, text,
      QMessageBox::Yes | QMessageBox::No | QMessageBox::Abort | QMessageBox::NoToAll | QMessageBox::YesToAll)) {
    case QMessageBox::Yes:
      return TOverwriteReply::Yes;
    case QMessageBox::No:
    case QMessageBox::NoButton:  // closed without a button
      return TOverwriteReply::No;
    case QMessageBox::NoToAll:
      return TOverwriteReply::NoToAll;
    case QMessageBox::YesToAll:
      return TOverwriteReply::YesToAll;
    default:
      return TOverwriteReply::Abort;
  }
}

TErrorReply TFormMain::HandleFileFailed(const TFileReport& file) {
  FlushListUpdate();
  const std::string text = Format(sProcessingError.c_str(), file.SourceFileName.c_str(), file.ErrorMessage.c_str());
  switch (ShowMessageBox(this, TMessageKind::Warning, QString::fromStdString(text),
                         QMessageBox::Yes | QMessageBox::Abort | QMessageBox::YesToAll)) {
    case QMessageBox::Abort:
      return TErrorReply::Abort;
    case QMessageBox::YesToAll:
      return TErrorReply::ContinueAll;
    default:  // Yes, or closed
      return TErrorReply::Continue;
  }
}

void TFormMain::HandleFileReported(const TFileReport& report) {
  FCounts.Processed = FRun->Counts().Processed;
  FCounts.Failed = FRun->Counts().Failed;
  TPendingState pending{report.Index, itsSkipped, QString(), QSize(), -1};
  if (report.Result == iprProcessed) {
    pending.State = itsProcessed;
    pending.TargetSize = QSize(report.TargetSize.X, report.TargetSize.Y);
    pending.TargetBytes = report.TargetBytes;
    for (const std::string& note : report.Notes)
      pending.Error += (pending.Error.isEmpty() ? QString() : QStringLiteral("\n")) + QString::fromStdString(note);
  }
  if (report.Result == iprFailed) {
    pending.State = itsFailed;
    pending.Error = QString::fromStdString(report.ErrorMessage);
  }
  if (report.Outputs > 1) {
    // One item for all the file's outputs: a failed one shows, else a written one.
    auto& [state, error] = FOutputStates.try_emplace(report.Index, itsSkipped, QString()).first->second;
    const auto rank = [](TItemState s) { return s == itsFailed ? 2 : s == itsProcessed ? 1 : 0; };
    if (rank(pending.State) > rank(state)) state = pending.State;
    if (pending.State == itsFailed && error.isEmpty()) error = pending.Error;
    pending.ShowsOutput = report.Output == 0;  // the item's output columns are the panel's output
    pending.State = state;
    if (state == itsFailed) pending.Error = error;
  }
  FPendingStates.push_back(std::move(pending));
  FLastReported = report.Index;
  ScheduleListUpdate();
  emit FileReported(report.Index);
}

void TFormMain::HandleRunFinished(const TRunEnd& end) {
  FlushListUpdate();
  // 1.
  ActionCancelProcessImages->setEnabled(false);
  ActionProcessImages->setEnabled(true);
  BindProcessButton(ActionProcessImages, 0);
  // 2.
  SetControlsEnabled(true);
  // 3. A run that could not start at all hides its bar at once.
  ProgressBar->setValue(100);
  ShowProgress(false, !end.Started);
  // 4.
  FCounts = end.Counts;
  ActionProcessingUpdate();
  // 5.
  if (end.FatalError)
    ShowMessageBox(this, TMessageKind::Error, QString::fromStdString(end.FatalErrorMessage), QMessageBox::Ok);
  else if (ActionShowFinishedMessage->isChecked())
    ShowRunSummary();
  emit RunFinished();
}

void TFormMain::ShowRunSummary() {
  const QString text = QString::fromStdString(RunSummaryText(FCounts, "\r\n"));
  ShowMessageBox(this, FCounts.Failed > 0 ? TMessageKind::Warning : TMessageKind::Information, text, QMessageBox::Ok);
}

}  // namespace vantrel
