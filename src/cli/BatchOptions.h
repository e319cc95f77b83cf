#pragma once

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

struct TBatchOptions {
  // The options in force: the defaults, or those of --settings, then the command line's.
  TSettings Settings;
  std::vector<std::string> Paths;
  TExistingTargets ExistingTargets = TExistingTargets::Ask;
  bool StopOnError = false;
  int Jobs = 0;  // 0: not given
  bool DryRun = false;
  std::string SettingsFile;
  std::string SaveSettingsFile;
  bool ShowHelp = false;
  bool ShowVersion = false;
};

// Parses the arguments (without the program name) and reads the --settings file.
// Throws EUsageError.
TBatchOptions ParseBatchOptions(const std::vector<std::string>& arguments);

std::string BatchHelpText();
std::string BatchVersionText();

}  // namespace vantrel
