// vantrel-batch: the resizer without a window, for scripts, servers and SSH sessions.
// It drives the same batch worker as the window through the same five events.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/BatchOptions.h"
#include "cli/BatchRun.h"
#include "cli/ConsoleReporter.h"
#include "cli/ImageFileScanner.h"
#include "localization/Languages.h"
#include "settings/StorageFolder.h"

namespace {

constexpr int ExitUsage = 2;
constexpr int ExitFailed = 1;

}  // namespace

int main(int argc, char** argv) {
  using namespace vantrel;
  // The language of the summary and messages: --lang or --LANG, else LANG, else the
  // locale; option names stay English.
  Languages().CommandLine.assign(argv + 1, argv + argc);
  Languages().ApplyLanguage(ApplicationFolder() + "Languages", "AUTOMATIC", "AUTO");

  TBatchOptions options;
  try {
    options = ParseBatchOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const EUsageError& error) {
    std::fprintf(stderr, "vantrel-batch: %s\nTry 'vantrel-batch --help' for more information.\n", error.what());
    return ExitUsage;
  }
  if (options.ShowHelp) {
    std::fputs(BatchHelpText().c_str(), stdout);
    return 0;
  }
  if (options.ShowVersion) {
    std::fputs(BatchVersionText().c_str(), stdout);
    return 0;
  }

  int exitCode = 0;
  if (!options.SaveSettingsFile.empty() && options.DryRun) {
    // A dry run writes nothing, the settings file included.
    std::printf("would write the settings file: %s\n", options.SaveSettingsFile.c_str());
    std::fflush(stdout);
  } else if (!options.SaveSettingsFile.empty() && !options.Settings.SaveToFile(options.SaveSettingsFile)) {
    std::fprintf(stderr, "vantrel-batch: cannot write the settings file '%s'\n", options.SaveSettingsFile.c_str());
    exitCode = ExitFailed;
  }
  if (options.Paths.empty()) return exitCode;

  TConsoleReporter reporter(stdout, stderr, STDIN_FILENO);
  InstallInterruptHandler();
  TBatchRun run(options, CollectImageFiles(options.Paths, options.Settings.ScanRecursively), reporter);
  const int runCode = run.Execute();
  return runCode != 0 ? runCode : exitCode;
}
