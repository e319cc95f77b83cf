#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/FileSource.h"
#include "core/ImageOptions.h"
#include "core/ImageProcessorThread.h"
#include "core/MemoryBudget.h"
#include "core/RunFrontEnd.h"
#include "core/RunSummary.h"

namespace vantrel {

// How a run is set up by its front end.
struct TRunOptions {
  // Workers wanted; 0: one per core. The run takes fewer (see RunJobCount).
  int Jobs = 1;
  // The first failed file stops the run, without a question.
  bool StopOnError = false;
  // Load, resize and name each file, but write nothing (the worker's DryRun).
  bool DryRun = false;
  // What every worker's tool does with each file (a copy each).
  TImageOptions Options;
  // Further outputs of each file, each by options of its own (core/OutputRecipes.h): the file
  // is decoded once for all of them. Each output is a file of the counts and the reports.
  std::vector<TImageOptions> MoreOutputs;
  // Options, then MoreOutputs.
  std::vector<TImageOptions> Outputs() const;
  // The memory the workers may hold together for their files (TMemoryBudget); 0: the
  // default, DefaultMemoryBudget() when the run starts.
  int64_t MemoryBytes = 0;
};

// The output name numbers the files in the order one worker meets them: the counter tag in the
// pattern, or in a file's name as the tags before the counter expand it (a file name that
// %FILE% or %PARENT% brings in, or that completes a placeholder the pattern began).
bool CounterInvolved(const std::string& pattern, const TFileSource& files);
// The workers of a run: jobs (0: the cores), one when the counter is involved, never more than
// the files, at least one.
int RunJobCount(int jobs, const std::string& pattern, const TFileSource& files);
// The same for a run of several outputs: one job when the counter is involved in any of them.
int RunJobCount(int jobs, const std::vector<TImageOptions>& outputs, const TFileSource& files);

// One run over a file source: it creates, configures, starts, stops and joins its workers (each
// a TImageProcessorThread with a tool of its own), hands out the files one at a time, keeps the
// "all" answers, the run's error handling and its counts, and tells the front end what to ask
// and what to show. Every handler of the workers' events runs on the main thread (through the
// installed dispatcher), one at a time, so the run's state needs no lock.
class TProcessingRun {
 public:
  // Main thread. The front end and the source must outlive the run.
  TProcessingRun(TRunFrontEnd& frontEnd, TFileSource& files, TRunOptions options);
  // Terminates a run still going and waits for its workers, running the main thread's queued
  // calls meanwhile (a terminated worker's calls run no handler).
  ~TProcessingRun();
  TProcessingRun(const TProcessingRun&) = delete;
  TProcessingRun& operator=(const TProcessingRun&) = delete;

  // Main thread, once: counts the files, creates the workers and starts them. When the system
  // refuses a thread, the run goes on with those already started (a Note says so); when it
  // refuses the first, the run has ended before this returns (RunFinished, not Started) and
  // the result is false.
  bool Start();
  // Main thread: cancels. Every worker finishes the file it is on; files not handed out stay
  // as they are; the run then finishes as usual.
  void Stop();
  // Main thread: the front end goes away. From now on no call reaches it (RunFinished
  // included); each worker ends after its current file without asking anything.
  void Terminate();
  // Main thread: started, and neither finished nor terminated.
  bool Running() const { return FRunning; }
  // Any thread: a worker has not ended its body yet.
  bool WorkersAlive() const { return FAlive.load() > 0; }
  // Main thread: joins the workers that have ended; does not wait for any other.
  void JoinEnded();
  // Main thread: runs the main thread's queued calls until every worker has ended, then joins
  // them. For a main thread without an event loop (the console); a window waits for
  // OnWorkerEnded instead.
  void WaitForWorkers();

  // Worker thread, at the end of each worker's body, after its last call into the main thread.
  // Set before Start.
  std::function<void()> OnWorkerEnded;

  int Jobs() const { return static_cast<int>(FWorkers.size()); }
  // The outputs each file gets (1 + MoreOutputs); the counts are of outputs.
  int OutputsPerFile() const { return 1 + static_cast<int>(FOptions.MoreOutputs.size()); }
  // The counts so far (Skipped is settled when the run finishes).
  const TRunCounts& Counts() const { return FCounts; }
  // Files reported so far, of every kind.
  int Reported() const { return FReported; }

 private:
  struct TWorker;
  std::unique_ptr<TImageProcessorThread> CreateWorker(TWorker& slot);
  bool StopRequested();
  void StopAll();
  void ShareTheCores();
  void AddWorkerForWaitingFiles();
  TFileReport Report(const TWorker& slot) const;

  void HandleImageProcessorStart(TWorker& slot);
  void HandleImageProcessorNextFile(TWorker& slot);
  void HandleImageProcessorTargetFileExists(TWorker& slot);
  void HandleImageProcessorFileProcessed(TWorker& slot);
  void HandleImageProcessorFinish(TWorker& slot);

  TRunFrontEnd& FFrontEnd;
  TFileSource& FFiles;
  const TRunOptions FOptions;
  std::unique_ptr<TMemoryBudget> FMemory;        // shared by the workers, which it outlives
  TRunSources FSources;                          // the files of the run, for the workers' link check
  int FSourcesKnown = 0;                         // main thread: files of the source in FSources
  TMainThreadDispatcher* FDispatcher = nullptr;  // where the workers' calls run; set by Start
  std::vector<std::unique_ptr<TWorker>> FWorkers;
  std::mutex FQuestionTurn;  // the workers' turn to ask (TImageProcessorThread::QuestionTurn)
  std::atomic<int> FAlive{0};

  // Main thread only.
  int FWantedJobs = 1;  // the workers the run may grow to while files wait
  int FNextIndex = 0;
  TRunCounts FCounts;
  int FReported = 0;
  TOverwriteAnswer FRunAnswer = oaNone;  // an "all" answer, for every worker
  bool FIgnoreErrors = false;            // "go on without asking", for every worker
  bool FStopping = false;
  bool FStarted = false;
  bool FStartReported = false;
  bool FRunning = false;
  bool FTerminated = false;
  bool FFatalError = false;
  std::string FFatalErrorMessage;
  int FFinishedWorkers = 0;
};

}  // namespace vantrel
