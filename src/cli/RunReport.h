#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cli/ConsoleReporter.h"
#include "core/ImageProcessorThread.h"
#include "core/RunFrontEnd.h"
#include "platform/Geometry.h"

namespace vantrel {

struct TReportSummary {
  TRunCounts Counts;
  int Planned = 0;  // a dry run's files that would be written
  bool DryRun = false;
  bool Interrupted = false;
  std::optional<std::pair<int, int>> Shard;  // index and count
  double Milliseconds = 0;
};

// The machine-readable record of a run (--report): JSON Lines, one object per file as it is
// done and a summary object at the end, each line flushed at once so that a run broken off
// leaves whole lines. The fields are listed in the manual page. Text that is not valid UTF-8
// (Linux file names are bytes) is written with U+FFFD for each byte that is not part of a valid
// sequence, and the exact bytes follow in base64 under the field's name with "_base64" added:
// valid JSON for every parser, and lossless. Main thread only.
class TRunReport {
 public:
  // "-" writes to standard output. Throws Exception when the file cannot be created.
  explicit TRunReport(const std::string& fileName);
  ~TRunReport();
  TRunReport(const TRunReport&) = delete;
  TRunReport& operator=(const TRunReport&) = delete;

  void FileDone(const TFileReport& file);
  void Finish(const TReportSummary& summary);
  // False once a line could not be written (a full disk); the run goes on.
  bool Good() const { return FGood; }
  const std::string& FileName() const { return FFileName; }

 private:
  void WriteLine(const std::string& line);

  std::string FFileName;
  std::FILE* FOut = nullptr;
  bool FOwned = false;
  bool FGood = true;
};

// The JSON text of a string value: quoted and escaped; bytes that are not valid UTF-8 become
// U+FFFD, and valid tells whether there were any.
std::string JsonStringValue(const std::string& text, bool& valid);

}  // namespace vantrel
