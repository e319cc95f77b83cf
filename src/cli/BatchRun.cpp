#include "cli/BatchRun.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "cli/BatchTexts.h"
#include "core/ImageNameTags.h"
#include "core/ProcessingRun.h"
#include "platform/CallQueue.h"
#include "platform/Directories.h"
#include "platform/Format.h"
#include "platform/TemporaryFiles.h"

namespace vantrel {

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitSignalBase = 128;  // the shell's convention: 130 after Ctrl+C

// Ctrl+C, a closed terminal, a plain kill, and a reader of standard output that went away
// (vantrel-batch ... | head): killed at once, the run would leave the temporary files of the
// outputs being written behind.
constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

std::atomic<int> InterruptSignal{0};  // the first stop signal received, 0 for none
static_assert(std::atomic<int>::is_always_lock_free);

std::atomic<int> StopSignalsSeen{0};  // but the broken pipe, which every later line raises again

void OnInterrupt(int signal) {
  int none = 0;
  InterruptSignal.compare_exchange_strong(none, signal);
  if (signal == SIGPIPE || StopSignalsSeen.fetch_add(1) == 0) return;
  // The second Ctrl+C, hang-up or kill ends the program at once, as the signal's default does,
  // with no output half written left behind.
  RemoveTemporaryFilesNow();
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Workers inherit the signal mask of the thread that starts them: with the stop signals
// blocked meanwhile, they reach the main thread only, where one interrupts a question.
class TInterruptBlock {
 public:
  TInterruptBlock() {
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : StopSignals) sigaddset(&set, signal);
    pthread_sigmask(SIG_BLOCK, &set, &FPrevious);
  }
  ~TInterruptBlock() { pthread_sigmask(SIG_SETMASK, &FPrevious, nullptr); }

 private:
  sigset_t FPrevious;
};

std::string Arrow(const TFileReport& file) {
  return file.TargetFileName.empty() ? file.SourceFileName : file.SourceFileName + " -> " + file.TargetFileName;
}

}  // namespace

void InstallInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (const int signal : StopSignals) {
    // No SA_RESTART: a question waiting for input gives up. A second Ctrl+C, hang-up or kill
    // ends the program at once (OnInterrupt); a broken pipe stays caught, since every later
    // line breaks it again.
    action.sa_flags = 0;
    sigaction(signal, &action, nullptr);
  }
}

bool Interrupted() {
  return InterruptSignal.load() != 0;
}

TBatchRun::TBatchRun(const TBatchOptions& options, std::vector<std::string> files, TConsoleReporter& reporter,
                     TRunReport* report, std::vector<std::string> roots)
    : FOptions(options), FFiles(std::move(files), std::move(roots)), FReporter(reporter), FReport(report) {}

int TBatchRun::Execute() {
  const auto began = std::chrono::steady_clock::now();
  FEnd.Counts.Total = FFiles.Count() * static_cast<int>(std::max<size_t>(1, FOptions.Outputs.size()));
  // The report's last line, after the run or when there is nothing to run.
  const auto finishReport = [&] {
    if (!FReport) return;
    TReportSummary summary;
    summary.Counts = FEnd.Counts;
    summary.Planned = FDryRunWrites;
    summary.DryRun = FOptions.DryRun;
    summary.Interrupted = Interrupted();
    if (FOptions.Shard) summary.Shard = std::make_pair(FOptions.Shard->Index, FOptions.Shard->Count);
    summary.Milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    FReport->Finish(summary);
  };
  // Told once: such a word names every output alike, so all but one would be lost or asked about.
  const std::vector<TImageOptions> outputs =
      FOptions.Outputs.empty() ? std::vector<TImageOptions>{FOptions.Settings} : FOptions.Outputs;
  std::vector<std::string> unknownTags;
  for (const TImageOptions& output : outputs)
    for (const std::string& tag : UnknownNameTags(output.TargetPattern))
      if (std::find(unknownTags.begin(), unknownTags.end(), tag) == unknownTags.end()) unknownTags.push_back(tag);
  for (const std::string& tag : unknownTags) {
    std::string known;
    for (const char* placeholder : ImageNameTagPlaceholders) known += std::string(known.empty() ? "" : " ") + placeholder;
    FReporter.Note("the pattern's " + tag + " is no tag and stays in each name as it is (the tags, in capitals: " +
                   known + ")");
  }
  if (FFiles.Count() == 0) {
    FReporter.Finish(sNoImagesToProcess.Text() + "\n");
    finishReport();
    return ExitOk;
  }
  FJobs = RunJobCount(FOptions.Jobs, outputs, FFiles);
  if (FOptions.Jobs > 1 && RunJobCount(FOptions.Jobs, outputs, FFiles) == 1 && FFiles.Count() > 1)
    FReporter.Note(Format("%s numbers the files in the order one job meets them: running one job",
                          ImageNameTagPlaceholders[ntCounter]));
  FReporter.SetTotal(FFiles.Count() * static_cast<int>(outputs.size()));

  TCallQueue loop;  // this thread runs the workers' calls
  SetMainThreadDispatcher(&loop);
  {
    TRunOptions setup;
    setup.Jobs = FJobs;
    setup.StopOnError = FOptions.StopOnError;
    setup.DryRun = FOptions.DryRun;
    setup.MemoryBytes = FOptions.MemoryBytes;
    setup.Options = outputs.front();  // the options record of the settings, or of the first output
    setup.MoreOutputs.assign(outputs.begin() + 1, outputs.end());
    TProcessingRun run(*this, FFiles, std::move(setup));
    {
      const TInterruptBlock block;
      run.Start();
    }
    FJobs = run.Jobs();
    run.WaitForWorkers();
  }
  SetMainThreadDispatcher(nullptr);
  ShowHeldPlans(true);  // behind a file the run never reached (stopped, interrupted)

  const TRunCounts& counts = FEnd.Counts;
  finishReport();
  if (FOptions.DryRun) {
    std::string text =
        batch::sDryRunNothingWritten.Text() + "\n" + CountLine(batch::sFilesWouldBeWritten, FDryRunWrites) + "\n";
    if (FDryRunSkips > 0) text += CountLine(batch::sFilesWouldBeSkipped, FDryRunSkips) + "\n";
    if (counts.Failed > 0) text += CountLine(sFilesFailed, counts.Failed) + "\n";
    FReporter.Finish(text);
  } else if (!FEnd.FatalError) {
    FReporter.Finish(RunSummaryText(counts, "\n") + "\n");
  } else {
    FReporter.Finish("");
  }
  if (Interrupted()) {
    FReporter.Note(batch::sInterrupted.Text());
    return ExitSignalBase + InterruptSignal.load();
  }
  return counts.Failed > 0 || FEnd.FatalError ? ExitFailed : ExitOk;
}

