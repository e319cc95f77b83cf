/*
 * Decides which folder holds the settings file and finds the folders that choice depends on.
 * ResolveStorageFolder classifies the content of a marker file beside the program and publishes
 * the result in three globals, so it has to run before they are read. Special folders come from
 * the XDG variables, the XDG user-dirs file and HOME, read through an environment function that a
 * caller can supply. The helpers use an empty string for "no such folder", and it is passed on
 * until ResolveStorageFolder falls back to the application folder.
 */
#include "settings/StorageFolder.h"

#include <unistd.h>

#include <climits>
#include <string_view>
#include <vector>

#include "platform/Directories.h"
#include "platform/Exception.h"
#include "platform/Stream.h"

namespace vantrel {

TStorageKind StorageKind = skAppFolder;
std::string StorageFolder;
std::string FormerStorageFolder;

namespace {

// An empty path stays empty: a lone "/" would turn "no folder" into the root folder.
std::string WithTrailingDelimiter(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

// The casts matter where char is signed: bytes from 0x80 up, as in UTF-8 names, would be negative
// and be cut off as blanks. The result points into the caller's text.
std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  return text;
}

// One shell-style value of user-dirs.dirs: "$HOME/yyyy" or "/yyyy", quoted,
// with backslash escapes. Empty for anything else.
std::string UserDirValue(std::string_view value, const std::string& home) {
  std::string text;
  if (value.starts_with('"')) {
    for (size_t i = 1; i < value.size() && value[i] != '"'; ++i) {
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      text += value[i];
    }
  } else {
    text = value;
  }
  // The test wants "$HOME" alone or followed by a slash, so "$HOMER/x" is no match. substr(5)
  // drops the variable and keeps the slash: with home "/home/u", "$HOME/Docs" gives
  // "/home/u/Docs".
  if (text == "$HOME" || text.starts_with("$HOME/")) return home.empty() ? std::string() : home + text.substr(5);
  return text.starts_with('/') ? text : std::string();
}

// $XDG_CONFIG_HOME, or ~/.config when it is unset or relative (which the XDG rules ignore).
std::string ConfigHome(const TEnvironment& environment, const std::string& home) {
  if (std::string folder = environment("XDG_CONFIG_HOME"); folder.starts_with('/')) return folder;
  return home.empty() ? std::string() : WithTrailingDelimiter(home) + ".config";
}

// The first existing folder of $XDG_CONFIG_DIRS (absolute ones only), default /etc/xdg.
std::string FirstConfigDir(const TEnvironment& environment) {
  std::string list = environment("XDG_CONFIG_DIRS");
  if (list.empty()) list = "/etc/xdg";
  // Empty items fail the test for a leading slash. After the last item start is size + 1, which
  // ends the loop: "/a:/b" has items at 0 and 3, then start is 6.
  for (size_t start = 0; start <= list.size();) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    const std::string folder = list.substr(start, end - start);
    if (folder.starts_with('/') && DirectoryExists(folder)) return folder;
    start = end + 1;
  }
  return {};
}

// The documents entry of the XDG user-dirs file; as when the shell reads it, the last entry counts.
std::string UserDirsDocuments(const TEnvironment& environment, const std::string& home) {
  const std::string configHome = ConfigHome(environment, home);
  if (configHome.empty()) return {};
  const std::string fileName = WithTrailingDelimiter(configHome) + "user-dirs.dirs";
  if (!FileExists(fileName)) return {};
  std::vector<uint8_t> bytes;
  try {
    // An unreadable file counts as one without an entry, so the caller goes on to $HOME/Documents.
    bytes = ReadFileBytes(fileName, MaxConfigurationFileBytes);
  } catch (const EStreamError&) {
    return {};
  }
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string result;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = TrimBlanks(text.substr(0, end));
    // The line is cut off before the checks below, because their continue would otherwise meet the
    // same line again without end.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    constexpr std::string_view key = "XDG_DOCUMENTS_DIR";
    if (!line.starts_with(key)) continue;
    line = TrimBlanks(line.substr(key.size()));
    if (!line.starts_with('=')) continue;
    // An unusable value is passed over and does not erase an earlier usable one.
    if (std::string value = UserDirValue(TrimBlanks(line.substr(1)), home); !value.empty()) result = value;
  }
  return result;
}

std::string UserDocumentsFolder(const TEnvironment& environment) {
  if (std::string folder = environment("XDG_DOCUMENTS_DIR"); !folder.empty()) return folder;
  const std::string home = environment("HOME");
  if (std::string folder = UserDirsDocuments(environment, home); !folder.empty()) return folder;
  return home.empty() ? std::string() : WithTrailingDelimiter(home) + "Documents";
}

