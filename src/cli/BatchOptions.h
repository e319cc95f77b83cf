#pragma once

#include <optional>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "settings/Settings.h"

namespace vantrel {

// A command line that cannot be run; the message names the bad option or value.
class EUsageError : public Exception {
 public:
  using Exception::Exception;
};

enum class TExistingTargets {
  Ask,        // on a terminal; skipped when standard input is not one
  Overwrite,  // --overwrite
  Skip,       // --skip-existing
};

// --shard K/N: the files at the positions K, K + N, K + 2N ... of the expanded list.
struct TShardOption {
  int Index = 0;
  int Count = 1;
};

struct TBatchOptions {
  // The options in force: the defaults, or those of --settings, then the command line's
  // (with several --size, those of the first).
  TSettings Settings;
  // The outputs of each file: one per --size (the other options shared), one per --preset;
  // the command line's own options alone when neither is given. Their patterns tell them
  // apart (CheckOutputsTellApart).
  std::vector<TImageOptions> Outputs;
  std::vector<std::string> Presets;  // --preset, in their order
  std::string SavePreset;            // --save-preset NAME
  std::string PresetFolder;          // where the presets are, ending with "/"
  std::vector<std::string> Paths;
  TExistingTargets ExistingTargets = TExistingTargets::Ask;
  bool StopOnError = false;
  int Jobs = 0;  // 0: not given
  int64_t MemoryBytes = 0;  // --memory; 0: not given (the default budget)
  bool DryRun = false;
  std::string SettingsFile;
  std::string SaveSettingsFile;
  bool ShowHelp = false;
  bool ShowVersion = false;
  std::string FilesFrom;       // --files-from: a list of paths, "-" for standard input
  bool NullSeparated = false;  // -0: the list's paths end with NUL, not a line end
  std::optional<TShardOption> Shard;
  std::string ReportFile;  // --report: JSON lines, "-" for standard output
  // --pattern -: the one output goes to standard output; Settings.TargetPattern keeps the
  // pattern a settings file would store.
  bool PatternToStandardOutput = false;
};

// Parses the arguments (without the program name) and reads the --settings file and the
// presets of presetFolder (the settings folder's Presets/). Throws EUsageError.
TBatchOptions ParseBatchOptions(const std::vector<std::string>& arguments, const std::string& presetFolder = {});

std::string BatchHelpText();
std::string BatchVersionText();

}  // namespace vantrel
