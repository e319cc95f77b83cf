#include <cstdio>
#include <cstring>
#include <string>

#include "selfcheck/SelfCheck.h"

namespace {

// Opens a command-line switch.
constexpr char SwitchChar = '-';

bool IsSelfCheckSwitch(int argc, char** argv) {
  // Only the first argument is looked at, and letter case counts.
  return argc > 1 && argv[1][0] == SwitchChar && std::strcmp(argv[1] + 1, "test") == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (IsSelfCheckSwitch(argc, argv)) {
    std::string report;
    const bool passed = vantrel::RunSelfCheck(report);
    std::fwrite(report.data(), 1, report.size(), stdout);
    std::fflush(stdout);
    return passed ? 0 : 1;
  }
  std::puts("Vantrel: the window is not built yet.");
  return 0;
}
