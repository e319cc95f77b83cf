#include "cli/BatchRun.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "cli/BatchTexts.h"
#include "platform/Directories.h"
#include "platform/Format.h"
#include "resampling/SeparableResampler.h"
#include "settings/ProcessingOptions.h"

namespace vantrel {

namespace {

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;
constexpr int ExitSignalBase = 128;  // the shell's convention: 130 after Ctrl+C

constexpr const char* CounterTag = "%COUNTER%";

// Ctrl+C, a closed terminal, a plain kill, and a reader of standard output that went away
// (vantrel-batch ... | head): killed at once, the run would leave the temporary files of the
// outputs being written behind.
constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

std::atomic<int> InterruptSignal{0};  // the first stop signal received, 0 for none
static_assert(std::atomic<int>::is_always_lock_free);

void OnInterrupt(int signal) {
  int none = 0;
  InterruptSignal.compare_exchange_strong(none, signal);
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

std::string Arrow(const TImageProcessorThread& sender) {
  return sender.TargetFileName.empty() ? sender.SourceFileName : sender.SourceFileName + " -> " + sender.TargetFileName;
}

}  // namespace

void InstallInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (const int signal : StopSignals) {
    // No SA_RESTART: a question waiting for input gives up. A second Ctrl+C, hang-up or kill
    // ends the program at once; a broken pipe stays caught, since every later line breaks it again.
    action.sa_flags = signal == SIGPIPE ? 0 : SA_RESETHAND;
    sigaction(signal, &action, nullptr);
  }
}

bool Interrupted() {
  return InterruptSignal.load() != 0;
}

TBatchRun::TBatchRun(const TBatchOptions& options, std::vector<std::string> files, TConsoleReporter& reporter,
                     TRunReport* report)
    : FOptions(options), FFiles(std::move(files)), FReporter(reporter), FReport(report) {}

bool TBatchRun::CounterInvolved() const {
  // A file name can bring the tag into the output name through %FILE% or %PARENT%.
  return FOptions.Settings.TargetPattern.find(CounterTag) != std::string::npos ||
         std::any_of(FFiles.begin(), FFiles.end(),
                     [](const std::string& file) { return file.find(CounterTag) != std::string::npos; });
}

int TBatchRun::JobCount() const {
  int jobs = FOptions.Jobs > 0 ? FOptions.Jobs : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (CounterInvolved()) jobs = 1;
  return std::max(1, std::min<int>(jobs, static_cast<int>(FFiles.size())));
}

TImageProcessorThread* TBatchRun::CreateWorker() {
  auto* tool = new TImageTool();
  auto* worker = new TImageProcessorThread(tool, true);
  ApplyProcessingOptions(FOptions.Settings, *tool);
  worker->DryRun = FOptions.DryRun;
  worker->OnStart = [this](TImageProcessorThread& sender) { HandleImageProcessorStart(sender); };
  worker->OnNextFile = [this](TImageProcessorThread& sender) { HandleImageProcessorNextFile(sender); };
  worker->OnTargetFileExists = [this](TImageProcessorThread& sender) { HandleImageProcessorTargetFileExists(sender); };
  worker->OnFileProcessed = [this](TImageProcessorThread& sender) { HandleImageProcessorFileProcessed(sender); };
  worker->OnFinish = [this](TImageProcessorThread& sender) { HandleImageProcessorFinish(sender); };
  worker->OnDestroyed = [this] { FLoop.WorkerEnded(); };
  return worker;
}

int TBatchRun::Execute() {
  const auto began = std::chrono::steady_clock::now();
  FCounts = TRunCounts{};
  FCounts.Total = static_cast<int>(FFiles.size());
  // The report's last line, after the run or when there is nothing to run.
  const auto finishReport = [&] {
    if (!FReport) return;
    TReportSummary summary;
    summary.Counts = FCounts;
    summary.Planned = FDryRunWrites;
    summary.DryRun = FOptions.DryRun;
    summary.Interrupted = Interrupted();
    if (FOptions.Shard) summary.Shard = std::make_pair(FOptions.Shard->Index, FOptions.Shard->Count);
    summary.Milliseconds = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    FReport->Finish(summary);
  };
  if (FFiles.empty()) {
    FReporter.Finish(batch::sNoImagesToProcess.Text() + "\n");
    finishReport();
    return ExitOk;
  }
  FJobs = JobCount();
  if (FOptions.Jobs > 1 && CounterInvolved())
    FReporter.Note(Format("%s numbers the files in the order one job meets them: running one job", CounterTag));
  FReporter.SetTotal(FCounts.Total);
  // Several jobs keep the cores busy already; each resample then gets its share of them.
  if (FJobs > 1) {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    SetResampleThreadLimit(std::max(1, cores / FJobs));
  }

  SetMainThreadDispatcher(&FLoop);
  {
    std::vector<TImageProcessorThread*> workers;
    for (int i = 0; i < FJobs; ++i) workers.push_back(CreateWorker());
    FLoop.ExpectWorkers(FJobs);
    const TInterruptBlock block;
    // Each started worker frees itself. One the system refuses (a process limit) is
    // released here, and so are those after it: the run goes on with the workers it has.
    size_t started = 0;
    std::string failure;
    for (; started < workers.size(); ++started) {
      try {
        workers[started]->Start();
      } catch (const EThreadError& error) {
        failure = error.what();
        break;
      }
    }
    for (size_t i = started; i < workers.size(); ++i) delete workers[i];
    if (started == 0) {
      FFatalError = true;
      FReporter.Note(failure);
    } else if (started < workers.size()) {
      FReporter.Note(Format("%s: running %d of %d jobs", failure.c_str(), static_cast<int>(started), FJobs));
    }
  }
  FLoop.Run();
  SetMainThreadDispatcher(nullptr);

  FCounts.Skipped = FCounts.Total - (FCounts.Processed + FCounts.Failed);
  finishReport();
  if (FOptions.DryRun) {
    std::string text = batch::sDryRunNothingWritten.Text() + "\n" +
                       Format(batch::sFilesWouldBeWritten.c_str(), std::to_string(FDryRunWrites).c_str()) + "\n";
    if (FCounts.Failed > 0) text += Format(batch::sFilesFailed.c_str(), std::to_string(FCounts.Failed).c_str()) + "\n";
    FReporter.Finish(text);
  } else if (!FFatalError) {
    FReporter.Finish(RunSummaryText(FCounts));
  } else {
    FReporter.Finish("");
  }
  if (Interrupted()) {
    FReporter.Note(batch::sInterrupted.Text());
    return ExitSignalBase + InterruptSignal.load();
  }
  return FCounts.Failed > 0 || FFatalError ? ExitFailed : ExitOk;
}

bool TBatchRun::StopRequested() const {
  return FStopping || Interrupted();
}

void TBatchRun::HandleImageProcessorStart(TImageProcessorThread&) {}

void TBatchRun::HandleImageProcessorNextFile(TImageProcessorThread& sender) {
  if (!StopRequested() && FNextIndex < FFiles.size())
    sender.SourceFileName = FFiles[FNextIndex++];
  else
    sender.Stop();
}

void TBatchRun::HandleImageProcessorTargetFileExists(TImageProcessorThread& sender) {
  if (StopRequested()) {
    sender.Stop();
    return;
  }
  if (FRunAnswer == oaNone) {
    if (FOptions.ExistingTargets == TExistingTargets::Overwrite)
      FRunAnswer = oaOverwriteAll;
    else if (FOptions.ExistingTargets == TExistingTargets::Skip || !FReporter.CanAsk())
      FRunAnswer = oaSkipAll;
  }
  if (FRunAnswer != oaNone) {
    sender.OverwriteAnswer = FRunAnswer;
    return;
  }
  switch (FReporter.AskOverwrite(sender.TargetFileName)) {
    case TOverwriteReply::Yes:
      sender.OverwriteAnswer = oaOverwrite;
      break;
    case TOverwriteReply::No:
      sender.OverwriteAnswer = oaSkip;
      break;
    case TOverwriteReply::All:
      FRunAnswer = sender.OverwriteAnswer = oaOverwriteAll;
      break;
    case TOverwriteReply::None:
      FRunAnswer = sender.OverwriteAnswer = oaSkipAll;
      break;
    case TOverwriteReply::Abort:
      sender.OverwriteAnswer = oaNone;
      FStopping = true;
      sender.Stop();
      break;
  }
}

void TBatchRun::HandleImageProcessorFileProcessed(TImageProcessorThread& sender) {
  if (FJobs > 1 && !sender.TargetFileName.empty() && !FTargets.insert(sender.TargetFileName).second)
    FReporter.Note("several files name the output " + sender.TargetFileName +
                   "; which one it holds depends on the order of the jobs (use --jobs 1)");
  switch (sender.FileResult) {
    case iprProcessed:
      ++FCounts.Processed;
      FReporter.FileDone("processed: " + Arrow(sender));
      // Metadata left out of the output (a block too large or unreadable) fails nothing but is told.
      if (sender.ImageTool)
        for (const std::string& note : sender.ImageTool->MetadataNotes)
          FReporter.Note(sender.SourceFileName + ": " + note);
      break;
    case iprFailed:
      ++FCounts.Failed;
      FReporter.FileDone("failed: " + Arrow(sender) + ": " + sender.FileErrorMessage);
      if (FOptions.StopOnError) FStopping = true;
      break;
    case iprSkipped:
      FReporter.FileDone("skipped: " + Arrow(sender) + " (exists)");
      break;
    case iprStopped:
      FReporter.FileDone("skipped: " + Arrow(sender) + " (stopped)");
      FStopping = true;
      break;
    case iprNone: {  // a dry run: named and sized, nothing written
      ++FDryRunWrites;
      const std::string size = Format("%dx%d", sender.TargetSize.X, sender.TargetSize.Y);
      const bool exists = FileExists(sender.TargetFileName);
      FReporter.FileDone("would write " + size + ": " + Arrow(sender) + (exists ? " (exists)" : ""));
      break;
    }
  }
  if (FReport) {
    TReportedFile file;
    file.SourceFileName = sender.SourceFileName;
    file.TargetFileName = sender.TargetFileName;
    file.Result = sender.FileResult;
    file.ErrorMessage = sender.FileErrorMessage;
    file.SourceSize = sender.SourceSize;
    file.TargetSize = sender.TargetSize;
    file.TargetBytes = sender.TargetBytes;
    file.Milliseconds = sender.FileMilliseconds;
    FReport->FileDone(file);
  }
  if (StopRequested()) sender.Stop();
}

void TBatchRun::HandleImageProcessorFinish(TImageProcessorThread& sender) {
  if (sender.FatalError) {
    FFatalError = true;
    FStopping = true;
    FReporter.Note(sender.FatalErrorMessage);
  }
}

}  // namespace vantrel
