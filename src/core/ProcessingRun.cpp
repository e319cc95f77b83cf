#include "core/ProcessingRun.h"

#include <algorithm>
#include <thread>

#include "core/ImageNameTags.h"
#include "platform/Format.h"
#include "resampling/SeparableResampler.h"

namespace vantrel {

const TResourceString sRunEndFailed{"uimagetools.srunendfailed", "The end of the run could not be shown: %s"};

// One worker's thread and what the run records about it. The handlers capture a reference to this
// slot, so it is held by pointer and keeps its address when FWorkers changes size.
struct TProcessingRun::TWorker {
  std::unique_ptr<TImageProcessorThread> Thread;
  int Index = -1;        // the file it is on; main thread
  bool Started = false;  // main thread
  bool Joined = false;   // main thread
  std::atomic<bool> Ended{false};
};

namespace {

int Cores() {
  // hardware_concurrency may give 0 when the number is not known.
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace

bool CounterInvolved(const std::string& pattern, const TFileSource& files) {
  if (pattern.find(ImageNameTagPlaceholders[ntCounter]) != std::string::npos) return true;
  // Each file's own name as the tags before the counter expand it (the sizes do not matter:
  // digits complete no placeholder).
  TImageTool tool;
  for (int i = 0; i < files.Count(); ++i) {
    tool.SourceFileName = files.FileName(i);
    if (tool.NameHoldsCounter(pattern)) return true;
  }
  return false;
}

namespace {

// The workers a run may have at the most, however many files it gets.
int WantedJobCount(int jobs, const std::string& pattern, const TFileSource& files) {
  if (jobs <= 0) jobs = Cores();
  if (jobs > 1 && CounterInvolved(pattern, files)) jobs = 1;
  return std::max(1, jobs);
}

}  // namespace

int RunJobCount(int jobs, const std::string& pattern, const TFileSource& files) {
  return std::max(1, std::min(WantedJobCount(jobs, pattern, files), files.Count()));
}

int RunJobCount(int jobs, const std::vector<TImageOptions>& outputs, const TFileSource& files) {
  int count = RunJobCount(jobs, outputs.empty() ? std::string() : outputs.front().TargetPattern, files);
  for (const TImageOptions& output : outputs)
    if (count > 1 && CounterInvolved(output.TargetPattern, files)) count = 1;
  return count;
}

std::vector<TImageOptions> TRunOptions::Outputs() const {
  std::vector<TImageOptions> outputs{Options};
  outputs.insert(outputs.end(), MoreOutputs.begin(), MoreOutputs.end());
  return outputs;
}

TProcessingRun::TProcessingRun(TRunFrontEnd& frontEnd, TFileSource& files, TRunOptions options)
    : FFrontEnd(frontEnd), FFiles(files), FOptions(std::move(options)) {}

TProcessingRun::~TProcessingRun() {
  // The workers' handlers refer to this run and its slots, so neither may go while a worker is
  // alive.
  if (FAlive.load() > 0) {
    Terminate();
    WaitForWorkers();
  }
  JoinEnded();
}

std::unique_ptr<TImageProcessorThread> TProcessingRun::CreateWorker(TWorker& slot) {
  auto worker = std::make_unique<TImageProcessorThread>(new TImageTool(FOptions.Options), true);
  for (const TImageOptions& output : FOptions.MoreOutputs) worker->MoreTools.push_back(std::make_unique<TImageTool>(output));
  worker->FreeOnTerminate = false;  // the run joins it
  worker->DryRun = FOptions.DryRun;
  worker->MemoryBudget = FMemory.get();
  worker->RunSources = &FSources;
  // Workers that may come to be more than one ask their questions in turn; set before each
  // starts, since its thread reads it.
  if (FWantedJobs > 1) worker->QuestionTurn = &FQuestionTurn;
  worker->OnStart = [this, &slot](TImageProcessorThread&) { HandleImageProcessorStart(slot); };
  worker->OnNextFile = [this, &slot](TImageProcessorThread&) { HandleImageProcessorNextFile(slot); };
  worker->OnTargetFileExists = [this, &slot](TImageProcessorThread&) { HandleImageProcessorTargetFileExists(slot); };
  worker->OnFileProcessed = [this, &slot](TImageProcessorThread&) { HandleImageProcessorFileProcessed(slot); };
  worker->OnFinish = [this, &slot](TImageProcessorThread&) { HandleImageProcessorFinish(slot); };
  worker->OnEnded = [this, &slot] {
    // Taken first: once the count drops, the main thread may destroy the run at any moment.
    const std::function<void()> ended = OnWorkerEnded;
    FDispatcher->Notify([&] {
      slot.Ended = true;
      FAlive.fetch_sub(1);
    });
    if (ended) ended();
  };
  return worker;
}

bool TProcessingRun::Start() {
  if (FStarted) return FRunning;
  FStarted = true;
  FDispatcher = &MainThreadDispatcher();
  FCounts = TRunCounts{};
  FCounts.Total = FFiles.Count() * OutputsPerFile();

  for (; FSourcesKnown < FFiles.Count(); ++FSourcesKnown) FSources.Add(FFiles.FileName(FSourcesKnown));
  const std::vector<TImageOptions> outputs = FOptions.Outputs();
  const bool counted = std::any_of(outputs.begin(), outputs.end(), [this](const TImageOptions& output) {
    return CounterInvolved(output.TargetPattern, FFiles);
  });
  FWantedJobs = counted ? 1 : WantedJobCount(FOptions.Jobs, FOptions.Options.TargetPattern, FFiles);
  const int jobs = RunJobCount(FOptions.Jobs, outputs, FFiles);
  FMemory = std::make_unique<TMemoryBudget>(FOptions.MemoryBytes > 0 ? FOptions.MemoryBytes : DefaultMemoryBudget());
  for (int i = 0; i < jobs; ++i) {
    FWorkers.push_back(std::make_unique<TWorker>());
    FWorkers.back()->Thread = CreateWorker(*FWorkers.back());
  }
  ShareTheCores();

  // Every handler runs on this thread, which is busy here until the end of Start: the state
  // is settled before any of them can run.
  FRunning = true;
  std::string failure;
  size_t started = 0;
  for (; started < FWorkers.size(); ++started) {
    TWorker& slot = *FWorkers[started];
    FAlive.fetch_add(1);  // before Start: the worker may end before it returns
    try {
      slot.Thread->Start();
      slot.Started = true;
    } catch (const EThreadError& error) {
      FAlive.fetch_sub(1);
      failure = error.what();
      break;
    }
  }
  // The workers the system refused are released; the run goes on with the others, and asks
  // for no more.
  FWorkers.resize(started);
  if (started < static_cast<size_t>(jobs)) FWantedJobs = static_cast<int>(started);
  if (started == 0) {
    FRunning = false;
    TRunEnd end;
    end.Counts = FCounts;
    end.Counts.Skipped = FCounts.Total;
    end.FatalError = true;
    end.FatalErrorMessage = failure;
    end.Started = false;
    FFrontEnd.RunFinished(end);
    return false;
  }
  if (started < static_cast<size_t>(jobs))
    FFrontEnd.Note(Format("%s: running %d of %d jobs", failure.c_str(), static_cast<int>(started), jobs));
  return true;
}

void TProcessingRun::ShareTheCores() {
  // Several workers keep the cores busy already; each resample then gets its share of them.
  const int jobs = static_cast<int>(FWorkers.size());
  SetResampleThreadLimit(jobs > 1 ? std::max(1, Cores() / jobs) : 0);
}

void TProcessingRun::AddWorkerForWaitingFiles() {
  if (FStopping || FTerminated || static_cast<int>(FWorkers.size()) >= FWantedJobs ||
      FNextIndex >= FFiles.Count())
    return;
  // Workers begun that have yet to ask for a file take the waiting files first.
  const auto unasked = std::count_if(FWorkers.begin(), FWorkers.end(), [](const std::unique_ptr<TWorker>& worker) {
    return worker->Index < 0 && !worker->Ended;
  });
  if (FFiles.Count() - FNextIndex <= unasked) return;
  FWorkers.push_back(std::make_unique<TWorker>());
  TWorker& slot = *FWorkers.back();
  slot.Thread = CreateWorker(slot);
  FAlive.fetch_add(1);
  try {
    slot.Thread->Start();
    slot.Started = true;
  } catch (const EThreadError& error) {
    // The workers already there go on with the files; no more are tried in this run.
    FAlive.fetch_sub(1);
    FWorkers.pop_back();
    FWantedJobs = static_cast<int>(FWorkers.size());
    FFrontEnd.Note(error.what());
    return;
  }
  ShareTheCores();
}

void TProcessingRun::StopAll() {
  FStopping = true;
  for (auto& slot : FWorkers) slot->Thread->Stop();
}

void TProcessingRun::Stop() {
  if (FRunning) StopAll();
}

// The handlers may still be called while the workers wind down, but with FTerminated set they no
// longer report to the front end or ask it anything.
void TProcessingRun::Terminate() {
  FTerminated = true;
  FRunning = false;
  for (auto& slot : FWorkers) slot->Thread->Terminate();
}

bool TProcessingRun::StopRequested() {
  // Once the run is stopping the front end is not asked again, so a stop cannot be taken back.
  if (!FStopping && (FTerminated || FFrontEnd.StopRequested())) StopAll();
  return FStopping;
}

void TProcessingRun::JoinEnded() {
  for (auto& slot : FWorkers)
    if (slot->Ended.load() && !slot->Joined) {
      // Waits only for workers that have announced their end; Joined keeps a later call from
      // waiting for the same thread again.
      slot->Thread->WaitFor();
      slot->Joined = true;
    }
}

void TProcessingRun::WaitForWorkers() {
  // The handlers run on this thread, so it must go on serving them while it waits; joining at once
  // could leave a worker and this thread waiting for each other. Before Start there is no
  // dispatcher and nothing to wait for.
  if (FDispatcher) FDispatcher->RunUntil([this] { return FAlive.load() == 0; });
  JoinEnded();
}

TFileReport TProcessingRun::Report(const TWorker& slot) const {
  const TImageProcessorThread& worker = *slot.Thread;
  TFileReport report;
  report.Index = slot.Index;
  report.Output = worker.Output;
  report.Outputs = worker.OutputCount();
  report.SourceFailedBefore = worker.SourceFailedBefore;
  report.SourceFileName = worker.SourceFileName;
  report.TargetFileName = worker.TargetFileName;
  report.Result = worker.FileResult;
  report.ErrorMessage = worker.FileErrorMessage;
  report.SourceSize = worker.SourceSize;
  report.TargetSize = worker.TargetSize;
  report.SourceFrames = worker.SourceFrames;
  report.TargetFrames = worker.TargetFrames;
  report.SourceBytes = worker.SourceBytes;
  report.TargetBytes = worker.TargetBytes;
  report.MemoryEstimateBytes = worker.MemoryEstimateBytes;
  report.Milliseconds = worker.FileMilliseconds;
  report.Quality = worker.OutputQuality;
  report.EncodeTries = worker.EncodeTries;
  report.Notes = worker.OutputTool(worker.Output).MetadataNotes;
  return report;
}

void TProcessingRun::HandleImageProcessorStart(TWorker&) {
  // Every worker raises this event, but the front end hears of one start.
  if (FStartReported || FTerminated) return;
  FStartReported = true;
  FFrontEnd.RunStarted();
}

void TProcessingRun::HandleImageProcessorNextFile(TWorker& slot) {
  TImageProcessorThread& worker = *slot.Thread;
  // The source as it is now: files added during the run are reached too.
  if (StopRequested() || FNextIndex >= FFiles.Count()) {
    worker.Stop();
    return;
  }
  slot.Index = FNextIndex++;
  worker.SourceFileName = FFiles.FileName(slot.Index);
  if (slot.Index >= FSourcesKnown) {  // added during the run
    for (; FSourcesKnown < FFiles.Count(); ++FSourcesKnown) FSources.Add(FFiles.FileName(FSourcesKnown));
  }
  worker.SourceRoot = FFiles.ScanRoot(slot.Index);
  // Files added during the run (a drop on the window) get the workers the run began without.
  AddWorkerForWaitingFiles();
}

void TProcessingRun::HandleImageProcessorTargetFileExists(TWorker& slot) {
  TImageProcessorThread& worker = *slot.Thread;
  if (StopRequested()) {
    worker.Stop();  // the file is then reported as stopped, without a question
    return;
  }
  // An answer "to all" given for one worker's file holds for the files of all workers from then
  // on.
  if (FRunAnswer != oaNone) {
    worker.OverwriteAnswer = FRunAnswer;
    return;
  }
  switch (FFrontEnd.AskOverwrite(Report(slot))) {
    case TOverwriteReply::Yes:
      worker.OverwriteAnswer = oaOverwrite;
      break;
    case TOverwriteReply::No:
      worker.OverwriteAnswer = oaSkip;
      break;
    case TOverwriteReply::YesToAll:
      FRunAnswer = worker.OverwriteAnswer = oaOverwriteAll;
      break;
    case TOverwriteReply::NoToAll:
      FRunAnswer = worker.OverwriteAnswer = oaSkipAll;
      break;
    case TOverwriteReply::Abort:
      worker.OverwriteAnswer = oaNone;
      StopAll();
      break;
  }
}

void TProcessingRun::HandleImageProcessorFileProcessed(TWorker& slot) {
  TImageProcessorThread& worker = *slot.Thread;
  const TFileReport report = Report(slot);
  ++FReported;
  if (report.Result == iprProcessed) ++FCounts.Processed;
  if (report.Result == iprFailed) ++FCounts.Failed;
  if (report.Result == iprStopped) StopAll();
  if (!FTerminated) FFrontEnd.FileReported(report);
  if (report.Result == iprFailed && FOptions.StopOnError) StopAll();
  if (report.Result == iprFailed && !report.SourceFailedBefore && !FIgnoreErrors && !StopRequested()) {
    switch (FFrontEnd.AskContinueAfterError(report)) {
      case TErrorReply::Continue:
        break;
      case TErrorReply::ContinueAll:
        FIgnoreErrors = true;
        break;
      case TErrorReply::Abort:
        StopAll();
        break;
    }
  }
  if (StopRequested()) worker.Stop();
}

void TProcessingRun::HandleImageProcessorFinish(TWorker& slot) {
  TImageProcessorThread& worker = *slot.Thread;
  if (worker.FatalError) {
    if (!FFatalError) {
      FFatalError = true;
      FFatalErrorMessage = worker.FatalErrorMessage;
    }
    StopAll();  // the run cannot go on: the others end after their current file
  }
  if (++FFinishedWorkers < static_cast<int>(FWorkers.size()) || FTerminated) return;
  FRunning = false;
  // Files added during the run count too; every file not written and not failed is skipped.
  FCounts.Total = std::max({FCounts.Total, FFiles.Count() * OutputsPerFile(), FNextIndex * OutputsPerFile()});
  FCounts.Skipped = std::max(0, FCounts.Total - (FCounts.Processed + FCounts.Failed));
  TRunEnd end;
  end.Counts = FCounts;
  end.FatalError = FFatalError;
  end.FatalErrorMessage = FFatalErrorMessage;
  // Raised here, the error would end the last worker's thread quietly: it is told instead.
  try {
    FFrontEnd.RunFinished(end);
  } catch (const std::exception& error) {
    FFrontEnd.Note(Format(sRunEndFailed.c_str(), error.what()));
  }
}

}  // namespace vantrel
