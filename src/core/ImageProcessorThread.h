#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/ImageFileHeader.h"
#include "core/ImageTool.h"
#include "core/MemoryBudget.h"
#include "core/RunSources.h"
#include "platform/ResourceString.h"
#include "platform/Thread.h"

namespace vantrel {

// The front end's answer about an existing output file; kept from file to file.
enum TOverwriteAnswer : int32_t {
  oaNone = 0,      // no answer given
  oaOverwrite,     // overwrite this file
  oaSkip,          // skip this file
  oaOverwriteAll,  // overwrite this and every later one
  oaSkipAll,       // skip this and every later one
};

enum TImageProcessResult : int32_t {
  iprNone = 0,   // not processed
  iprProcessed,  // written
  iprSkipped,    // the target existed and was not overwritten
  iprStopped,    // the run was stopped while the existing-target question was open
  iprFailed,     // an error occurred; the message is in FileErrorMessage
};

extern const TResourceString sFailedToCreateDirectories;  // "Failed to create directories: %s"

// Runs one batch on its own thread: drives one image tool, by the tool's options (the
// dates to keep included), through the files that the
// front end hands out one at a time, and talks to the front end only through five
// events raised on the main thread (Synchronize) while the worker waits. Created
// suspended and self-freeing: after Start, the front end must not touch the object
// once OnFinish has run or once it has asked the thread to terminate.
class TImageProcessorThread : public TThread {
 public:
  using TProcessorEvent = std::function<void(TImageProcessorThread& sender)>;

  // Main thread. Takes the tool of the run; with ownsImageTool the destructor releases it.
  TImageProcessorThread(TImageTool* imageTool, bool ownsImageTool);
  // The worker's own thread, when its body has ended (or the creator, if never started).
  ~TImageProcessorThread() override;

  // Main thread (the cancel command or any event handler): ends the run at the next check.
  void Stop() { Stopped.store(true); }

  std::atomic<bool> Stopped{false};
  TImageTool* ImageTool;
  bool OwnsImageTool;
  // The tools of further outputs of each file, owned; set before Start. With any, a file is
  // decoded once and every output is made from that decode, the first by ImageTool: where each
  // of them shrinks the streamed rows (TImageTool::StreamsFrom), the rows go into all their
  // resamples as they are decoded (ResizeRowsFrom), else the picture is decoded whole and each
  // output made from it in turn (ResizeFrom); an output whose decode options differ
  // (SameDecode) loads the file itself. Each output is reported (OnFileProcessed) and asked about (OnTargetFileExists)
  // by itself; OnNextFile follows the last one.
  std::vector<std::unique_ptr<TImageTool>> MoreTools;
  int OutputCount() const { return 1 + static_cast<int>(MoreTools.size()); }
  // The tool of output 0 <= output < OutputCount().
  TImageTool& OutputTool(int output) const {
    return output == 0 ? *ImageTool : *MoreTools[static_cast<size_t>(output - 1)];
  }
  TProcessorEvent OnStart;
  TProcessorEvent OnFinish;
  TProcessorEvent OnNextFile;          // must set SourceFileName or call Stop
  TProcessorEvent OnTargetFileExists;  // may set OverwriteAnswer and call Stop
  TProcessorEvent OnFileProcessed;     // may call Stop and set IgnoreErrors
  std::string SourceFileName;
  std::string SourceRoot;  // set with SourceFileName: the folder it was found in by a scan, or ""
  // The output that the events about the current file are about (0 <= Output < OutputCount()).
  int Output = 0;
  // The file did not load for an earlier output, whose failure was reported (and asked about)
  // already: this output failed with the same error.
  bool SourceFailedBefore = false;
  std::string TargetFileName;
  bool IgnoreErrors = false;  // the front end's own flag; the worker never reads it
  TOverwriteAnswer OverwriteAnswer = oaNone;
  TImageProcessResult FileResult = iprNone;
  std::string FileErrorMessage;
  std::string FatalErrorMessage;
  bool FatalError = false;
  // Plan each file from its header (LoadHeaderFromFile, PlanResize) and name it, but decode
  // and write nothing (no folders, no output, no dates); the result is iprNone, and the
  // output size is the tool's ImageSize for OnFileProcessed.
  bool DryRun = false;
  // The run's memory budget, shared by its workers and not owned: before loading a file
  // the worker waits until the budget holds the file's estimated cost. None: no waiting.
  TMemoryBudget* MemoryBudget = nullptr;
  // The images of the run (not owned): an output that a link would write onto one of them
  // fails instead. None: not checked.
  const TRunSources* RunSources = nullptr;

