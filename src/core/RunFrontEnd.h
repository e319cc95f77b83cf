#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/ImageProcessorThread.h"
#include "core/RunSummary.h"
#include "platform/Geometry.h"

namespace vantrel {

// The user's answer about an existing output file.
enum class TOverwriteReply { Yes, No, YesToAll, NoToAll, Abort };
// The user's answer after a failed file: go on, go on without asking again, stop.
enum class TErrorReply { Continue, ContinueAll, Abort };

// One output of one file of a run (a run writes one or more of each), as its worker left it.
struct TFileReport {
  int Index = -1;  // position in the file source
  // Which of the run's outputs of the file this is: 0 for TRunOptions::Options, 1.. for the
  // MoreOutputs; Outputs is how many each file has.
  int Output = 0;
  int Outputs = 1;
  // Failed as the file did not load for an earlier output, which was asked about already.
  bool SourceFailedBefore = false;
  std::string SourceFileName;
  std::string TargetFileName;  // empty when the file failed before it was named
  TImageProcessResult Result = iprNone;
  std::string ErrorMessage;  // iprFailed: why
  TPoint SourceSize{0, 0};   // pixels; 0 x 0 where the step was not reached
  TPoint TargetSize{0, 0};
  int32_t SourceFrames = 0;  // an animation's frames, 1 for a still; 0 where not read
  int32_t TargetFrames = 0;  // those of the output (planned, in a dry run)
  int64_t SourceBytes = -1;  // -1 where not known
  int64_t TargetBytes = -1;  // the output written; -1 when none was
  int64_t MemoryEstimateBytes = -1;  // what the file was planned to hold at most; -1 when not planned
  double Milliseconds = 0;   // from loading to the output's dates
  int Quality = 0;           // the level a lossy encoder wrote (1..100); 0 for none
  int EncodeTries = 0;       // encodes made for the output (a maximum file size makes several)
  std::vector<std::string> Notes;  // what the output left out of the source's metadata, and why
};

// How a run ended.
struct TRunEnd {
  TRunCounts Counts;
  bool FatalError = false;  // ended by an error outside any file
  std::string FatalErrorMessage;
  bool Started = true;  // false: not one worker could start (FatalError tells why)
};

// What a front end does for a run: answers its questions and shows what it reports. Every call
// comes on the main thread, one at a time; a question's answer may take as long as the user
// does, while the other workers go on (and wait there when they have a question of their own).
class TRunFrontEnd {
 public:
  virtual ~TRunFrontEnd() = default;

  // The first worker has started.
  virtual void RunStarted() {}
  // The output of file.SourceFileName, file.TargetFileName, exists; asked only while no "all"
  // answer holds.
  virtual TOverwriteReply AskOverwrite(const TFileReport& file) = 0;
  // file failed (after its report); asked only while no "go on without asking" answer holds.
  virtual TErrorReply AskContinueAfterError(const TFileReport& file) = 0;
  // A file is done, with its result.
  virtual void FileReported(const TFileReport& report) = 0;
  // Every worker has finished: the run is over. Not called after the run was terminated.
  virtual void RunFinished(const TRunEnd& end) = 0;
  // A remark about the run itself (fewer workers than asked for).
  virtual void Note(const std::string&) {}
  // Checked at each file: true ends the run as a cancel does (a signal received).
  virtual bool StopRequested() { return false; }
};

}  // namespace vantrel
