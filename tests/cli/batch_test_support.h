#pragma once

// Runs of the built vantrel-batch through the shell, its output captured in files of the
// scratch folder and read back.

#include <sys/wait.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/PortableNetworkGraphic.h"
#include "core/core_test_support.h"
#include "support/IndependentDecoder.h"
#include "support/ScratchFolder.h"

namespace vantrel::testing {

struct TRunResult {
  int Code = -1;
  std::string Out;
  std::string Err;
};

inline std::string ReadAll(const std::string& path) {
  const std::vector<uint8_t> bytes = FileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// The program with the arguments as one shell command, every word quoted.
inline std::string BatchCommand(const std::vector<std::string>& arguments) {
  std::string command = ShellQuote(VANTREL_BIN_DIR "/vantrel-batch");
  for (const std::string& argument : arguments) command += ' ' + ShellQuote(argument);
  return command;
}

// Runs the command with the redirections appended, after which the capture files are read
// into the result and removed.
inline TRunResult RunCaptured(std::string command, const std::string& out, const std::string& err) {
  const int status = std::system(command.c_str());
  TRunResult result;
  result.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.Out = ReadAll(out);
  std::filesystem::remove(out);
  if (!err.empty()) {
    result.Err = ReadAll(err);
    std::filesystem::remove(err);
  }
  return result;
}

// Runs the program with its standard input from stdinPath (not a terminal), in workingFolder
// when one is given; standard output and standard error are kept apart.
inline TRunResult RunBatch(const TScratchFolder& dir, const std::vector<std::string>& arguments,
                           const std::string& stdinPath = "/dev/null", const std::string& workingFolder = "") {
  std::string command;
  if (!workingFolder.empty()) command = "cd " + ShellQuote(workingFolder) + " && ";
  command += BatchCommand(arguments);
  const std::string out = dir.File(".stdout"), err = dir.File(".stderr");
  command += " <" + ShellQuote(stdinPath) + " >" + ShellQuote(out) + " 2>" + ShellQuote(err);
  return RunCaptured(command, out, err);
}

// Runs the program with no input; standard output and standard error go together into Out,
// interleaved as they were written.
inline TRunResult RunBatchMerged(const TScratchFolder& dir, const std::vector<std::string>& arguments) {
  const std::string out = dir.File(".stdout");
  return RunCaptured(BatchCommand(arguments) + " </dev/null >" + ShellQuote(out) + " 2>&1", out, "");
}

// An opaque PNG of the size with a gradient of its own, its folder made first.
inline void WritePng(const std::string& path, int width, int height) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  WriteImageFile<TPortableNetworkGraphic>(path, MakeImage(width, height, TPixelLayout::Rgb8, [](int x, int y) {
                                            return std::array<uint8_t, 4>{uint8_t(x * 5), uint8_t(y * 3), 77, 255};
                                          }));
}

}  // namespace vantrel::testing
