/*
 * Tests paths with stat, so a symbolic link counts as what it points to, and creates folder chains
 * parent first, reporting failure as false.
 */
#include "platform/Directories.h"

#include <sys/stat.h>

#include <cerrno>

namespace vantrel {

bool DirectoryExists(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool FileExists(const std::string& path) {
  struct stat info {};
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool ForceDirectories(const std::string& folder) {
  if (folder.empty()) return false;
  if (DirectoryExists(folder)) return true;
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.find_last_of('/');
  // For "/a/b" this recurses to "/a", where the slash at 0 ends the recursion.
  if (slash != std::string::npos && slash > 0 && !ForceDirectories(path.substr(0, slash))) return false;
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  if (errno != EEXIST) return false;
  // Another process may have made the folder since the first check; that counts as success.
  if (DirectoryExists(path)) return true;
  errno = ENOTDIR;  // a file stands where a folder should be: errno tells the caller why
  return false;
}

}  // namespace vantrel