  // What the current file came to, for OnFileProcessed: pixels (0 x 0 where that step was not
  // reached), bytes (-1 where not known; the target's only once written) and the time it took.
  TPoint SourceSize{0, 0};
  TPoint TargetSize{0, 0};
  // The pictures of the source and of its output (an animation's frames, 1 for a still);
  // 0 where the step was not reached.
  int32_t SourceFrames = 0;
  int32_t TargetFrames = 0;
  int64_t SourceBytes = -1;
  int64_t TargetBytes = -1;
  double FileMilliseconds = 0;
  // The file's estimated cost from its decode plan (TImageTool::EstimateMemory), what it took
  // of the budget; -1 where its header could not be read.
  int64_t MemoryEstimateBytes = -1;
  // The written output's quality (1..100, 0 when lossless or written back unchanged) and
  // the encodes it took; see TImageTool::LastSave.
  int OutputQuality = 0;
  int EncodeTries = 0;

  // Shared by the workers of one run (or none): held around the events that may ask the user,
  // an existing target and a failed file, so that only one question is open at a time; the
  // others go on with their files, or wait here for their turn.
  std::mutex* QuestionTurn = nullptr;

 protected:
  // The worker's own thread: the run, from OnStart to OnFinish.
  void Execute() override;
  // The worker's own thread: one file, from loading to the output's dates, by tool.
  TImageProcessResult ProcessFile();
  // With loadFailed, it tells whether a failure was the file's load (its open or the decode of
  // its pixels) rather than a step of the output's own.
  TImageProcessResult ProcessFile(TImageTool& tool, bool* loadFailed = nullptr);
  // The worker's own thread: output of the current file, one of several, made from the
  // file's picture decoded for the first output that needs it.
  TImageProcessResult ProcessOutput(int output);
  // The worker's own thread: the named output of tool, its existing target asked about,
  // written with its dates.
  TImageProcessResult WriteOutput(TImageTool& tool);
  // Fails the output (sOutputNamedTwice) when an earlier output of the file has its TargetFileName.
  void TakeOutputName();

 private:
  // Runs the handler on the main thread unless it is unassigned or a terminate was
  // requested; a terminated worker makes no call into the main thread at all. Gives
  // whether the handler ran.
  bool RaiseEvent(const TProcessorEvent& event);
  // The file's cost from the budget, with the block kept from the last file (FKeptLease).
  TMemoryLease AcquireForFile(int64_t cost);
  // What the worker holds of the budget for the pixel block it keeps between files; set
  // while Execute runs.
  TMemoryLease* FKeptLease = nullptr;
  // RaiseEvent for an event whose handler may ask the user: in QuestionTurn, when there is one.
  bool RaiseQuestion(const TProcessorEvent& event);
  // Forgets the last file and raises OnNextFile. Gives whether it ran.
  bool RaiseNextFile();
  // OnFileProcessed, then (unless it stopped the worker) OnNextFile, in one call into the main
  // thread. Gives whether OnNextFile ran.
  bool RaiseFileProcessedAndNextFile();
  // Forgets the last file before the next one is asked for.
  void ClearFile();
  // Forgets the last output's results before the next output of the same file.
  void ClearOutput();
  // Ends the picture shared by the current file's outputs and its memory.
  void ReleaseSharedSource();
  // Gives the shared decode's memory back, but for the block kept for the next file.
  void ReleaseSharedLease();
  // The shared decode failed with message: the later outputs fail with it, asked about once.
  void FailSharedLoad(const std::string& message);
  // A load of the current file failed with message: SourceFailedBefore when one did so before.
  void TakeLoadFailure(const std::string& message);
  // Drops the resampled parts the shared decode left in the output tools (ResizeRowsFrom).
  void DropStreamedParts();

  // The current file's picture, decoded once for its outputs, with the memory it holds; a
  // failed load keeps its message for the later outputs.
  std::unique_ptr<TImageTool> FSharedSource;
  TPoint FSharedSize{0, 0};  // the picture's, which a streamed decode does not keep
  TMemoryLease FSharedLease;
  bool FSharedFailed = false;
  std::string FSharedError;
  int64_t FSharedEstimate = -1;
  std::optional<TImageFileHeader> FSharedHeader;  // read once for the file's outputs
  bool FSharedHeaderRead = false;
  // The errors the current file's loads failed with so far, shared or an output's own: an output
  // whose load fails with one of them again was asked about already (SourceFailedBefore).
  std::vector<std::string> FLoadErrors;
  std::vector<std::string> FFileTargets;  // the names the current file's outputs have taken
  void CopyFileDates(const TImageTool& tool, const std::string& temporaryFileName) const;
  // The worker's own thread, before a file is read: fails it when the folder its output goes
  // to can be known from the pattern and cannot be written (or created).
  void CheckTargetFolder(TImageTool& tool);
  // The last output folder found writable, so that each folder is looked at once.
  std::string FWritableFolder;
  // The worker's own thread: raises OnTargetFileExists; iprNone when the target is to be
  // replaced, else the file's result (skipped or stopped).
  TImageProcessResult AskAboutExistingTarget();
};

}  // namespace vantrel
