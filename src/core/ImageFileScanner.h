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
//
// outputFolder, when not empty, is the name of a subfolder passed over in every scanned
// folder (the output folder of OutputFolderOfPattern); each one passed over is added to
// passedOver, when given.
std::vector<std::string> ScanImageFolder(const std::string& folder, bool recursive,
                                         const std::string& outputFolder = std::string(),
                                         std::vector<std::string>* passedOver = nullptr);
// The same, passing over every subfolder named by one of outputFolders (a run of several
// outputs, each with a pattern of its own); empty names are none.
std::vector<std::string> ScanImageFolder(const std::string& folder, bool recursive,
                                         const std::vector<std::string>& outputFolders,
                                         std::vector<std::string>* passedOver = nullptr);

// The folder a relative pattern writes into inside each source's folder: its first folder
// ("Resized" of "Resized/%FILE%"), when that is plain text (no tag, not "." or ".."); else
// "". A recursive scan passes over it, so that a second run does not take the first one's
// outputs for sources.
std::string OutputFolderOfPattern(const std::string& pattern);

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
// outputFolder and passedOver as for ScanImageFolder.
std::vector<TCollectedImageFile> CollectImageFilesWithRoots(const std::vector<std::string>& paths, bool recursive,
                                                            const std::string& outputFolder = std::string(),
                                                            std::vector<std::string>* passedOver = nullptr);
std::vector<TCollectedImageFile> CollectImageFilesWithRoots(const std::vector<std::string>& paths, bool recursive,
                                                            const std::vector<std::string>& outputFolders,
                                                            std::vector<std::string>* passedOver = nullptr);

// Removes each later entry of a file met before in the list (the same path, or the same file
// on the disk by another path or a link), so that a file given twice, or as itself and in its
// folder, is processed once. Gives the paths removed, in their order.
std::vector<std::string> RemoveRepeatedFiles(std::vector<TCollectedImageFile>& files);

}  // namespace vantrel
