#pragma once

#include <string>

namespace vantrel {

// Creates a folder with all missing parents; true when it exists afterwards as a folder.
bool ForceDirectories(const std::string& folder);
bool DirectoryExists(const std::string& path);
// True for an existing entry that is not a folder (a regular file, a device ...).
bool FileExists(const std::string& path);

}  // namespace vantrel
