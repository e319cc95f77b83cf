#pragma once

#include <string>
#include <vector>

namespace vantrel {

// The image files of a folder, as both front ends add a folder: its regular files whose
// extension the catalogue knows (letter case ignored; a file named ".png" has the extension
// png), then, when recursive, each subfolder the same way, depth first. Entries are taken
// in name order (TFileNameOrder), the subfolders as well. Only regular files count (a named
// pipe called x.jpg would block the worker), links to files included; a link to a folder is
// not followed, so a loop of links cannot trap the scan. A folder that cannot be read, or
// stops being readable, gives what could be listed, and the scan goes on. The paths are
// absolute (AbsolutePath of core/FilePaths.h).
std::vector<std::string> ScanImageFolder(const std::string& folder, bool recursive);

// A run's file list from paths in their order: each folder scanned by ScanImageFolder, any
// other path taken as a file as named, whatever its extension, so that a missing or
// unreadable one fails in the run instead of vanishing. Every path is made absolute.
std::vector<std::string> CollectImageFiles(const std::vector<std::string>& paths, bool recursive);

// A file of a run's list and the folder it was found in by a scan: the folder as given,
// made absolute; "" for a path taken as a file.
struct TCollectedImageFile {
  std::string Path;
  std::string ScanRoot;
};
// CollectImageFiles, each file with its scan root.
std::vector<TCollectedImageFile> CollectImageFilesWithRoots(const std::vector<std::string>& paths, bool recursive);

}  // namespace vantrel