// Letter case of A to Z only: the marker is compared byte for byte otherwise.
bool SameMarker(const std::string& content, std::string_view marker) {
  if (content.size() != marker.size()) return false;
  for (size_t i = 0; i < content.size(); ++i) {
    char a = content[i], b = marker[i];
    if (a >= 'a' && a <= 'z') a = static_cast<char>(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z') b = static_cast<char>(b - 'a' + 'A');
    if (a != b) return false;
  }
  return true;
}

std::string CurrentFolder() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) ? WithTrailingDelimiter(buffer) : std::string("./");
}

}  // namespace

const std::string& ApplicationFolder() {
  static const std::string folder = [] {
    std::vector<char> buffer(PATH_MAX);
    const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    // readlink adds no terminating zero, hence the explicit length. A result that fills the buffer
    // may have been cut short, so it is rejected like an error and the current folder is used.
    if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) return CurrentFolder();
    const std::string path(buffer.data(), static_cast<size_t>(length));
    return path.substr(0, path.find_last_of('/') + 1);
  }();
  return folder;
}

std::string GetSpecialFolder(int folderId) {
  return GetSpecialFolder(folderId, ProcessEnvironment);
}

std::string GetSpecialFolder(int folderId, const TEnvironment& environment) {
  switch (folderId) {
    case SpecialFolderPersonal:
      return WithTrailingDelimiter(UserDocumentsFolder(environment));
    case SpecialFolderAppData:
      return WithTrailingDelimiter(ConfigHome(environment, environment("HOME")));
    case SpecialFolderCommonAppData:
      return WithTrailingDelimiter(FirstConfigDir(environment));
    default:
      return {};
  }
}

void ResolveStorageFolder(const std::string& markerFileName, const std::string& makerWord,
                          const std::string& productWord) {
  ResolveStorageFolder(markerFileName, makerWord, productWord, ApplicationFolder(), ProcessEnvironment);
}

void ResolveStorageFolder(const std::string& markerFileName, const std::string& makerWord,
                          const std::string& productWord, const std::string& applicationFolder,
                          const TEnvironment& environment) {
  StorageKind = skAppFolder;
  StorageFolder.clear();
  FormerStorageFolder.clear();

  std::string content;
  const std::string markerPath = applicationFolder + markerFileName;
  if (FileExists(markerPath)) {
    try {
      const std::vector<uint8_t> bytes = ReadFileBytes(markerPath, MaxConfigurationFileBytes);
      content.assign(bytes.begin(), bytes.end());
    } catch (const EStreamError&) {
      content.clear();  // unreadable counts as empty
    }
  }
  if (content.empty())
    StorageKind = skAppFolder;
  else if (SameMarker(content, "#ALL#"))
    StorageKind = skAllUsers;
  else if (SameMarker(content, "#USER#"))
    StorageKind = skCurrentUser;
  else
    StorageKind = skCustomPath;

  if (StorageKind == skCustomPath) {
    // A custom path gets no maker and product folders and has no former folder.
    StorageFolder = ExpandEnvVars(WithTrailingDelimiter(content), false, environment);
    return;
  }
  if (StorageKind == skAllUsers || StorageKind == skCurrentUser) {
    // Linux keeps settings in the XDG configuration folders; the documents folder is the user's own.
    StorageFolder =
        GetSpecialFolder(StorageKind == skAllUsers ? SpecialFolderCommonAppData : SpecialFolderAppData, environment);
    // GetSpecialFolder has already ended the path with "/". An empty result stays empty so that
    // the last line of this function can replace it.
    if (!StorageFolder.empty()) StorageFolder += makerWord + "/" + productWord + "/";
  }
  if (StorageKind == skCurrentUser) {
    FormerStorageFolder = GetSpecialFolder(SpecialFolderPersonal, environment);
    if (!FormerStorageFolder.empty()) FormerStorageFolder += makerWord + "/" + productWord + "/";
    // Both can be the same folder, for instance when the documents and configuration variables
    // name one path; there is then no second place to look.
    if (FormerStorageFolder == StorageFolder) FormerStorageFolder.clear();
  }
  // Serves the application-folder kind and also a kind whose folder was not found; StorageKind
  // still tells what the marker asked for.
  if (StorageFolder.empty()) StorageFolder = applicationFolder;
}

}  // namespace vantrel
