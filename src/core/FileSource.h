#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vantrel {

// Where a run takes its files from, one at a time, on the main thread. The run asks for the
// count again before each file, so a list that grows during the run (files dropped on the
// window) is worked through to its new end.
class TFileSource {
 public:
  virtual ~TFileSource() = default;
  // The number of files now.
  virtual int Count() const = 0;
  // The path of file index, 0 <= index < Count().
  virtual std::string FileName(int index) const = 0;
  // The folder that was added or scanned to find file index; "" for a file added by itself.
  virtual std::string ScanRoot(int) const { return {}; }
};

// A list fixed before the run (the console's).
class TFileList final : public TFileSource {
 public:
  explicit TFileList(std::vector<std::string> files) : FFiles(std::move(files)) {}
  // roots: the scan root of each file (as many as files, or none).
  TFileList(std::vector<std::string> files, std::vector<std::string> roots)
      : FFiles(std::move(files)), FRoots(std::move(roots)) {}
  int Count() const override { return static_cast<int>(FFiles.size()); }
  std::string FileName(int index) const override { return FFiles[static_cast<size_t>(index)]; }
  std::string ScanRoot(int index) const override {
    return static_cast<size_t>(index) < FRoots.size() ? FRoots[static_cast<size_t>(index)] : std::string();
  }

 private:
  std::vector<std::string> FFiles;
  std::vector<std::string> FRoots;
};

}  // namespace vantrel
