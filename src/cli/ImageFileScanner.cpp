#include "cli/ImageFileScanner.h"

#include <filesystem>
#include <system_error>

#include "core/FilePaths.h"
#include "core/ImageFormats.h"
#include "platform/Directories.h"

namespace vantrel {

namespace {

// The window lists full paths: the output name is made absolute against the source's folder,
// and %PARENT% and an empty pattern need that folder, which a bare "a.jpg" does not show.
// Only "." segments are dropped; ".." stays, since it means something else behind a link.
std::string FullPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return path;
  std::filesystem::path result;
  for (const std::filesystem::path& part : absolute)
    if (part != ".") result /= part;
  if (!absolute.has_filename()) result /= "";  // keep a trailing "/"
  return result.string();
}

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
    } else if (entry.is_regular_file(kindError) &&
               KnownImageFormats().IsKnownExtension(ExtractFileExt(entry.path().string()))) {
      // Only regular files: opening a named pipe that happens to be called x.jpg would wait forever.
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
      ScanFolder(FullPath(path), recursive, files);
    else
      files.push_back(FullPath(path));
  }
  return files;
}

}  // namespace vantrel
