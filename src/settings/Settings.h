#pragma once

#include <cstdint>
#include <string>

#include "core/ImageOptions.h"
#include "platform/ResourceString.h"
#include "platform/Stream.h"

namespace vantrel {

// The user's choices kept from one run to the next in "Settings.ini": the options of a
// run (the base, handed to the image tool as it is) and the window's own choices.
// Main thread only; the batch worker works on copies taken from the window.
class TSettings : public TImageOptions {
 public:
  // The defaults use the English folder word; the resource string is not read here, so
  // an instance may be built before the module strings exist. The keys and their fields
  // are one table (Settings.cpp); the defaults are beside the fields.
  TSettings() = default;

  bool ScanRecursively = false;
  bool ShowFinishedMessage = true;
  // The window processes several images at once (as many as vantrel-batch would); off: one
  // worker, one file after the other.
  bool ProcessInParallel = true;
  // The View menu: thumbnails in the list, the list in columns, the preview pane; all off, the
  // window is the plain list. The pane's width in pixels (0: half the list's room) and its
  // layout (0 split, 1 side by side).
  bool ShowThumbnails = false;
  bool ShowDetails = false;
  bool ShowPreview = false;
  int32_t PreviewWidth = 0;
  int32_t PreviewLayout = 0;
  // The presets whose outputs the window's runs write beside the panel's: their names, each
  // followed by "/" (a name holds none).
  std::string CheckedPresets;
  std::string LanguageCode;
  std::string BiDiCode;

  // Every field to its default; the pattern's folder word as it reads now.
  void LoadDefaults();
  // Does nothing when the file does not exist; a file that cannot be read leaves every field as it is.
  void LoadFromFile(const std::string& fileName);
  // The same for a file the user named: one that cannot be read (no regular file, too large,
  // unreadable, missing) raises EStreamError naming it, and every field stays as it is.
  void ReadFromFile(const std::string& fileName);
  // Every key that is missing or cannot be read as its kind leaves its field as it is.
  void LoadFromStream(TStream& stream);
  // Creates the missing folders and replaces the file atomically; true when every step succeeded.
  bool SaveToFile(const std::string& fileName) const;
  // The section header and every key, in the key order.
  void SaveToStream(TStream& stream) const;
  // The same with the keys of the run's options alone (those of TImageOptions, not the
  // window's own choices): a preset.
  bool SaveOptionsToFile(const std::string& fileName) const;
  void SaveOptionsToStream(TStream& stream) const;

  // The stored settings at start-up: SettingsFileName, or, while no file lies there, the
  // Settings.ini of FormerStorageFolder (read, not moved: saving writes SettingsFileName).
  void LoadStored();

  // StorageFolder + "Settings.ini", computed on first use and then kept.
  const std::string& SettingsFileName();

 private:
  std::string FSettingsFileName;
};

// The process-wide instance, created on first use.
TSettings& Settings();

// The localizable folder word of the default pattern ("Resized").
extern const TResourceString sDefaultFolder;

}  // namespace vantrel
