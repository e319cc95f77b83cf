#pragma once

#include <cstdio>
#include <string>

#include "core/RunFrontEnd.h"

namespace vantrel {

// The console in place of the window: one line per file on standard output, notes and
// questions on standard error, and a progress bar there while it is a terminal. The lines of
// files, the notes and the questions show control characters escaped (\n, \t, \r, \x1b,
// \u009b), since they hold file names. Main thread only.
class TConsoleReporter {
 public:
  TConsoleReporter(std::FILE* out, std::FILE* err, int inputHandle);

  bool CanAsk() const { return FInputIsTerminal; }
  void SetTotal(int total);
  // A finished file: its line, and the bar one step further.
  void FileDone(const std::string& line);
  void Note(const std::string& text);
  // Asks about an existing output on the terminal until it gets an answer; an interrupted
  // or failed read aborts, the end of the input answers NoToAll.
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

}  // namespace vantrel
