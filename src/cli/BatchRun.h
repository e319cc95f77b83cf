#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cli/BatchOptions.h"
#include "cli/ConsoleReporter.h"
#include "cli/RunReport.h"
#include "core/FileSource.h"
#include "core/RunFrontEnd.h"

namespace vantrel {

// The console's view of a run (core/ProcessingRun.h): it answers the existing-target question
// from the options or the terminal, prints a line for each file and the summary, and records
// them in the report.
class TBatchRun final : private TRunFrontEnd {
 public:
  // report (may be null) records every file and the summary as JSON lines. roots: each file's
  // scan root (TFileSource::ScanRoot), or none.
  TBatchRun(const TBatchOptions& options, std::vector<std::string> files, TConsoleReporter& reporter,
            TRunReport* report = nullptr, std::vector<std::string> roots = {});

  // Main thread: runs the whole batch and waits until every worker has ended. Gives the exit
  // code: 0, 1 when a file failed (or the run broke off), 128 + the signal's number when a
  // stop signal ended it (130 for Ctrl+C).
  int Execute();

 private:
  TOverwriteReply AskOverwrite(const TFileReport& file) override;
  TErrorReply AskContinueAfterError(const TFileReport&) override { return TErrorReply::Continue; }
  void FileReported(const TFileReport& report) override;
  void RunFinished(const TRunEnd& end) override;
  void Note(const std::string& text) override { FReporter.Note(text); }
  bool StopRequested() override;
  // A file's line (and report record).
  void ShowFile(const TFileReport& file);
  // The held plans of a dry run that are next in the list's order; all: every one left.
  void ShowHeldPlans(bool all);

  const TBatchOptions& FOptions;
  TFileList FFiles;
  TConsoleReporter& FReporter;
  TRunReport* FReport;
  int FJobs = 1;
  int FDryRunWrites = 0;
  int FDryRunSkips = 0;  // existing outputs a run would keep
  // A dry run's plans that wait for one before them, by file and output.
  std::map<std::pair<int, int>, TFileReport> FHeldPlans;
  std::pair<int, int> FNextPlan{0, 0};
  TRunEnd FEnd;
  std::set<std::string> FTargets;  // met so far, to warn when several jobs share one
  std::set<std::string> FSharedTargets;  // those warned about
};

// Ctrl+C, SIGTERM, SIGHUP and a broken standard output: the first one stops the run after
// the files being processed, a second Ctrl+C, SIGTERM or SIGHUP ends the program at once.
// Main thread, before the workers start.
void InstallInterruptHandler();
bool Interrupted();

}  // namespace vantrel
