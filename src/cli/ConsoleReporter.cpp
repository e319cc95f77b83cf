/*
 * Writes a batch run's progress to two streams: file lines and the closing text go to FOut, while
 * notes, questions and the bar go to FErr. FileDone, Note and AskOverwrite wipe the bar, write
 * their text and draw the bar again, so the text does not land on the bar's row. SetTotal must
 * come first for a bar to appear, and Finish ends it by zeroing the total.
 */
#include "cli/ConsoleReporter.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

#include "platform/Format.h"

namespace vantrel {

namespace {

constexpr int BarWidth = 30;

std::string Count(int value) {
  return std::to_string(value);
}

// Also lowers the case, so " Yes " matches "yes". The casts to unsigned char matter: isspace and
// tolower are undefined for negative char values.
std::string Trimmed(const std::string& text) {
  size_t first = 0, last = text.size();
  while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) ++first;
  while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) --last;
  std::string word = text.substr(first, last - first);
  std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) { return std::tolower(c); });
  return word;
}

// A line as the terminal is to show it: the control characters a file name may hold (line
// ends, escape sequences, C1 controls) written as escapes, so that a name cannot move the
// cursor, colour the screen or forge a line. A backslash stays as it is.
std::string Printable(const std::string& text) {
  std::string shown;
  shown.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool c1 = c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    char escape[8];
    if (c1) {
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(text[++i]));
      shown += escape;
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c == '\r') {
      shown += "\\r";
    } else if (c < 0x20 || c == 0x7F) {
      std::snprintf(escape, sizeof escape, "\\x%02x", c);
      shown += escape;
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

}  // namespace

TConsoleReporter::TConsoleReporter(std::FILE* out, std::FILE* err, int inputHandle)
    : FOut(out),
      FErr(err),
      FInput(inputHandle),
      FInputIsTerminal(::isatty(inputHandle) == 1),
      FErrIsTerminal(::isatty(::fileno(err)) == 1) {}

void TConsoleReporter::SetTotal(int total) {
  FTotal = total;
  FDone = 0;
  DrawBar();
}

void TConsoleReporter::ClearBar() {
  if (FErrIsTerminal && FTotal > 0) std::fputs("\r\033[K", FErr);
}

void TConsoleReporter::DrawBar() {
  if (!FErrIsTerminal || FTotal <= 0) return;
  // Multiplied before dividing, in long long so a large count cannot overflow: 7 of 20 files fill
  // 7 * 30 / 20 = 10 cells. FDone must not exceed FTotal, or the dash count turns negative.
  const int filled = static_cast<int>(static_cast<long long>(FDone) * BarWidth / FTotal);
  std::string bar = "\r[" + std::string(filled, '#') + std::string(BarWidth - filled, '-') + "] " + Count(FDone) + "/" +
                    Count(FTotal);
  std::fputs(bar.c_str(), FErr);
  std::fflush(FErr);
}

void TConsoleReporter::FileDone(const std::string& line) {
  ClearBar();
  // The streams are buffered separately; the wipe has to reach the terminal before the line does.
  std::fflush(FErr);
  std::fprintf(FOut, "%s\n", Printable(line).c_str());
  std::fflush(FOut);
  ++FDone;
  DrawBar();
}

void TConsoleReporter::Note(const std::string& text) {
  ClearBar();
  std::fprintf(FErr, "vantrel-batch: %s\n", Printable(text).c_str());
  DrawBar();
}

TOverwriteReply TConsoleReporter::AskOverwrite(const std::string& targetFileName) {
  ClearBar();
  std::fprintf(FErr, "%s\n%s\n", sTargetFileExists.c_str(), Printable(targetFileName).c_str());
  TOverwriteReply reply;
  for (;;) {
    std::fputs("(y)es, (n)o, (a)ll, n(o)ne, a(b)ort? ", FErr);
    std::fflush(FErr);
    std::string line;
    char c = 0;
    ssize_t got = 0;
    while ((got = ::read(FInput, &c, 1)) == 1 && c != '\n') line += c;
    if (got < 0) {  // Ctrl+C while asking, or a broken terminal
      std::fputs("\n", FErr);
      reply = TOverwriteReply::Abort;
      break;
    }
    // End of input with nothing typed. Text typed before the end is judged as an answer first; if
    // it is not one, the next read arrives here.
    if (got == 0 && line.empty()) {
      std::fputs("\n", FErr);
      reply = TOverwriteReply::NoToAll;
      break;
    }
    const std::string word = Trimmed(line);
    if (word == "y" || word == "yes")
      reply = TOverwriteReply::Yes;
    else if (word == "n" || word == "no")
      reply = TOverwriteReply::No;
    else if (word == "a" || word == "all")
      reply = TOverwriteReply::YesToAll;
    else if (word == "o" || word == "none")
      reply = TOverwriteReply::NoToAll;
    else if (word == "b" || word == "abort")
      reply = TOverwriteReply::Abort;
    else
      continue;
    break;
  }
  DrawBar();
  return reply;
}

void TConsoleReporter::Finish(const std::string& text) {
  ClearBar();
  std::fflush(FErr);
  // With no total, ClearBar and DrawBar do nothing, so a later Note leaves no bar behind.
  FTotal = 0;
  std::fputs(text.c_str(), FOut);
  std::fflush(FOut);
}

}  // namespace vantrel
