#include "core/ImageFileScanner.h"

#include <filesystem>
#include <system_error>

#include "core/FileNameOrder.h"
#include "core/FilePaths.h"
#include "core/ImageFormats.h"
#include "platform/Directories.h"

namespace vantrel {

namespace fs = std::filesystem;

namespace {

void ScanFolder(const fs::path& folder, bool recursive, const TFileNameOrder& order, std::vector<std::string>& files) {
  std::vector<fs::directory_entry> entries;
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    entries.push_back(*it);
    names.push_back(it->path().filename().string());
  }

  std::vector<fs::path> subfolders;
  const TKnownImageFormats& formats = KnownImageFormats();
  // The entries keep the kind the listing gave, so only links cost a look at the file system.
  for (size_t index : order.SortedIndices(names)) {
    const fs::directory_entry& entry = entries[index];
    std::error_code kindError;
    if (entry.is_symlink(kindError)) {
      // Through a link to its target: a link to a folder is neither scanned nor listed.
      if (!entry.is_regular_file(kindError)) continue;
    } else if (entry.is_directory(kindError)) {
      if (recursive) subfolders.push_back(entry.path());
      continue;
    } else if (kindError || !entry.is_regular_file(kindError)) {
      continue;
    }
    // ExtractFileExt, as the catalogue reads a name: ".png" is the extension of a file named ".png".
    if (!kindError && formats.IsKnownExtension(ExtractFileExt(names[index]))) files.push_back(entry.path().string());
  }
  for (const fs::path& subfolder : subfolders) ScanFolder(subfolder, recursive, order, files);
}

}  // namespace

std::vector<std::string> ScanImageFolder(const std::string& folder, bool recursive) {
  std::vector<std::string> files;
  const TFileNameOrder order;
  ScanFolder(AbsolutePath(folder), recursive, order, files);
  return files;
}

std::vector<std::string> CollectImageFiles(const std::vector<std::string>& paths, bool recursive) {
  std::vector<std::string> files;
  for (TCollectedImageFile& file : CollectImageFilesWithRoots(paths, recursive)) files.push_back(std::move(file.Path));
  return files;
}

std::vector<TCollectedImageFile> CollectImageFilesWithRoots(const std::vector<std::string>& paths, bool recursive) {
  std::vector<TCollectedImageFile> files;
  for (const std::string& path : paths) {
    if (DirectoryExists(path)) {
      const std::string root = AbsolutePath(path);
      for (std::string& found : ScanImageFolder(path, recursive)) files.push_back({std::move(found), root});
    } else {
      files.push_back({AbsolutePath(path), std::string()});
    }
  }
  return files;
}

}  // namespace vantrel
