#include "core/RunSources.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

#include "core/FilePaths.h"

namespace vantrel {

namespace {

// The path with every link resolved; "" when it cannot be.
std::string Resolved(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  return resolved ? std::string(resolved.get()) : std::string();
}

}  // namespace

void TRunSources::Add(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return;
  const std::lock_guard<std::mutex> lock(FMutex);
  FFiles.emplace(std::make_pair(status.st_dev, status.st_ino), path);
}

std::string TRunSources::SourceBehindLink(const std::string& target) const {
  struct stat status {};
  if (::stat(target.c_str(), &status) != 0) return {};
  std::string source;
  {
    const std::lock_guard<std::mutex> lock(FMutex);
    const auto found = FFiles.find(std::make_pair(status.st_dev, status.st_ino));
    if (found == FFiles.end()) return {};
    source = found->second;
  }
  // A second hard link is a name of its own: replacing it leaves the source's name as it was.
  // So is the source's own name, however it is written.
  const std::string resolved = Resolved(target);
  if (resolved.empty() || resolved != Resolved(source)) return {};
  if (TidyPath(AbsolutePath(target)) == TidyPath(AbsolutePath(source))) return {};
  return source;
}

}  // namespace vantrel
