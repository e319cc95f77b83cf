/*
 * Keeps named sets of image options on disk, one ini file per name, in the folder the store was
 * given. FileName builds each path and refuses a bad name by throwing, so that happens before the
 * disk is touched. Load and Save go through a temporary TSettings, which knows the file's keys,
 * and only its TImageOptions part passes in or out. Nothing is cached: each call looks at the
 * folder as it is then.
 */
#include "settings/Presets.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "core/FileNameOrder.h"
#include "platform/Directories.h"
#include "platform/Format.h"
#include "settings/Settings.h"
#include "settings/StorageFolder.h"

namespace vantrel {

const TResourceString sPresetNameInvalid{
    "usettings.spresetnameinvalid",
    "A preset's name cannot be empty, begin with a dot or hold \"/\" or control characters: \"%s\""};
const TResourceString sPresetNotFound{"usettings.spresetnotfound", "There is no preset \"%s\" (%s)"};
const TResourceString sPresetUnreadable{"usettings.spresetunreadable", "The preset \"%s\" cannot be read: %s"};
// The second %s is the file's path when Save fails, but the system's error text when Rename or
// Remove does.
const TResourceString sPresetNotWritten{"usettings.spresetnotwritten", "The preset \"%s\" cannot be written (%s)"};
const TResourceString sPresetExists{"usettings.spresetexists", "A preset \"%s\" exists already"};

namespace {

constexpr const char* PresetExtension = ".ini";

bool ValidName(const std::string& name) {
  if (name.empty() || name.front() == '.') return false;
  // Without the cast, a signed char would make UTF-8 bytes such as 0xC3 negative, hence below
  // 0x20, and accented names would be refused.
  for (const char c : name)
    if (c == '/' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  return true;
}

}  // namespace

std::string TPresetStore::FileName(const std::string& name) const {
  if (!ValidName(name)) throw EPresetError(Format(sPresetNameInvalid.c_str(), name.c_str()));
  return FFolder + name + PresetExtension;
}

std::vector<std::string> TPresetStore::Names() const {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code error;
  // The error_code overloads do not throw on a folder that cannot be opened: the loop is skipped
  // and the list stays empty.
  for (fs::directory_iterator it(FFolder, error), end; !error && it != end; it.increment(error)) {
    const std::string file = it->path().filename().string();
    const size_t length = std::strlen(PresetExtension);
    // "Web.ini" (7 characters) gives "Web"; a bare ".ini" is no longer than the extension and is
    // skipped, and so is "Web.INI", as case counts.
    if (file.size() <= length || file.compare(file.size() - length, length, PresetExtension) != 0) continue;
    const std::string name = file.substr(0, file.size() - length);
    std::error_code kind;
    if (ValidName(name) && it->is_regular_file(kind)) names.push_back(name);
  }
  TFileNameOrder().Sort(names);
  return names;
}

bool TPresetStore::Exists(const std::string& name) const {
  // ValidName goes first because FileName throws on a bad name; here that is simply false.
  return ValidName(name) && FileExists(FileName(name));
}

TImageOptions TPresetStore::Load(const std::string& name) const {
  const std::string file = FileName(name);
  if (!FileExists(file)) throw EPresetError(Format(sPresetNotFound.c_str(), name.c_str(), file.c_str()));
  TSettings settings;
  // Keys missing from the file leave their fields alone, so the defaults must be in place before
  // reading.
  settings.LoadDefaults();
  try {
    settings.ReadFromFile(file);
  } catch (const EStreamError& error) {
    throw EPresetError(Format(sPresetUnreadable.c_str(), name.c_str(), error.what()));
  }
  // Reading keeps numbers that name no known choice, so this has to come after it.
  BringIntoRange(settings);
  return static_cast<const TImageOptions&>(settings);
}

void TPresetStore::Save(const std::string& name, const TImageOptions& options) const {
  const std::string file = FileName(name);
  TSettings settings;
  static_cast<TImageOptions&>(settings) = options;
  if (!settings.SaveOptionsToFile(file)) throw EPresetError(Format(sPresetNotWritten.c_str(), name.c_str(), file.c_str()));
}

void TPresetStore::Rename(const std::string& name, const std::string& newName) const {
  const std::string from = FileName(name);
  const std::string to = FileName(newName);
  if (!FileExists(from)) throw EPresetError(Format(sPresetNotFound.c_str(), name.c_str(), from.c_str()));
  // Must precede the next check, where the preset's own file would count as a taken name.
  if (from == to) return;
  // On POSIX, rename replaces an existing target without asking.
  if (FileExists(to)) throw EPresetError(Format(sPresetExists.c_str(), newName.c_str()));
  if (std::rename(from.c_str(), to.c_str()) != 0)
    throw EPresetError(Format(sPresetNotWritten.c_str(), newName.c_str(), std::strerror(errno)));
}

void TPresetStore::Remove(const std::string& name) const {
  const std::string file = FileName(name);
  if (!FileExists(file)) throw EPresetError(Format(sPresetNotFound.c_str(), name.c_str(), file.c_str()));
  if (std::remove(file.c_str()) != 0)
    throw EPresetError(Format(sPresetNotWritten.c_str(), name.c_str(), std::strerror(errno)));
}

std::string PresetFolder() {
  return StorageFolder + "Presets/";
}

}  // namespace vantrel
