#pragma once

#include <string>
#include <vector>

namespace vantrel {

// The run's file list from the paths of the command line, in their order. A folder is
// scanned as the window scans one: its files with a known image extension (letter case
// ignored) in listing order, then, when recursive, each subfolder the same way, depth
// first; only regular files count. Every other path is taken as a file as named, whatever
// its extension, so a missing or unreadable one fails in the run instead of vanishing.
// Every path is made absolute against the current folder, as the window lists them.
std::vector<std::string> CollectImageFiles(const std::vector<std::string>& paths, bool recursive);

}  // namespace vantrel
