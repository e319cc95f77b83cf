/*
 * Byte streams over a file descriptor, an owned growing buffer and a borrowed view, followed by a
 * size-limited loader for whole files. The TStream helpers work only through the virtual Read,
 * Seek and Size, so they serve each kind of stream alike. The file stream leaves its position to
 * the kernel, while the two in-memory streams keep their own and share ResolveSeek and ReadAt.
 * Failures come out as EStreamError. A file's writer must call Close to learn of late write
 * errors, because the destructor closes without reporting.
 */
#include "platform/Stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/Exception.h"
#include "platform/Format.h"

namespace vantrel {

namespace {
[[noreturn]] void ThrowReadError() {
  throw EStreamError("Stream read error");
}
[[noreturn]] void ThrowWriteError() {
  throw EStreamError("Stream write error");
}
// A file's read or write failed: which file, and the system's reason (a full disk, a
// removed medium, an I/O error).
[[noreturn]] void ThrowFileError(const char* what, const std::string& fileName, int error) {
  throw EStreamError(Format("Unable to %s file \"%s\"", what, fileName.c_str()) + SystemReason(error));
}

// A target past the end is accepted and only a negative one throws. With size 10, offset -4 from
// End gives 6, while -11 gives -1 and throws.
int64_t ResolveSeek(int64_t offset, TSeekOrigin origin, int64_t current, int64_t size) {
  int64_t base = origin == TSeekOrigin::Beginning ? 0 : origin == TSeekOrigin::Current ? current : size;
  const int64_t target = base + offset;
  if (target < 0) throw EStreamError("Stream seek error");
  return target;
}

size_t ReadAt(std::span<const uint8_t> bytes, size_t& position, void* buffer, size_t count) {
  // A seek may have left the position past the end; without this test the subtraction below would
  // wrap to a huge count.
  if (position >= bytes.size()) return 0;
  const size_t n = std::min(count, bytes.size() - position);
  if (n == 0) return 0;  // buffer may be null for an empty read
  std::memcpy(buffer, bytes.data() + position, n);
  position += n;
  return n;
}
}  // namespace

// Measures by seeking to the end and back, so the stream must be seekable; the position is
// restored before returning.
int64_t TStream::Size() {
  const int64_t position = Position();
  const int64_t size = Seek(0, TSeekOrigin::End);
  SetPosition(position);
  return size;
}

// On a short read the bytes that did arrive are already in the buffer and the position has moved
// past them when this throws.
void TStream::ReadBuffer(void* buffer, size_t count) {
  if (Read(buffer, count) != count) ThrowReadError();
}

std::vector<uint8_t> TStream::ReadRemaining() {
  const int64_t position = Position();
  const int64_t size = Size();
  // A position past the end gives a negative difference, which is held at 0 before it becomes an
  // unsigned length.
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(0, size - position)));
  const size_t got = Read(bytes.data(), bytes.size());
  bytes.resize(got);
  // A stream that grew meanwhile (or reports no size) is read to its real end.
  uint8_t chunk[65536];
  for (size_t n; (n = Read(chunk, sizeof chunk)) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
  return bytes;
}

// --- TFileStream ---

TFileStream TFileStream::Open(const std::string& fileName) {
  const int handle = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat info {};
  // A read-only open of a directory succeeds, so it has to be turned down here.
  if (handle >= 0 && (::fstat(handle, &info) != 0 || S_ISDIR(info.st_mode))) {
    // Saved before close can change errno. After a failed fstat the zeroed info is no directory,
    // so errno is the one taken.
    const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
    ::close(handle);
    throw EStreamError(Format("Unable to open file \"%s\"", fileName.c_str()) + SystemReason(error));
  }
  if (handle < 0) throw EStreamError(Format("Unable to open file \"%s\"", fileName.c_str()) + SystemReason(errno));
  return TFileStream(handle, fileName);
}

TFileStream TFileStream::OpenRegular(const std::string& fileName) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; O_NOCTTY keeps a terminal
  // device from becoming ours. Neither matters for the regular file that is then kept.
  const int handle = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat info {};
  if (handle >= 0 && ::fstat(handle, &info) == 0 && S_ISREG(info.st_mode)) {
    ::fcntl(handle, F_SETFL, ::fcntl(handle, F_GETFL) & ~O_NONBLOCK);
    return TFileStream(handle, fileName);
  }
  // 0 marks a file that did open but was turned down; there is then no open error to report.
  const int error = handle < 0 ? errno : 0;
  if (handle >= 0) ::close(handle);
  throw EStreamError(Format("Unable to open file \"%s\"", fileName.c_str()) +
                     (error != 0 ? SystemReason(error) : std::string(": Not a regular file")));
}

TFileStream TFileStream::Create(const std::string& fileName) {
  const int handle = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (handle < 0) throw EStreamError(Format("Unable to create file \"%s\"", fileName.c_str()) + SystemReason(errno));
  return TFileStream(handle, fileName);
}

// The source is left with -1, so its destructor closes nothing and the descriptor keeps a single
// owner.
TFileStream::TFileStream(TFileStream&& other) noexcept
    : FHandle(std::exchange(other.FHandle, -1)), FFileName(std::move(other.FFileName)) {}

