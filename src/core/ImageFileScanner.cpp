/*
 * Turns folders and paths into a run's ordered list of image files. CollectImageFilesWithRoots
 * hands each folder to ScanImageFolder and takes other paths as they are, while CollectImageFiles
 * drops the roots from its result. ScanImageFolder prepares a TScan that the recursive ScanFolder
 * passes down unchanged, and all levels append to one result vector. RemoveRepeatedFiles works on
 * the finished list, and OutputFolderOfPattern gives the folder name that a scan can be told to
 * pass over.
 */
#include "core/ImageFileScanner.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "core/FileNameOrder.h"
#include "core/FilePaths.h"
#include "core/ImageFormats.h"
#include "platform/Directories.h"

namespace vantrel {

namespace fs = std::filesystem;

namespace {

// Settings shared by all levels of one scan. Order and OutputFolders are references, so what they
// refer to must outlive the scan; ScanImageFolder keeps both as locals. PassedOver may be null.
struct TScan {
  bool Recursive;
  const TFileNameOrder& Order;
  const std::vector<std::string>& OutputFolders;
  std::vector<std::string>* PassedOver;
};

// Lists the whole folder first, then sorts, then classifies. An error in opening or reading the
// folder ends the listing loop without a throw, and the entries gathered so far are still used.
void ScanFolder(const fs::path& folder, const TScan& scan, std::vector<std::string>& files) {
  std::vector<fs::directory_entry> entries;
  // Parallel to entries: the sorted indices address both vectors, so each entry must add to both.
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    entries.push_back(*it);
    names.push_back(it->path().filename().string());
  }

  // Held back until the loop ends, so a folder's own files come before those of its subfolders.
  std::vector<fs::path> subfolders;
  const TKnownImageFormats& formats = KnownImageFormats();
  // The entries keep the kind the listing gave, so only links cost a look at the file system.
  for (size_t index : scan.Order.SortedIndices(names)) {
    const fs::directory_entry& entry = entries[index];
    std::error_code kindError;
    if (entry.is_symlink(kindError)) {
      // Through a link to its target: a link to a folder is neither scanned nor listed.
      if (!entry.is_regular_file(kindError)) continue;
    } else if (entry.is_directory(kindError)) {
      if (!scan.Recursive) continue;
      // Compares the bare name exactly, letter case included, at each depth. A scan that is not
      // recursive has already skipped the folder, so it reports nothing in PassedOver.
      if (std::find(scan.OutputFolders.begin(), scan.OutputFolders.end(), names[index]) != scan.OutputFolders.end()) {
        if (scan.PassedOver) scan.PassedOver->push_back(entry.path().string());
        continue;
      }
      subfolders.push_back(entry.path());
      continue;
    } else if (kindError || !entry.is_regular_file(kindError)) {
      continue;
    }
    // ExtractFileExt, as the catalogue reads a name: ".png" is the extension of a file named ".png".
    if (!kindError && formats.IsKnownExtension(ExtractFileExt(names[index]))) files.push_back(entry.path().string());
  }
  for (const fs::path& subfolder : subfolders) ScanFolder(subfolder, scan, files);
}

}  // namespace

namespace {

std::vector<std::string> FolderList(const std::string& outputFolder) {
  return outputFolder.empty() ? std::vector<std::string>{} : std::vector<std::string>{outputFolder};
}

}  // namespace

std::vector<std::string> ScanImageFolder(const std::string& folder, bool recursive,
                                         const std::vector<std::string>& outputFolders,
                                         std::vector<std::string>* passedOver) {
  std::vector<std::string> files;
  const TFileNameOrder order;
  std::vector<std::string> folders;
  // Only names with text reach the scan, so an empty list means that no subfolder is passed over.
  for (const std::string& name : outputFolders)
    if (!name.empty()) folders.push_back(name);
  ScanFolder(AbsolutePath(folder), TScan{recursive, order, folders, passedOver}, files);
  return files;
}

std::vector<std::string> ScanImageFolder(const std::string& folder, bool recursive, const std::string& outputFolder,
                                         std::vector<std::string>* passedOver) {
  return ScanImageFolder(folder, recursive, FolderList(outputFolder), passedOver);
}

// An entry stays only when both its path and its device and inode pair are new. For a.jpg, a link
// to it called b.jpg, and a.jpg again, the first stays and the other two are removed.
std::vector<std::string> RemoveRepeatedFiles(std::vector<TCollectedImageFile>& files) {
  std::set<std::string> paths;
  std::set<std::pair<dev_t, ino_t>> identities;
  std::vector<std::string> removed;
  std::vector<TCollectedImageFile> kept;
  kept.reserve(files.size());
  for (TCollectedImageFile& file : files) {
    struct stat info {};
    // stat follows links, so a link has the identity of its target.
    const bool exists = ::stat(file.Path.c_str(), &info) == 0;
    const bool newPath = paths.insert(file.Path).second;
    // A path that stat cannot read skips the identity set. Otherwise its zeroed info would make
    // two different missing files look like one; they are compared by path alone.
    const bool newFile = !exists || identities.insert({info.st_dev, info.st_ino}).second;
    if (newPath && newFile) {
      kept.push_back(std::move(file));
    } else {
      removed.push_back(file.Path);
    }
  }
  files = std::move(kept);
  return removed;
}

// Walks the segments that end in a delimiter and returns the first one that names a folder. For "
// ./Resized/%FILE%" it skips the blank, passes over "." and returns "Resized"; "%FILE%" alone has
// no delimiter and gives "".
std::string OutputFolderOfPattern(const std::string& pattern) {
  std::string text = pattern;
  std::replace(text.begin(), text.end(), '\\', PathDelimiter);  // as the name is made
  size_t start = 0;
  while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
  if (start >= text.size() || text[start] == PathDelimiter) return {};  // absolute: outside every scan
  for (;;) {
    const size_t end = text.find(PathDelimiter, start);
    if (end == std::string::npos) return {};  // no folder: the outputs lie beside the sources
    const std::string segment = text.substr(start, end - start);
    start = end + 1;
    if (segment.empty() || segment == ".") continue;
    // The name of such a folder is not known from the pattern alone, so there is nothing to pass
    // over.
    if (segment == ".." || segment.find('%') != std::string::npos) return {};
    return segment;
  }
}

std::vector<std::string> CollectImageFiles(const std::vector<std::string>& paths, bool recursive) {
  std::vector<std::string> files;
  for (TCollectedImageFile& file : CollectImageFilesWithRoots(paths, recursive)) files.push_back(std::move(file.Path));
  return files;
}

std::vector<TCollectedImageFile> CollectImageFilesWithRoots(const std::vector<std::string>& paths, bool recursive,
                                                            const std::string& outputFolder,
                                                            std::vector<std::string>* passedOver) {
  return CollectImageFilesWithRoots(paths, recursive, FolderList(outputFolder), passedOver);
}

std::vector<TCollectedImageFile> CollectImageFilesWithRoots(const std::vector<std::string>& paths, bool recursive,
                                                            const std::vector<std::string>& outputFolders,
                                                            std::vector<std::string>* passedOver) {
  std::vector<TCollectedImageFile> files;
  for (const std::string& path : paths) {
    if (DirectoryExists(path)) {
      // The same absolute root goes to every file found below it, however deep the file lies.
      const std::string root = AbsolutePath(path);
      for (std::string& found : ScanImageFolder(path, recursive, outputFolders, passedOver))
        files.push_back({std::move(found), root});
    } else {
      files.push_back({AbsolutePath(path), std::string()});
    }
  }
  return files;
}

}  // namespace vantrel
