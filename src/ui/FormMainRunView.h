#pragma once

#include <QListWidget>
#include <string>

#include "core/FileSource.h"
#include "core/ProcessingRun.h"
#include "core/RunFrontEnd.h"
#include "ui/FormMain.h"

namespace vantrel {

// The main window as its run sees it: the list as it stands at each next file, and the
// handlers of the run's questions and reports (FormMainRun.cpp).
class TFormMain::TRunView final : public TRunFrontEnd, public TFileSource {
 public:
  explicit TRunView(TFormMain& form) : FForm(form) {}

  int Count() const override { return FForm.LV_Files->count(); }
  std::string FileName(int index) const override { return FForm.ItemPath(index); }  // the bytes, not the text
  std::string ScanRoot(int index) const override { return FForm.ItemScanRoot(index); }

  void RunStarted() override { FForm.HandleRunStarted(); }
  TOverwriteReply AskOverwrite(const TFileReport& file) override { return FForm.HandleTargetFileExists(file); }
  TErrorReply AskContinueAfterError(const TFileReport& file) override { return FForm.HandleFileFailed(file); }
  void FileReported(const TFileReport& report) override { FForm.HandleFileReported(report); }
  void RunFinished(const TRunEnd& end) override { FForm.HandleRunFinished(end); }

 private:
  TFormMain& FForm;
};

}  // namespace vantrel
