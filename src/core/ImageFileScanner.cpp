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
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    names.push_back(it->path().filename().string());
  order.Sort(names);

  std::vector<fs::path> subfolders;
  const TKnownImageFormats& formats = KnownImageFormats();
  for (const std::string& name : names) {
    const fs::path path = folder / name;
    std::error_code kindError;
    const fs::file_status linkStatus = fs::symlink_status(path, kindError);
    if (kindError) continue;  // gone since the listing
    if (fs::is_directory(linkStatus)) {
      if (recursive) subfolders.push_back(path);
      continue;
    }
    // Through a link to its target: a link to a folder is neither scanned nor listed.
    const fs::file_status status = fs::is_symlink(linkStatus) ? fs::status(path, kindError) : linkStatus;
    // ExtractFileExt, as the catalogue reads a name: ".png" is the extension of a file named ".png".
    if (!kindError && fs::is_regular_file(status) && formats.IsKnownExtension(ExtractFileExt(name)))
      files.push_back(path.string());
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
  for (const std::string& path : paths) {
    if (DirectoryExists(path)) {
      std::vector<std::string> found = ScanImageFolder(path, recursive);
      files.insert(files.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    } else {
      files.push_back(AbsolutePath(path));
    }
  }
  return files;
}

}  // namespace vantrel
