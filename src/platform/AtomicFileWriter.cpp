#include "platform/AtomicFileWriter.h"

#include <fcntl.h>
#include <stdio.h>  // renameat2
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <climits>
#include <cstdlib>
#include <random>
#include <string_view>

#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/TemporaryFiles.h"

namespace vantrel {

namespace {
std::atomic<TPermissionSetter> PermissionSetter{&::fchmod};

[[noreturn]] void ThrowUnableToCreate(const std::string& fileName, int error = errno) {
  throw EStreamError(Format("Unable to create file \"%s\"", fileName.c_str()) + (error != 0 ? SystemReason(error) : ""));
}

std::string RandomSuffix(std::mt19937_64& random) {
  static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix(6, ' ');
  for (char& c : suffix) c = letters[random() % (sizeof letters - 1)];
  return suffix;
}

// The temporary file's name holds the start of the target's name, cut so that the whole
// stays well inside the file system's name limit (255 bytes, less on some) and never in the
// middle of a UTF-8 character: a long target name must not make its temporary name invalid.
std::string TemporaryNamePart(const std::string& name) {
  constexpr size_t limit = 96;
  if (name.size() <= limit) return name;
  size_t length = limit;
  while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80) --length;
  return name.substr(0, length);
}

// The descriptor that a name of this process's own descriptors stands for (/dev/stdout,
// /dev/fd/3, /proc/self/fd/3), or -1.
int OwnDescriptor(const std::string& name) {
  if (name == "/dev/stdout") return STDOUT_FILENO;
  if (name == "/dev/stderr") return STDERR_FILENO;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    const std::string_view start(prefix);
    if (name.size() <= start.size() || name.compare(0, start.size(), start) != 0) continue;
    int descriptor = 0;
    for (size_t i = start.size(); i < name.size(); ++i) {
      if (name[i] < '0' || name[i] > '9' || descriptor > 100000000) return -1;
      descriptor = descriptor * 10 + (name[i] - '0');
    }
    return descriptor;
  }
  return -1;
}

void SyncFolder(const std::string& folder) {
  const int handle = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (handle < 0) return;
  ::fsync(handle);  // best effort: the data itself is already on the disk
  ::close(handle);
}
}  // namespace

bool WrittenInPlace(const std::string& name) {
  if (OwnDescriptor(name) >= 0) return true;
  struct stat entry {};
  return ::stat(name.c_str(), &entry) == 0 && !S_ISREG(entry.st_mode) && !S_ISDIR(entry.st_mode);
}

