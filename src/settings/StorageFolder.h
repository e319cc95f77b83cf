#pragma once

#include <string>

#include "settings/Environment.h"

namespace vantrel {

// Where "Settings.ini" lives, as chosen by the marker file beside the program.
enum TStorageKind : int {
  skAppFolder = 0,    // no marker file, or an empty one
  skCustomPath = 1,   // any other content: a path, environment variables expanded
  skAllUsers = 2,     // "#ALL#": the settings folder shared by all users ($XDG_CONFIG_DIRS)
  skCurrentUser = 3,  // "#USER#": the user's settings folder ($XDG_CONFIG_HOME)
};

// Shell folder ids understood by GetSpecialFolder.
inline constexpr int SpecialFolderPersonal = 5;
inline constexpr int SpecialFolderAppData = 26;
inline constexpr int SpecialFolderCommonAppData = 35;
inline constexpr int SpecialFolderCommonDocuments = 46;

// Resolved once at start-up on the main thread; StorageFolder ends with "/".
extern TStorageKind StorageKind;
extern std::string StorageFolder;
// With "#USER#", the folder where earlier versions kept the settings (the maker's folder in
// the user's documents folder), ending with "/"; empty otherwise. A Settings.ini found there
// and not in StorageFolder is read instead (TSettings::LoadStored), and then written to
// StorageFolder like any other.
extern std::string FormerStorageFolder;

// The folder of the program file (/proc/self/exe), ending with "/"; computed once.
const std::string& ApplicationFolder();

// A special folder with "/" appended, not created; empty when there is none.
// SpecialFolderPersonal: $XDG_DOCUMENTS_DIR, else the XDG_DOCUMENTS_DIR entry of
// $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config), else $HOME/Documents.
// SpecialFolderAppData: $XDG_CONFIG_HOME (an absolute path), else $HOME/.config.
// SpecialFolderCommonAppData: the first folder of $XDG_CONFIG_DIRS (default /etc/xdg) that exists.
// SpecialFolderCommonDocuments and every other id: empty, Linux has no such folder.
std::string GetSpecialFolder(int folderId);
std::string GetSpecialFolder(int folderId, const TEnvironment& environment);

// Reads the marker file in the application folder and sets StorageKind and StorageFolder.
void ResolveStorageFolder(const std::string& markerFileName, const std::string& makerWord,
                          const std::string& productWord);
// The same with the application folder (ending with "/") and the environment given.
void ResolveStorageFolder(const std::string& markerFileName, const std::string& makerWord,
                          const std::string& productWord, const std::string& applicationFolder,
                          const TEnvironment& environment);

}  // namespace vantrel
