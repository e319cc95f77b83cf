#pragma once

#include <string>
#include <vector>

#include "core/ImageOptions.h"
#include "platform/Exception.h"
#include "platform/ResourceString.h"

namespace vantrel {

// A preset that cannot be named, found, read or written; the message says which and why.
class EPresetError : public Exception {
 public:
  using Exception::Exception;
};

extern const TResourceString sPresetNameInvalid;  // "A preset's name cannot be empty, begin with a dot or hold "/": "%s""
extern const TResourceString sPresetNotFound;     // "There is no preset "%s" (%s)"
extern const TResourceString sPresetUnreadable;   // "The preset "%s" cannot be read: %s"
extern const TResourceString sPresetNotWritten;   // "The preset "%s" cannot be written (%s)"
extern const TResourceString sPresetExists;       // "A preset "%s" exists already"

// Named sets of output options, each a file in the Settings.ini form that holds the options of
// a run (every key of TImageOptions, none of the window's own): folder + NAME + ".ini". The
// window and vantrel-batch use the settings folder's Presets/ (PresetFolder).
class TPresetStore {
 public:
  // folder ends with "/".
  explicit TPresetStore(std::string folder) : FFolder(std::move(folder)) {}

  const std::string& Folder() const { return FFolder; }
  // The names of the stored presets, in the file managers' name order; none when the folder
  // is missing.
  std::vector<std::string> Names() const;
  bool Exists(const std::string& name) const;
  // The file of a name; throws sPresetNameInvalid for a name that is empty, begins with "."
  // or holds "/" or a control character (a name stays one file of the folder).
  std::string FileName(const std::string& name) const;
  // The preset's options over the defaults, brought into range as the controls show them.
  // Throws sPresetNotFound, sPresetUnreadable.
  TImageOptions Load(const std::string& name) const;
  // Writes (or replaces) the preset. Throws sPresetNotWritten.
  void Save(const std::string& name, const TImageOptions& options) const;
  // Throws sPresetNotFound, sPresetExists (the new name taken by another preset), sPresetNotWritten.
  void Rename(const std::string& name, const std::string& newName) const;
  // Throws sPresetNotFound, sPresetNotWritten.
  void Remove(const std::string& name) const;

 private:
  std::string FFolder;
};

// StorageFolder + "Presets/": call after the storage folder is resolved.
std::string PresetFolder();

}  // namespace vantrel
