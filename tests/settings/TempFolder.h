#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "support/ScratchFolder.h"

// The shared scratch folder with the settings tests' own helpers.
class TTempFolder : public vantrel::testing::TScratchFolder {
 public:
  std::string Path(const std::string& name) const { return File(name); }

  void Write(const std::string& name, const std::string& content) const {
    std::ofstream out(Path(name), std::ios::binary);
    out << content;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Names of every entry below the folder, relative to it.
  std::set<std::string> Entries() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(TScratchFolder::Path()))
      names.insert(std::filesystem::relative(entry.path(), TScratchFolder::Path()).string());
    return names;
  }
};