bool TBatchRun::StopRequested() {
  return Interrupted();
}

TOverwriteReply TBatchRun::AskOverwrite(const TFileReport& file) {
  // Asked once at the most: every answer but Yes, No and Abort holds for the rest of the run.
  if (FOptions.ExistingTargets == TExistingTargets::Overwrite) return TOverwriteReply::YesToAll;
  if (FOptions.ExistingTargets == TExistingTargets::Skip || !FReporter.CanAsk()) return TOverwriteReply::NoToAll;
  return FReporter.AskOverwrite(file.TargetFileName);
}

void TBatchRun::FileReported(const TFileReport& file) {
  // Told once for each name that several files give, whatever their number.
  if (FJobs > 1 && !file.TargetFileName.empty() && !FTargets.insert(file.TargetFileName).second &&
      FSharedTargets.insert(file.TargetFileName).second)
    FReporter.Note("several files name the output " + file.TargetFileName +
                   "; which one it holds depends on the order of the jobs (use --jobs 1)");
  if (!FOptions.DryRun) {
    ShowFile(file);
    return;
  }
  // A plan is read in the order of the list, whatever order the jobs finish in: each file
  // waits for those before it.
  FHeldPlans.emplace(std::make_pair(file.Index, file.Output), file);
  ShowHeldPlans(false);
}

void TBatchRun::ShowHeldPlans(bool all) {
  while (!FHeldPlans.empty() && (all || FHeldPlans.begin()->first == FNextPlan)) {
    const TFileReport& plan = FHeldPlans.begin()->second;
    ShowFile(plan);
    FNextPlan = plan.Output + 1 < plan.Outputs ? std::make_pair(plan.Index, plan.Output + 1)
                                               : std::make_pair(plan.Index + 1, 0);
    FHeldPlans.erase(FHeldPlans.begin());
  }
}

void TBatchRun::ShowFile(const TFileReport& file) {
  switch (file.Result) {
    case iprProcessed:
      FReporter.FileDone("processed: " + Arrow(file));
      // Metadata left out of the output (a block too large or unreadable) fails nothing but is told.
      for (const std::string& note : file.Notes) FReporter.Note(file.SourceFileName + ": " + note);
      break;
    case iprFailed:
      FReporter.FileDone("failed: " + Arrow(file) + ": " + file.ErrorMessage);
      break;
    case iprSkipped:
      FReporter.FileDone("skipped: " + Arrow(file) + " (exists)");
      break;
    case iprStopped:
      FReporter.FileDone("skipped: " + Arrow(file) + " (stopped)");
      break;
    case iprNone: {  // a dry run: planned from the header, nothing written
      const std::string size = Format("%dx%d", file.TargetSize.X, file.TargetSize.Y);
      const bool exists = FileExists(file.TargetFileName);
      // As the real run would answer without a terminal: only --overwrite replaces an output.
      if (exists && FOptions.ExistingTargets != TExistingTargets::Overwrite && !FReporter.CanAsk()) {
        ++FDryRunSkips;
        FReporter.FileDone("would skip: " + Arrow(file) + " (exists)");
        TFileReport skipped = file;  // the report says what the run would do with it
        skipped.Result = iprSkipped;
        if (FReport) FReport->FileDone(skipped);
        return;
      }
      ++FDryRunWrites;
      const char* existing = FOptions.ExistingTargets == TExistingTargets::Overwrite ? " (exists: overwritten)"
                             : FOptions.ExistingTargets == TExistingTargets::Skip  ? " (exists)"
                                                                                   : " (exists: asked)";
      FReporter.FileDone("would write " + size + ": " + Arrow(file) + (exists ? existing : ""));
      break;
    }
  }
  if (FReport) FReport->FileDone(file);
}

void TBatchRun::RunFinished(const TRunEnd& end) {
  FEnd = end;
  if (end.FatalError) FReporter.Note(end.FatalErrorMessage);
}

}  // namespace vantrel
