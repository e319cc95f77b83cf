#include "core/ImageProcessorThread.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>

#include "core/FilePaths.h"
#include "core/ImageError.h"
#include "core/ImageFileHeader.h"
#include "core/OutputRecipes.h"
#include "core/ImageNameTags.h"
#include "platform/Directories.h"
#include "platform/Exception.h"
#include "platform/FileTimes.h"
#include "platform/Format.h"
#include "resampling/RasterImage.h"

namespace vantrel {

const TResourceString sTargetLeadsToSource{
    "uimagetools.stargetleadstosource",
    "The output \"%s\" is a link to \"%s\", an image of this run, which it would replace: nothing was written"};
const TResourceString sFailedToCreateDirectories{"uimagetools.sfailedtocreatedirectories",
                                                 "Failed to create directories: %s"};
const TResourceString sOutOfMemory{
    "uimagetools.soutofmemory",
    "Not enough memory for this file: its pixels, or the decoder's or encoder's buffers for them, could not be "
    "allocated"};

TImageProcessorThread::TImageProcessorThread(TImageTool* imageTool, bool ownsImageTool)
    : ImageTool(imageTool), OwnsImageTool(ownsImageTool) {
  FreeOnTerminate = true;
}

TImageProcessorThread::~TImageProcessorThread() {
  if (OwnsImageTool) delete ImageTool;
}

bool TImageProcessorThread::RaiseEvent(const TProcessorEvent& event) {
  // Checked here, so that a terminated worker does not even wait for the main thread
  // (whose event loop may have ended), and again there, so that a terminate request
  // made on the main thread meanwhile keeps the handler from running. A call the main
  // thread refuses (its queue is closed) terminates the worker: Synchronize sees to that.
  if (Terminated() || !event) return false;
  bool ran = false;
  Synchronize([this, &event, &ran] {
    if (Terminated() || !event) return;
    ran = true;
    event(*this);
  });
  return ran;
}

bool TImageProcessorThread::RaiseQuestion(const TProcessorEvent& event) {
  std::unique_lock<std::mutex> turn;
  if (QuestionTurn && !Terminated()) turn = std::unique_lock<std::mutex>(*QuestionTurn);
  return RaiseEvent(event);
}

namespace {

int64_t FileBytes(const std::string& fileName) {
  struct stat status {};
  return ::stat(fileName.c_str(), &status) == 0 && S_ISREG(status.st_mode) ? static_cast<int64_t>(status.st_size) : -1;
}

}  // namespace

void TImageProcessorThread::ClearFile() {
  SourceFileName.clear();
  SourceRoot.clear();
  ReleaseSharedSource();
  FFileTargets.clear();
  ClearOutput();
  Output = 0;
}

void TImageProcessorThread::DropStreamedParts() {
  if (OutputCount() == 1) return;  // a single output never streams for others
  for (int output = 0; output < OutputCount(); ++output) OutputTool(output).DropStreamedPart();
}

void TImageProcessorThread::ReleaseSharedSource() {
  FSharedSource.reset();
  DropStreamedParts();
  FSharedFailed = false;
  FSharedError.clear();
  FLoadErrors.clear();
  FSharedHeader.reset();
  FSharedHeaderRead = false;
  ReleaseSharedLease();
}

void TImageProcessorThread::ReleaseSharedLease() {
  if (FSharedLease.Bytes() == 0) return;
  // As a single output's hold ends: what stays of the lease is the block kept for the next file.
  const int64_t keptBytes = static_cast<int64_t>(KeptPixelBlockBytes());
  if (FKeptLease && keptBytes > 0) {
    FSharedLease.ShrinkTo(keptBytes);
    *FKeptLease = std::move(FSharedLease);
  }
  FSharedLease.Release();
}

void TImageProcessorThread::ClearOutput() {
  SourceFailedBefore = false;
  TargetFileName.clear();
  FileErrorMessage.clear();
  FileResult = iprNone;
  SourceSize = TargetSize = TPoint{0, 0};
  SourceFrames = TargetFrames = 0;
  SourceBytes = TargetBytes = -1;
  FileMilliseconds = 0;
  MemoryEstimateBytes = -1;
  OutputQuality = EncodeTries = 0;
}

bool TImageProcessorThread::RaiseNextFile() {
  ClearFile();
  return RaiseEvent(OnNextFile);
}

bool TImageProcessorThread::RaiseFileProcessedAndNextFile() {
  // One call into the main thread instead of two: the handlers still run in their order, and
  // OnNextFile still reads the list as it stands then, but the worker waits for the main
  // thread once per file.
  if (Terminated()) return false;
  bool asked = false;
  Synchronize([this, &asked] {
    if (Terminated()) return;
    if (OnFileProcessed) OnFileProcessed(*this);
    // The main thread stopped answering in between: it would have refused the next call.
    if (SynchronizeClosed()) Terminate();
    if (Terminated() || Stopped) return;
    ClearFile();
    if (!OnNextFile) return;
    asked = true;
    OnNextFile(*this);
  });
  return asked;
}

void TImageProcessorThread::Execute() {
  const TPixelBlockReuse reuse;  // each file decodes into the block of the one before
  // The kept block stays mapped between files: it is held of the budget as long as it is kept.
  struct TKeptHold {
    TMemoryLease Lease;
    ~TKeptHold() {
      ReleaseKeptPixelBlock();
      Lease.Release();
    }
  } kept;
  FKeptLease = &kept.Lease;
  try {
    RaiseEvent(OnStart);
    bool asked = RaiseNextFile();
    for (;;) {
      // Terminated before the handler ran (the window closed, or its queue refused the call):
      // nobody handed out a file.
      if (Stopped || (!asked && Terminated())) break;
      const int outputs = OutputCount();
      bool ended = false;
      for (int output = 0; output < outputs && !ended; ++output) {
        const bool last = output + 1 == outputs;
        if (output > 0) ClearOutput();
        Output = output;
        const auto began = std::chrono::steady_clock::now();
        try {
          FileResult = outputs == 1 ? ProcessFile() : ProcessOutput(output);
        } catch (const std::bad_alloc&) {
          // Its own text says only "std::bad_alloc".
          FileResult = iprFailed;
          FileErrorMessage = sOutOfMemory.c_str();
        } catch (const std::exception& error) {
          FileResult = iprFailed;
          FileErrorMessage = error.what();
        }
        FileMilliseconds =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
        if (last) ReleaseSharedSource();  // before the next file is asked for
        if (FileResult == iprFailed) {
          // A failed file may ask the user: its report is a question of its own.
          RaiseQuestion(OnFileProcessed);
          if (Terminated() || Stopped)
            ended = true;
          else if (last)
            asked = RaiseNextFile();
        } else if (last) {
          asked = RaiseFileProcessedAndNextFile();
          if (Terminated() || Stopped) ended = true;
        } else {
          RaiseEvent(OnFileProcessed);
          if (Terminated() || Stopped) ended = true;
        }
      }
      if (ended) break;
    }
  } catch (const std::exception& error) {
    // Only the handlers outside a file get here: the run cannot go on.
    FatalError = true;
    FatalErrorMessage = error.what();
  }
  ReleaseSharedSource();
  FKeptLease = nullptr;
  RaiseEvent(OnFinish);
}

TImageProcessResult TImageProcessorThread::ProcessOutput(int output) {
  TImageTool& tool = OutputTool(output);
  tool.SourceRoot = SourceRoot;
  const TImageOptions& first = ImageTool->Options;
  if (!DryRun && !FSharedHeaderRead) {
    FSharedHeaderRead = true;
    try {
      FSharedHeader = ReadImageFileHeader(SourceFileName);
    } catch (const std::exception&) {
      // The load fails the file with the same error, before decoding.
    }
  }
  // Each output keeps an animation's frames (or not) by its own options, as a run of its own.
  const bool animated = FSharedHeader && FSharedHeader->Plan.Frames > 1;
  if (DryRun || animated || !SameDecode(tool.Options, first)) {
    // Planned from the header, or decoded otherwise (the orientation, a draft, the frames):
    // as by a run of its own. The shared picture goes first: a worker never asks the budget
    // for more while it holds some.
    if (!DryRun) {
      FSharedSource.reset();
      DropStreamedParts();
      FSharedLease.Release();
    }
    if (DryRun) {
      const TImageProcessResult result = ProcessFile(tool);
      TakeOutputName();
      return result;
    }
    bool loadFailed = false;
    try {
      return ProcessFile(tool, &loadFailed);
    } catch (const std::bad_alloc&) {
      if (loadFailed) TakeLoadFailure(sOutOfMemory.c_str());
      throw;
    } catch (const std::exception& error) {
      if (loadFailed) TakeLoadFailure(error.what());
      throw;
    }
  }
  if (FSharedFailed) {
    // The file failed to load for an earlier output, which asked about it.
    SourceFailedBefore = true;
    throw EImageError(FSharedError);
  }
  CheckTargetFolder(tool);
  SourceBytes = FileBytes(SourceFileName);
  if (!FSharedSource) {
    const int64_t fileBytes = std::max<int64_t>(SourceBytes, 0);
    // This output and those right after it that share its decode: an output that decodes by
    // itself ends the shared picture (and the parts made for the outputs after it), so those
    // after it are made from a decode of their own again.
    std::vector<TImageTool*> tools;
    for (int i = output; i < OutputCount() && SameDecode(OutputTool(i).Options, first); ++i)
      tools.push_back(&OutputTool(i));
    FSharedEstimate =
        FSharedHeader ? TImageTool::EstimateSharedMemory(FSharedHeader->Plan, fileBytes,
                                                         std::vector<const TImageTool*>(tools.begin(), tools.end()))
                      : fileBytes;
    auto shared = std::make_unique<TImageTool>(first);
    try {
      if (MemoryBudget) FSharedLease = AcquireForFile(FSharedEstimate);
      shared->OpenFromFile(SourceFileName);
      if (FSharedHeader) shared->CheckPlannedSize(FSharedHeader->Plan);
      FSharedSize = shared->ImageSize();
      // Where every output shrinks the rows as they come, they are decoded once into all the
      // resamples and the picture is never held whole; else it is decoded whole for them.
      if (std::all_of(tools.begin(), tools.end(), [&](const TImageTool* tool) { return tool->StreamsFrom(*shared); }))
        TImageTool::ResizeRowsFrom(*shared, tools);
      else if (shared->Image->HasPendingRows())
        shared->Image->DecodePending();
    } catch (const std::bad_alloc&) {
      shared.reset();  // before its memory goes: a pixel block it frees may be kept
      FailSharedLoad(sOutOfMemory.c_str());
      throw;
    } catch (const std::exception& error) {
      shared.reset();
      FailSharedLoad(error.what());
      throw;
    }
    FSharedSource = std::move(shared);
  }
  MemoryEstimateBytes = FSharedEstimate;
  SourceSize = FSharedSize;
  SourceFrames = TargetFrames = 1;
  struct TRelease {
    TImageTool& Tool;
    ~TRelease() { Tool.FreeImage(); }
  } release{tool};
  tool.ResizeFrom(*FSharedSource);
  TargetSize = tool.ImageSize();
  TargetFileName = tool.GetTargetFileName();
  return WriteOutput(tool);
}

void TImageProcessorThread::TakeOutputName() {
  // Outputs that meet on this file's name (equal sizes after --no-upscale, say) would replace
  // each other: the later one fails instead.
  if (std::find(FFileTargets.begin(), FFileTargets.end(), TargetFileName) != FFileTargets.end())
    throw EImageError(Format(sOutputNamedTwice.c_str(), TargetFileName.c_str()));
  FFileTargets.push_back(TargetFileName);
}

TImageProcessResult TImageProcessorThread::ProcessFile() {
  return ProcessFile(*ImageTool);
}

void TImageProcessorThread::FailSharedLoad(const std::string& message) {
  FSharedFailed = true;
  FSharedError = message;
  TakeLoadFailure(message);
  // Nothing of the file stays to be made: its memory goes before its outputs are asked about.
  ReleaseSharedLease();
}

void TImageProcessorThread::TakeLoadFailure(const std::string& message) {
  if (std::find(FLoadErrors.begin(), FLoadErrors.end(), message) != FLoadErrors.end())
    SourceFailedBefore = true;
  else
    FLoadErrors.push_back(message);
}

TImageProcessResult TImageProcessorThread::ProcessFile(TImageTool& tool, bool* loadFailed) {
  tool.SourceRoot = SourceRoot;
  // One plan of the file for everything before its pixels: the dry run's sizes and names, the
  // memory taken from the budget, and the check of what the decoder opens.
  std::optional<TImageFileHeader> file;
  try {
    file = ReadImageFileHeader(SourceFileName);
  } catch (const std::exception&) {
    if (DryRun) throw;
    // The load fails the file with the same error, before decoding.
  }
  SourceBytes = FileBytes(SourceFileName);
  MemoryEstimateBytes = file ? tool.EstimateMemory(file->Plan, std::max<int64_t>(SourceBytes, 0), file->FormatTag)
                             : std::max<int64_t>(SourceBytes, 0);
  if (DryRun) {
    // The plan gives all a dry run needs; pixels that do not decode show in the real run.
    tool.LoadHeaderFromFile(SourceFileName, *file);
    SourceSize = tool.ImageSize();
    SourceFrames = tool.SourceFrames;
    TargetSize = tool.PlanResize();
    TargetFrames = tool.OutputFrames();
    TargetFileName = tool.GetTargetFileName();
    return iprNone;
  }
  CheckTargetFolder(tool);
  // The file's estimated cost is taken from the run's budget before it is loaded, and
  // given back once its image is released, on every path out of here; what stays of it is
  // the block kept for the next file, if any.
  struct TMemoryHold {
    TImageTool& Tool;
    TMemoryLease* Kept;
    TMemoryLease Lease;
    ~TMemoryHold() {
      if (Lease.Bytes() == 0) return;
      Tool.FreeImage();
      const int64_t keptBytes = KeptPixelBlockBytes();
      if (Kept && keptBytes > 0) {
        Lease.ShrinkTo(keptBytes);
        *Kept = std::move(Lease);
      }
      Lease.Release();
    }
  } hold{tool, FKeptLease, TMemoryLease()};
  if (MemoryBudget) hold.Lease = AcquireForFile(MemoryEstimateBytes);
  if (loadFailed) *loadFailed = true;
  tool.OpenFromFile(SourceFileName);
  if (file) {
    tool.CheckPlannedSize(file->Plan);
    tool.TakePlannedFrames(file->Plan);
  }
  if (loadFailed) *loadFailed = false;
  SourceSize = tool.ImageSize();
  SourceFrames = tool.SourceFrames;
  // A resize that fails decoding the pending rows leaves the counter as a failed load does.
  const int32_t counted = tool.Counter;
  try {
    tool.ResizeImage();
  } catch (...) {
    if (loadFailed && tool.Counter == counted) *loadFailed = true;
    throw;
  }
  TargetSize = tool.ImageSize();
  TargetFrames = tool.OutputFrames();
  TargetFileName = tool.GetTargetFileName();
  return WriteOutput(tool);
}

TImageProcessResult TImageProcessorThread::WriteOutput(TImageTool& tool) {
  if (OutputCount() > 1) TakeOutputName();
  // A link in the output folder is written through to what it points to, but never onto an
  // image of the run.
  if (RunSources)
    if (const std::string source = RunSources->SourceBehindLink(TargetFileName); !source.empty())
      throw EImageError(Format(sTargetLeadsToSource.c_str(), TargetFileName.c_str(), source.c_str()));
  const bool existed = FileExists(TargetFileName);
  if (existed) {
    if (const TImageProcessResult answer = AskAboutExistingTarget(); answer != iprNone) return answer;
  }

  const std::string folder = ExtractFileDir(TargetFileName);
  if (!DirectoryExists(folder)) {
    if (folder.empty()) throw Exception("Cannot create empty directory");
    if (!ForceDirectories(folder))
      throw Exception(Format(sFailedToCreateDirectories.c_str(), folder.c_str()) + SystemReason(errno));
  }

  // The dates go on the temporary file, so the output appears complete and dated at once.
  // Only a file the front end chose to replace is replaced: one that appeared since the
  // check (another job's output) is asked about as existing, so "skip" and "no" hold.
  TImageProcessResult declined = iprNone;
  const std::function<bool()> askAgain = [this, &declined] {
    declined = AskAboutExistingTarget();
    return declined == iprNone;
  };
  const bool written = tool.SaveToFile(
      TargetFileName, [this, &tool](const std::string& temporaryFileName) { CopyFileDates(tool, temporaryFileName); },
      existed ? std::function<bool()>() : askAgain);
  tool.FreeImage();
  if (!written) return declined;
  TargetBytes = FileBytes(TargetFileName);
  // A maximum file size may have made the output smaller than the fit.
  if (tool.LastSave.Size.X > 0) TargetSize = tool.LastSave.Size;
  OutputQuality = tool.LastSave.Quality;
  EncodeTries = tool.LastSave.Tries;
  return iprProcessed;
}

TMemoryLease TImageProcessorThread::AcquireForFile(int64_t cost) {
  // A block kept from the last file is still held: the file's cost comes on top of it (it
  // may serve the file, or not). Where that does not fit at once the block goes, and the
  // file waits in line with nothing held, so that no worker waits while holding memory.
  if (FKeptLease && FKeptLease->Bytes() > 0) {
    TMemoryLease kept = std::move(*FKeptLease);
    if (KeptPixelBlockBytes() > 0 && MemoryBudget->TryGrow(kept, std::max<int64_t>(cost, 1))) return kept;
    ReleaseKeptPixelBlock();
    kept.Release();
  }
  return MemoryBudget->Acquire(cost);
}

void TImageProcessorThread::CheckTargetFolder(TImageTool& tool) {
  // The folders of the pattern name the output's folder before the file is read, unless they
  // hold a value only the resize gives (or a name value that may hold such a tag itself).
  const std::string& pattern = tool.Options.TargetPattern;
  const size_t lastDelimiter = pattern.find_last_of("/\\");
  if (pattern.empty() || lastDelimiter == std::string::npos) return;
  const std::string folders = pattern.substr(0, lastDelimiter);
  for (const int tag : {ntWidth, ntHeight, ntCounter})
    if (folders.find(ImageNameTagPlaceholders[tag]) != std::string::npos) return;
  if (SourceFileName.find('%') != std::string::npos) return;
  tool.SourceFileName = SourceFileName;
  std::string folder;
  try {
    folder = ExtractFileDir(tool.GetTargetFileName());
  } catch (const std::exception&) {
    return;  // a name that cannot be made fails after the load, with this same message
  }
  if (folder.empty() || folder == FWritableFolder) return;
  std::string existing = folder;
  while (!existing.empty() && !DirectoryExists(existing)) {
    const std::string parent = ExtractFileDir(existing);
    if (parent == existing) break;
    existing = parent;
  }
  if (existing.empty() || ::access(existing.c_str(), W_OK | X_OK) == 0) {
    FWritableFolder = folder;
    return;
  }
  const int error = errno;
  if (existing == folder)
    throw EStreamError(Format("Unable to create file \"%s\"", tool.GetTargetFileName().c_str()) +
                       SystemReason(error));
  throw Exception(Format(sFailedToCreateDirectories.c_str(), folder.c_str()) + SystemReason(error));
}

TImageProcessResult TImageProcessorThread::AskAboutExistingTarget() {
  RaiseQuestion(OnTargetFileExists);
  if (Stopped) return iprStopped;
  if (OverwriteAnswer == oaSkip || OverwriteAnswer == oaSkipAll) return iprSkipped;
  // After a terminate request no handler could ask (the window is closing): an existing
  // file, perhaps the source itself, is then replaced only on a standing "overwrite all".
  if (Terminated() && OverwriteAnswer != oaOverwriteAll) return iprStopped;
  return iprNone;
}

void TImageProcessorThread::CopyFileDates(const TImageTool& tool, const std::string& temporaryFileName) const {
  // KeepCreatedDate: Linux has no call that sets a birth time, so the output keeps the one
  // the system gave it.
  if (!tool.Options.KeepModifiedDate) return;
  const std::optional<TFileTimes> source = GetFileTimes(SourceFileName);
  if (!source) return;
  std::optional<TFileTimes> target = GetFileTimes(temporaryFileName);
  if (!target) return;
  target->LastWrite = source->LastWrite;
  SetFileTimes(temporaryFileName, *target);  // times that cannot be set are left as they are
}

}  // namespace vantrel
