// vantrel-batch: the resizer without a window, for scripts, servers and SSH sessions.
// It drives the same batch worker as the window through the same five events.

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/BatchOptions.h"
#include "cli/BatchRun.h"
#include "cli/ConsoleReporter.h"
#include "cli/FileList.h"
#include "cli/InputsAsOutputs.h"
#include "cli/RunReport.h"
#include "cli/StandardInput.h"
#include "core/FileShard.h"
#include "core/FilePaths.h"
#include "core/ImageFileScanner.h"
#include "platform/Stream.h"
#include "localization/Languages.h"
#include "settings/Presets.h"
#include "settings/StorageFolder.h"

namespace {

constexpr int ExitUsage = 2;
constexpr int ExitFailed = 1;

// The settings as the Settings.ini they would be saved as (--save-settings -).
bool WriteToStandardOutput(const vantrel::TSettings& settings) {
  vantrel::TMemoryStream stream;
  settings.SaveToStream(stream);
  const std::vector<uint8_t>& bytes = stream.Bytes();
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vantrel;
  // The language of the summary and messages: --lang or --LANG, else LANG, else the
  // locale; option names stay English.
  Languages().CommandLine.assign(argv + 1, argv + argc);
  Languages().ApplyLanguage(ApplicationFolder() + "Languages", "AUTOMATIC", "AUTO");

  // The settings folder, as the window finds it, holds the presets (its Settings.ini is not read).
  ResolveStorageFolder("Storage.ini", "kelpo", "Vantrel");
  TBatchOptions options;
  try {
    options = ParseBatchOptions(std::vector<std::string>(argv + 1, argv + argc), PresetFolder());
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

  // Everything the run reads is known before anything is written: the list, the scanned
  // folders, and so whether a file to write is one of them.
  std::vector<std::string> paths = options.Paths;
  // "-": the one picture of standard input, kept in a temporary file while the run lasts.
  std::optional<TStandardInputPicture> standardInput;
  if (paths.size() == 1 && paths[0] == "-") {
    try {
      standardInput.emplace();
    } catch (const EUsageError& error) {
      std::fprintf(stderr, "vantrel-batch: %s\n", error.what());
      return ExitUsage;
    }
    paths[0] = standardInput->FileName();
  }
  if (!options.FilesFrom.empty()) {
    try {
      const std::vector<std::string> listed = ReadFileList(options.FilesFrom, options.NullSeparated);
      paths.insert(paths.end(), listed.begin(), listed.end());
    } catch (const EUsageError& error) {
      std::fprintf(stderr, "vantrel-batch: %s\n", error.what());
      return ExitUsage;
    }
  }
  // A second run over the same tree would take the first one's outputs for sources: the
  // folders of every output's pattern (a preset's own included) are passed over.
  std::vector<std::string> outputFolders;
  if (!options.PatternToStandardOutput) {
    std::vector<std::string> patterns{options.Settings.TargetPattern};
    if (!options.Outputs.empty()) patterns.clear();
    for (const TImageOptions& output : options.Outputs) patterns.push_back(output.TargetPattern);
    for (const std::string& pattern : patterns)
      if (const std::string folder = OutputFolderOfPattern(pattern);
          !folder.empty() && std::find(outputFolders.begin(), outputFolders.end(), folder) == outputFolders.end())
        outputFolders.push_back(folder);
  }
  std::vector<std::string> passedOver;
  std::vector<TCollectedImageFile> files =
      CollectImageFilesWithRoots(paths, options.Settings.ScanRecursively, outputFolders, &passedOver);
  if (!passedOver.empty()) {
    std::string named;
    for (const std::string& folder : outputFolders) named += (named.empty() ? "" : ", ") + folder + "/";
    std::fprintf(stderr,
                 "vantrel-batch: %zu folder(s) named %s not scanned: the pattern writes its outputs there (%s)\n",
                 passedOver.size(), named.c_str(), passedOver.front().c_str());
  }
  // Given twice (or as itself and in its folder), a file is processed once; the list each
  // shard takes its part of is the same in every process.
  if (const std::vector<std::string> repeated = RemoveRepeatedFiles(files); !repeated.empty())
    std::fprintf(stderr, "vantrel-batch: %zu path(s) name a file already in the list, processed once (%s)\n",
                 repeated.size(), repeated.front().c_str());
  if (options.Shard) files = SelectShardOf(files, options.Shard->Index, options.Shard->Count);
  std::vector<std::string> names, roots;
  for (TCollectedImageFile& file : files) {
    names.push_back(std::move(file.Path));
    roots.push_back(std::move(file.ScanRoot));
  }
  if (options.PatternToStandardOutput && names.size() != 1) {
    std::fprintf(stderr, "vantrel-batch: --pattern - writes one picture to standard output, and %zu files are given\n",
                 names.size());
    return ExitUsage;
  }
  try {
    RefuseInputsAsOutputs(options, names);
  } catch (const EUsageError& error) {
    std::fprintf(stderr, "vantrel-batch: %s\n", error.what());
    return ExitUsage;
  }

  int exitCode = 0;
  if (!options.SaveSettingsFile.empty() && options.DryRun) {
    // A dry run writes nothing, the settings file included.
    std::printf("would write the settings file: %s\n", options.SaveSettingsFile.c_str());
    std::fflush(stdout);
  } else if (options.SaveSettingsFile == "-") {
    if (!WriteToStandardOutput(options.Settings)) {
      std::fprintf(stderr, "vantrel-batch: cannot write the settings to standard output\n");
      exitCode = ExitFailed;
    }
  } else if (!options.SaveSettingsFile.empty() && !options.Settings.SaveToFile(options.SaveSettingsFile)) {
    std::fprintf(stderr, "vantrel-batch: cannot write the settings file '%s'\n", options.SaveSettingsFile.c_str());
    exitCode = ExitFailed;
  }
  if (!options.SavePreset.empty()) {
    const TPresetStore presets(options.PresetFolder);
    if (options.DryRun) {
      std::printf("would write the preset file: %s\n", presets.FileName(options.SavePreset).c_str());
      std::fflush(stdout);
    } else {
      try {
        presets.Save(options.SavePreset, options.Settings);
      } catch (const EPresetError& error) {
        std::fprintf(stderr, "vantrel-batch: %s\n", error.what());
        exitCode = ExitFailed;
      }
    }
  }
  if (paths.empty() && options.FilesFrom.empty()) return exitCode;

  std::unique_ptr<TRunReport> report;
  if (!options.ReportFile.empty()) {
    try {
      report = std::make_unique<TRunReport>(options.ReportFile);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "vantrel-batch: %s\n", error.what());
      return ExitFailed;
    }
  }
  // The names as the run writes them: standard output for "--pattern -"; a relative pattern
  // of the picture of standard input is taken against the current folder, not its temporary one.
  const auto runPattern = [&](std::string& pattern) {
    if (options.PatternToStandardOutput)
      pattern = "/dev/stdout";
    else if (standardInput && !pattern.empty() && pattern[0] != '/' && pattern[0] != '\\')
      pattern = AbsolutePath(".") + "/" + pattern;
  };
  runPattern(options.Settings.TargetPattern);
  for (TImageOptions& output : options.Outputs) runPattern(output.TargetPattern);
  // With the report, the settings or the picture on standard output, the lines for people go
  // to standard error.
  const bool dataOnStdout =
      options.ReportFile == "-" || options.SaveSettingsFile == "-" || options.PatternToStandardOutput;
  TConsoleReporter reporter(dataOnStdout ? stderr : stdout, stderr, STDIN_FILENO);
  InstallInterruptHandler();
  TBatchRun run(options, std::move(names), reporter, report.get(), std::move(roots));
  int runCode = run.Execute();
  if (report && !report->Good()) {
    std::fprintf(stderr, "vantrel-batch: the report file '%s' could not be written completely\n",
                 report->FileName().c_str());
    if (runCode == 0) runCode = ExitFailed;
  }
  return runCode != 0 ? runCode : exitCode;
}
