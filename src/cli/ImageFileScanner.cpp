#include "cli/ImageFileScanner.h"

#include <filesystem>
#include <system_error>

#include "core/FilePaths.h"
#include "core/ImageFormats.h"
#include "platform/Directories.h"

namespace vantrel {

namespace {

void ScanFolder(const std::filesystem::path& folder, bool recursive, std::vector<std::string>& files) {
  std::vector<std::filesystem::path> subfolders;
  std::error_code error;
  // A folder that cannot be read, or stops being readable, gives what could be listed.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::filesystem::directory_entry& entry = *it;
    std::error_code kindError;
    if (entry.is_directory(kindError)) {
      // Linked folders are not followed: a link back up would never end.
      if (recursive && !entry.is_symlink(kindError)) subfolders.push_back(entry.path());
    } else if (KnownImageFormats().IsKnownExtension(ExtractFileExt(entry.path().string()))) {
      files.push_back(entry.path().string());
    }
  }
  for (const std::filesystem::path& subfolder : subfolders) ScanFolder(subfolder, recursive, files);
}

}  // namespace

std::vector<std::string> CollectImageFiles(const std::vector<std::string>& paths, bool recursive) {
  std::vector<std::string> files;
  for (const std::string& path : paths) {
    if (DirectoryExists(path))
      ScanFolder(path, recursive, files);
    else
      files.push_back(path);
  }
  return files;
}

}  // namespace vantrel
