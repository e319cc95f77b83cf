#pragma once

#include <cstdio>
#include <string>

namespace vantrel {

// The numbers of a run, as the window counts them.
struct TRunCounts {
  int Total = 0;
  int Processed = 0;
  int Failed = 0;
  int Skipped = 0;  // Total - (Processed + Failed): also the files a stopped run never reached
};

enum class TOverwriteReply { Yes, No, All, None, Abort };

// The console in place of the window: one line per file on standard output, notes and
// questions on standard error, and a progress bar there while it is a terminal.
// Main thread only.
class TConsoleReporter {
 public:
  TConsoleReporter(std::FILE* out, std::FILE* err, int inputHandle);

  bool CanAsk() const { return FInputIsTerminal; }
  void SetTotal(int total);
  // A finished file: its line, and the bar one step further.
  void FileDone(const std::string& line);
  void Note(const std::string& text);
  // Asks about an existing output on the terminal until it gets an answer; an interrupted
  // or failed read aborts, the end of the input answers None.
  TOverwriteReply AskOverwrite(const std::string& targetFileName);
  // Removes the bar and prints the text.
  void Finish(const std::string& text);

 private:
  void ClearBar();
  void DrawBar();

  std::FILE* FOut;
  std::FILE* FErr;
  int FInput;
  bool FInputIsTerminal;
  bool FErrIsTerminal;
  int FTotal = 0;
  int FDone = 0;
};

// "Finished processing images.", an empty line, the processed line, then the skipped and
// failed lines when their counts are above 0; lines end with "\n".
std::string RunSummaryText(const TRunCounts& counts);

}  // namespace vantrel