TFileStream& TFileStream::operator=(TFileStream&& other) noexcept {
  // Without this test a self-move would close the descriptor and then keep its stale number.
  if (this != &other) {
    if (FHandle >= 0) ::close(FHandle);
    FHandle = std::exchange(other.FHandle, -1);
    FFileName = std::move(other.FFileName);
  }
  return *this;
}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

// The system may deliver less than asked, say 60 of 100 bytes, so it is asked again until the
// count is met or it returns 0. Callers can therefore take a short result as the end of the file.
size_t TFileStream::Read(void* buffer, size_t count) {
  size_t done = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  while (done < count) {
    const ssize_t n = ::read(FHandle, out + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowFileError("read", FFileName, errno);
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

// Repeats after partial writes until everything is handed over. When it throws, the earlier part
// may already be in the file.
void TFileStream::Write(const void* buffer, size_t count) {
  size_t done = 0;
  const auto* in = static_cast<const uint8_t*>(buffer);
  while (done < count) {
    const ssize_t n = ::write(FHandle, in + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowFileError("write", FFileName, errno);
    }
    done += static_cast<size_t>(n);
  }
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  const int whence = origin == TSeekOrigin::Beginning ? SEEK_SET : origin == TSeekOrigin::Current ? SEEK_CUR : SEEK_END;
  const off_t result = ::lseek(FHandle, offset, whence);
  if (result < 0) throw EStreamError("Stream seek error");
  return result;
}

// Asking the descriptor leaves the position alone; seeking is only the fallback.
int64_t TFileStream::Size() {
  struct stat info {};
  if (::fstat(FHandle, &info) != 0) return TStream::Size();
  return info.st_size;
}

void TFileStream::Close() {
  if (FHandle < 0) return;
  // Given up before anything can throw, so neither the destructor nor a second Close closes the
  // same number again.
  const int handle = std::exchange(FHandle, -1);
  // The last of the data may only fail to reach the disk here (a full disk on NFS, a quota).
  int error = 0;
  // EINVAL and EROFS mean the descriptor does not support syncing, not that data was lost.
  if (::fsync(handle) != 0 && errno != EINVAL && errno != EROFS) error = errno;
  // Closes even after a failed sync, and the first error is the one reported.
  if (::close(handle) != 0 && error == 0) error = errno;
  if (error != 0) ThrowFileError("write", FFileName, error);
}

// --- TMemoryStream ---

size_t TMemoryStream::Read(void* buffer, size_t count) {
  return ReadAt(FBytes, FPosition, buffer, count);
}

void TMemoryStream::Write(const void* buffer, size_t count) {
  if (count == 0) return;
  // Grows only by what passes the end: 5 bytes at position 8 of 10 make 13. After a seek past the
  // end, the gap is filled with zeros.
  if (FPosition + count > FBytes.size()) FBytes.resize(FPosition + count);
  std::memcpy(FBytes.data() + FPosition, buffer, count);
  FPosition += count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  // ResolveSeek throws before the assignment, so a refused seek leaves the position as it was.
  FPosition = static_cast<size_t>(ResolveSeek(offset, origin, static_cast<int64_t>(FPosition), Size()));
  return static_cast<int64_t>(FPosition);
}

// --- TBytesViewStream ---

size_t TBytesViewStream::Read(void* buffer, size_t count) {
  return ReadAt(FBytes, FPosition, buffer, count);
}

void TBytesViewStream::Write(const void*, size_t) {
  ThrowWriteError();
}

int64_t TBytesViewStream::Seek(int64_t offset, TSeekOrigin origin) {
  FPosition = static_cast<size_t>(ResolveSeek(offset, origin, static_cast<int64_t>(FPosition), Size()));
  return static_cast<int64_t>(FPosition);
}

std::vector<uint8_t> ReadFileBytes(const std::string& fileName, size_t maxBytes) {
  TFileStream stream = TFileStream::OpenRegular(fileName);
  // SIZE_MAX stands for no limit.
  if (maxBytes == SIZE_MAX) return stream.ReadRemaining();
  const int64_t size = stream.Size();
  if (size > 0 && static_cast<uint64_t>(size) > maxBytes)
    throw EStreamError(Format("File \"%s\" is larger than %zu bytes", fileName.c_str(), maxBytes));
  std::vector<uint8_t> bytes;
  if (size > 0) bytes.reserve(static_cast<size_t>(size));
  // Read in chunks whatever the size says: a file may grow while it is read.
  uint8_t chunk[65536];
  for (;;) {
    size_t n = 0;
    try {
      n = stream.Read(chunk, sizeof chunk);
    } catch (const EStreamError&) {
      throw EStreamError(Format("Unable to read file \"%s\"", fileName.c_str()));
    }
    if (n == 0) break;
    // Compared with the room left, which cannot wrap because the bytes held never exceed maxBytes.
    // A file of exactly maxBytes passes; one byte more throws.
    if (n > maxBytes - bytes.size())
      throw EStreamError(Format("File \"%s\" is larger than %zu bytes", fileName.c_str(), maxBytes));
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  return bytes;
}

}  // namespace vantrel
