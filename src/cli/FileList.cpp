#include "cli/FileList.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/BatchOptions.h"

namespace vantrel {

namespace {

class TDescriptor {
 public:
  explicit TDescriptor(int handle, bool owned) : FHandle(handle), FOwned(owned) {}
  ~TDescriptor() {
    if (FOwned && FHandle >= 0) ::close(FHandle);
  }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  int Handle() const { return FHandle; }

 private:
  int FHandle;
  bool FOwned;
};

[[noreturn]] void CannotRead(const std::string& listName, int error) {
  throw EUsageError("cannot read the file list '" + listName + "' (--files-from): " + std::strerror(error));
}

}  // namespace

std::vector<std::string> ReadFileList(const std::string& listName, bool nulSeparated) {
  const bool standardInput = listName == "-";
  const TDescriptor input(standardInput ? STDIN_FILENO : ::open(listName.c_str(), O_RDONLY | O_CLOEXEC),
                          !standardInput);
  if (input.Handle() < 0) CannotRead(listName, errno);
  const char separator = nulSeparated ? '\0' : '\n';
  std::vector<std::string> paths;
  std::string current;
  size_t line = 0;
  // An entry ends: a line of a line list loses the CR of a CRLF end; a line that holds only
  // blanks names nothing; a NUL byte cannot be part of any name, so a line list holding one was
  // meant to be read with -0 (taken as it is, the bytes after the NUL would be lost).
  const auto finish = [&] {
    ++line;
    if (!nulSeparated) {
      if (!current.empty() && current.back() == '\r') current.pop_back();
      if (current.find('\0') != std::string::npos)
        throw EUsageError("line " + std::to_string(line) + " of the file list '" + listName +
                          "' (--files-from) holds a NUL byte; for a list of names separated by NUL bytes use -0");
      if (current.find_first_not_of(" \t\v\f\r") == std::string::npos) current.clear();
    }
    if (!current.empty()) paths.push_back(std::move(current));
    current.clear();
  };
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(input.Handle(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) CannotRead(listName, errno);
    if (got == 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      if (buffer[i] != separator)
        current += buffer[i];
      else
        finish();
    }
  }
  if (!current.empty()) finish();  // the last name needs no separator
  return paths;
}

}  // namespace vantrel
