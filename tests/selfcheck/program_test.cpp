#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "selfcheck/ExpectedReport.h"

namespace vantrel {
namespace {

struct ProgramRun {
  std::string output;
  int exitCode = -1;
};

// Runs the built program with the given (shell-safe) arguments and captures its standard output.
ProgramRun RunProgram(const std::string& arguments, const std::string& prefix = "", const std::string& suffix = "") {
  const std::string command = prefix + std::string(VANTREL_BIN_DIR) + "/vantrel " + arguments + suffix;
  ProgramRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t count;
  while ((count = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, count);
  const int status = pclose(pipe);
  if (status != -1 && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  return run;
}

TEST(Program, TestSwitchPrintsTheReportAndExitsZero) {
  const ProgramRun run = RunProgram("-test");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, testing::PassingFitReport());
}

TEST(Program, OnlyTheExactFirstArgumentIsTheSwitch) {
  // Any other argument starts the window; without a display the program says so and ends.
  for (const char* arguments : {"-TEST", "-Test", "image.png -test", "-testing", "--test"}) {
    const ProgramRun run = RunProgram(arguments, "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM ", " 2>&1");
    EXPECT_EQ(run.exitCode, 1) << arguments;
    EXPECT_EQ(run.output.find("Tests:"), std::string::npos) << arguments << ": " << run.output;
    EXPECT_NE(run.output.find("no graphical display available"), std::string::npos) << arguments << ": " << run.output;
  }
}

}  // namespace
}  // namespace vantrel
