// libFuzzer harness for the storage marker file (ResolveStorageFolder reading
// "Storage.ini", and the user-dirs.dirs file it may consult for "#USER#").
// Built as a CMake target with -DVANTREL_FUZZERS=ON (clang); seeds in seeds/storage_ini/.
//
// Input: the marker file's bytes, a zero byte, then the user-dirs.dirs bytes.
// Both files are written to a private temporary folder; the environment is a
// fixed table pointing into it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "settings/Environment.h"
#include "settings/StorageFolder.h"

namespace {

const std::string& Folder();

void RemoveFolder() {
  std::remove((Folder() + "config/user-dirs.dirs").c_str());
  std::remove((Folder() + "config").c_str());
  std::remove((Folder() + "Storage.ini").c_str());
  std::remove(Folder().c_str());
}

const std::string& Folder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/vantrel-storage-fuzz-XXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    const std::string path = std::string(pattern) + "/";
    ::mkdir((path + "config").c_str(), 0700);
    return path;
  }();
  static const bool cleanup = std::atexit(RemoveFolder) == 0;
  (void)cleanup;
  return folder;
}

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* split = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t markerSize = split ? static_cast<size_t>(split - data) : size;
  WriteFile(Folder() + "Storage.ini", data, markerSize);
  const size_t restStart = split ? markerSize + 1 : size;
  WriteFile(Folder() + "config/user-dirs.dirs", data + restStart, size - restStart);

  const vantrel::TEnvironment environment = [](const std::string& name) -> std::string {
    if (name == "HOME") return Folder() + "home";
    if (name == "XDG_CONFIG_HOME") return Folder() + "config";
    if (name == "USER") return "fuzz";
    if (name == "EMPTY") return "";
    return "%" + name + "%value";  // values that look like further variables stay unexpanded
  };
  vantrel::ResolveStorageFolder("Storage.ini", "Vantrel", "Vantrel", Folder(), environment);
  if (vantrel::StorageFolder.empty() || vantrel::StorageFolder.back() != '/') std::abort();
  return 0;
}
