#pragma once

#include <sys/types.h>

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace vantrel {

// The files a run reads, known by their identity on the disk, so that no output is written
// onto one of them through a link: a symbolic link in the output folder that points at a
// source, or an output folder that is a link to the source's folder. (The plain case, a
// pattern that names the source itself, is the user's choice and asked about as any
// existing target is.) Added to on the main thread, asked on the workers'.
class TRunSources {
 public:
  void Add(const std::string& path);
  // The source that writing the target would replace although the target names another
  // path, or "" when there is none.
  std::string SourceBehindLink(const std::string& target) const;

 private:
  mutable std::mutex FMutex;
  std::map<std::pair<dev_t, ino_t>, std::string> FFiles;
};

}  // namespace vantrel
