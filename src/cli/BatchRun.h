#pragma once

#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "cli/BatchOptions.h"
#include "cli/ConsoleReporter.h"
#include "core/ImageProcessorThread.h"
#include "platform/CallQueue.h"

namespace vantrel {

// The console's side of a run, in the window's place: it creates the workers with a
// tool each, hands out the files of one list through their OnNextFile, answers the
// existing-target question, reports each file and prints the summary. Every handler
// runs on the main thread inside the event loop, one at a time, so the shared list and
// the counters need no lock.
class TBatchRun {
 public:
  TBatchRun(const TBatchOptions& options, std::vector<std::string> files, TConsoleReporter& reporter);

  // Main thread: runs the whole batch and waits until every worker has released itself.
  // Gives the exit code: 0, 1 when a file failed (or the run broke off), 128 + the signal's
  // number when a stop signal ended it (130 for Ctrl+C).
  int Execute();

  // Main thread. The number of workers the run uses: --jobs, else the cores; one when %COUNTER% is
  // involved, never more than there are files.
  int JobCount() const;

 private:
  // The counter numbers files in the order one worker meets them.
  bool CounterInvolved() const;
  TImageProcessorThread* CreateWorker();
  bool StopRequested() const;

  void HandleImageProcessorStart(TImageProcessorThread& sender);
  void HandleImageProcessorNextFile(TImageProcessorThread& sender);
  void HandleImageProcessorTargetFileExists(TImageProcessorThread& sender);
  void HandleImageProcessorFileProcessed(TImageProcessorThread& sender);
  void HandleImageProcessorFinish(TImageProcessorThread& sender);

  const TBatchOptions& FOptions;
  const std::vector<std::string> FFiles;
  TConsoleReporter& FReporter;
  TCallQueue FLoop;
  std::atomic<int> FLiveWorkers{0};
  size_t FNextIndex = 0;
  TRunCounts FCounts;
  int FDryRunWrites = 0;
  TOverwriteAnswer FRunAnswer = oaNone;  // an "all" answer, shared by every worker
  bool FStopping = false;
  bool FFatalError = false;
  int FJobs = 1;
  std::set<std::string> FTargets;  // met so far, to warn when several jobs share one
};

// Ctrl+C, SIGTERM, SIGHUP and a broken standard output: the first one stops the run after
// the files being processed, a second Ctrl+C, SIGTERM or SIGHUP ends the program at once.
// Main thread, before the workers start.
void InstallInterruptHandler();
bool Interrupted();

}  // namespace vantrel
