/*
 * Compares files by identity instead of by the text of their paths, so that a run does not
 * overwrite what it reads. RefuseInputsAsOutputs checks the two outputs against each other, then
 * hands each to RefuseAsInput, which compares it with the settings file, the list and every
 * source; the first match throws. Nothing is created or changed here, so the call has to come
 * before an output is opened.
 */
#include "cli/InputsAsOutputs.h"

#include <sys/stat.h>

#include "core/FilePaths.h"

namespace vantrel {

namespace {

struct TFileIdentity {
  bool Exists = false;
  dev_t Device = 0;
  ino_t Inode = 0;
  std::string Path;  // absolute, for a file that does not exist
};

// stat follows symbolic links, so a link and its target, or two hard links, give the same device
// and inode. When stat fails, the path itself has to serve as the identity.
TFileIdentity IdentityOf(const std::string& path) {
  TFileIdentity identity;
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    identity.Exists = true;
    identity.Device = status.st_dev;
    identity.Inode = status.st_ino;
  } else {
    identity.Path = TidyPath(AbsolutePath(path));
  }
  return identity;
}

bool SameFile(const TFileIdentity& a, const TFileIdentity& b) {
  if (a.Exists != b.Exists) return false;
  return a.Exists ? a.Device == b.Device && a.Inode == b.Inode : a.Path == b.Path;
}

void RefuseAsInput(const std::string& output, const char* option, const TBatchOptions& options,
                   const std::vector<std::string>& sources) {
  if (output.empty() || output == "-") return;
  const TFileIdentity target = IdentityOf(output);
  const auto refuse = [&](const std::string& what) {
    throw EUsageError(std::string(option) + " '" + output + "' is " + what + "; it would be overwritten");
  };
  if (!options.SettingsFile.empty() && SameFile(target, IdentityOf(options.SettingsFile)))
    refuse("the --settings file");
  if (!options.FilesFrom.empty() && options.FilesFrom != "-" && SameFile(target, IdentityOf(options.FilesFrom)))
    refuse("the --files-from list");
  for (const std::string& source : sources)
    if (SameFile(target, IdentityOf(source))) refuse("one of the images to process");
}

}  // namespace

void RefuseInputsAsOutputs(const TBatchOptions& options, const std::vector<std::string>& sources) {
  if (options.ReportFile == "-" && options.SaveSettingsFile == "-")
    throw EUsageError("--report - and --save-settings - cannot both write to standard output");
  // An unset --save-settings or a report to "-" still gets an identity here; the conditions after
  // the comparison discard such a match.
  if (!options.ReportFile.empty() && SameFile(IdentityOf(options.ReportFile), IdentityOf(options.SaveSettingsFile)) &&
      options.ReportFile != "-" && !options.SaveSettingsFile.empty())
    throw EUsageError("--report and --save-settings name the same file '" + options.ReportFile + "'");
  RefuseAsInput(options.ReportFile, "--report", options, sources);
  RefuseAsInput(options.SaveSettingsFile, "--save-settings", options, sources);
}

}  // namespace vantrel
