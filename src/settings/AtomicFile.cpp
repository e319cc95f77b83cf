#include "settings/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include "platform/Format.h"

namespace vantrel {

namespace {

// Owns the temporary file until it has been renamed into place.
class TTemporaryFile {
public:
  TTemporaryFile(int handle, std::string fileName) : FHandle(handle), FFileName(std::move(fileName)) {}
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;
  ~TTemporaryFile() {
    if (FHandle >= 0) ::close(FHandle);
    if (!FCommitted) ::unlink(FFileName.c_str());
  }

  int Handle() const { return FHandle; }
  const std::string& FileName() const { return FFileName; }
  // Closes the descriptor; false when the close reports a failed write.
  bool Close() { return ::close(std::exchange(FHandle, -1)) == 0; }
  void Commit() { FCommitted = true; }

private:
  int FHandle;
  std::string FFileName;
  bool FCommitted = false;
};

bool WriteAll(int handle, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(handle, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string FolderOf(const std::string& fileName) {
  const size_t slash = fileName.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : fileName.substr(0, slash);
}

// O_EXCL with a name of our own rather than mkstemp, so that a new file gets
// the usual 0666 less umask instead of mkstemp's 0600.
int CreateTemporary(const std::string& fileName, std::string& temporaryName) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporaryName = fileName + Format(".%ld.%u.tmp", static_cast<long>(::getpid()), counter++);
    const int handle = ::open(temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (handle >= 0 || errno != EEXIST) return handle;
  }
  return -1;
}

}  // namespace

bool WriteFileAtomically(const std::string& fileName, std::span<const uint8_t> bytes) {
  std::string temporaryName;
  const int handle = CreateTemporary(fileName, temporaryName);
  if (handle < 0) return false;
  TTemporaryFile temporary(handle, temporaryName);

  struct stat existing {};
  if (::stat(fileName.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
    ::fchmod(temporary.Handle(), existing.st_mode & 07777);

  if (!WriteAll(temporary.Handle(), bytes)) return false;
  if (::fsync(temporary.Handle()) != 0) return false;
  if (!temporary.Close()) return false;
  if (::rename(temporary.FileName().c_str(), fileName.c_str()) != 0) return false;
  temporary.Commit();

  // Makes the rename itself durable; the new file is in place already, so a
  // folder that cannot be synced does not count as a failed save.
  const int folder = ::open(FolderOf(fileName).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

}  // namespace vantrel