TAtomicFileWriter::TAtomicFileWriter(const std::string& targetFileName)
    : FTargetFileName(targetFileName), FDestinationPath(targetFileName) {
  // One of our own descriptors is written through a copy of it, so the data lands where
  // that descriptor writes, after what it wrote (--save-settings /dev/stdout > log). Even
  // when it is a regular file: replacing that would cut the descriptor off from the name.
  if (const int own = OwnDescriptor(targetFileName); own >= 0) {
    const int handle = ::fcntl(own, F_DUPFD_CLOEXEC, 0);
    if (handle < 0) ThrowUnableToCreate(FTargetFileName);
    FStream.emplace(TFileStream::Adopt(handle, FTargetFileName));
    FInPlace = true;
    return;
  }
  struct stat entry {};
  if (::lstat(targetFileName.c_str(), &entry) == 0) {
    if (S_ISLNK(entry.st_mode)) {
      // A link that leads nowhere, or in a circle, is an error: replacing it with a file
      // would lose the link.
      if (::stat(targetFileName.c_str(), &entry) != 0) ThrowUnableToCreate(FTargetFileName);
      // Through a link to a regular file, the file it points to is replaced; the link stays.
      if (S_ISREG(entry.st_mode)) {
        char resolved[PATH_MAX];
        if (!::realpath(targetFileName.c_str(), resolved)) ThrowUnableToCreate(FTargetFileName);
        FDestinationPath = resolved;
      }
    }
    if (S_ISDIR(entry.st_mode)) ThrowUnableToCreate(FTargetFileName, EISDIR);
    if (!S_ISREG(entry.st_mode)) {
      OpenInPlace();
      return;
    }
  }

  const size_t slash = FDestinationPath.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : FDestinationPath.substr(0, slash + 1);
  const std::string name = FDestinationPath.substr(folder.size());
  if (name.empty()) ThrowUnableToCreate(FTargetFileName, EISDIR);

  // A file that could not be opened for writing in place is not replaced either.
  if (::access(FDestinationPath.c_str(), F_OK) == 0 && ::access(FDestinationPath.c_str(), W_OK) != 0)
    ThrowUnableToCreate(FTargetFileName);

  // Seeded once a thread: a seed for every file showed in the profile of a run of small files.
  thread_local std::mt19937_64 random(std::random_device{}());
  int handle = -1;
  for (int attempt = 0; attempt < 100 && handle < 0; ++attempt) {
    FTemporaryFileName = folder + "." + TemporaryNamePart(name) + ".vantrel-" + RandomSuffix(random);
    // Mode 0666 lets the umask decide, as for a file created in place.
    handle = ::open(FTemporaryFileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (handle < 0 && errno != EEXIST) break;
  }
  if (handle < 0) {
    FTemporaryFileName.clear();
    ThrowUnableToCreate(FTargetFileName);
  }

  struct stat existing {};
  if (::stat(FDestinationPath.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
      PermissionSetter.load()(handle, existing.st_mode & 0777) != 0) {
    // The replacement would let in whom the old file kept out (a 0600 file become 0644): it
    // is not made, and the reason is told.
    const int error = errno;
    struct stat made {};
    if (::fstat(handle, &made) != 0 || (made.st_mode & 0777 & ~(existing.st_mode & 0777)) != 0) {
      ::close(handle);
      ::unlink(FTemporaryFileName.c_str());
      FTemporaryFileName.clear();
      throw EStreamError(Format("Unable to create file \"%s\": the permissions of the file it replaces could not "
                                "be given to it (%s)",
                                FTargetFileName.c_str(), std::strerror(error)));
    }
  }
  // Known to the handler of a second Ctrl+C, which ends the program without destructors.
  FTemporaryTicket = RegisterTemporaryFile(FTemporaryFileName);
  // The data goes through the descriptor of the exclusive create: opening the name again
  // could reach another file, had someone swapped it meanwhile.
  FStream.emplace(TFileStream::Adopt(handle, FTemporaryFileName));
}

void TAtomicFileWriter::OpenInPlace() {
  // A device, a FIFO or a socket is written as it is: replacing it with a file would break
  // it (/dev/null, /dev/stdout). A FIFO without a reader fails instead of waiting for one.
  const int handle = ::open(FTargetFileName.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat opened {};
  if (handle >= 0 && ::fstat(handle, &opened) == 0 && !S_ISREG(opened.st_mode) && !S_ISDIR(opened.st_mode)) {
    ::fcntl(handle, F_SETFL, ::fcntl(handle, F_GETFL) & ~O_NONBLOCK);
    FStream.emplace(TFileStream::Adopt(handle, FTargetFileName));
    FInPlace = true;
    return;
  }
  // Also a name that became a regular file since it was looked at: in place, its old data
  // would remain past the end of the new.
  const int error = handle < 0 ? errno : 0;
  if (handle >= 0) ::close(handle);
  ThrowUnableToCreate(FTargetFileName, error);
}

TAtomicFileWriter::~TAtomicFileWriter() {
  if (FCommitted || FTemporaryFileName.empty()) return;
  FStream.reset();
  ::unlink(FTemporaryFileName.c_str());
  ForgetTemporaryFile(FTemporaryTicket);
}

bool TAtomicFileWriter::Prepare(const std::function<void(const std::string& temporaryFileName)>& beforeRename) {
  if (!FPrepared) {
    FStream->Close();
    FPrepared = true;
    if (FInPlace) {
      FCommitted = true;
      return false;
    }
    if (beforeRename) beforeRename(FTemporaryFileName);
  }
  return !FCommitted;
}

void TAtomicFileWriter::Finish() {
  FCommitted = true;
  ForgetTemporaryFile(FTemporaryTicket);
  FTemporaryTicket = -1;
  const size_t slash = FDestinationPath.rfind('/');
  SyncFolder(slash == std::string::npos ? std::string() : FDestinationPath.substr(0, slash + 1));
}

void TAtomicFileWriter::Commit(const std::function<void(const std::string& temporaryFileName)>& beforeRename) {
  if (!Prepare(beforeRename)) return;
  if (::rename(FTemporaryFileName.c_str(), FDestinationPath.c_str()) != 0) ThrowUnableToCreate(FTargetFileName);
  Finish();
}

bool TAtomicFileWriter::CommitUnlessExists(
    const std::function<void(const std::string& temporaryFileName)>& beforeRename) {
  // Written in place: the data went to the device (or descriptor) as it came.
  if (!Prepare(beforeRename)) return true;
  switch (RenameNoReplace(FTemporaryFileName, FDestinationPath)) {
    case TRenameResult::Renamed:
      Finish();
      return true;
    case TRenameResult::TargetExists:
      return false;
    case TRenameResult::Failed:
      break;
  }
  ThrowUnableToCreate(FTargetFileName);
}

void SetPermissionSetter(TPermissionSetter setter) {
  PermissionSetter.store(setter ? setter : &::fchmod);
}

TRenameResult RenameNoReplace(const std::string& from, const std::string& to, bool withLink) {
  if (!withLink) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return TRenameResult::Renamed;
    if (errno == EEXIST) return TRenameResult::TargetExists;
    // Only a file system (or kernel) without the flag goes on to the link.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return TRenameResult::Failed;
  }
  if (::link(from.c_str(), to.c_str()) != 0) {
    if (errno == EEXIST) return TRenameResult::TargetExists;
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return TRenameResult::Failed;
    // Neither way exists on this file system (no hard links either): the check and the
    // rename, as close together as it allows.
    struct stat existing {};
    if (::lstat(to.c_str(), &existing) == 0) return TRenameResult::TargetExists;
    return ::rename(from.c_str(), to.c_str()) == 0 ? TRenameResult::Renamed : TRenameResult::Failed;
  }
  // The output is in place under its name; the second name goes. Should that fail, the
  // temporary name is left over, which is harmless beside a complete output.
  ::unlink(from.c_str());
  return TRenameResult::Renamed;
}

}  // namespace vantrel
