/*
 * Reads an entry's times with statx and writes access and write times with utimensat, nanoseconds
 * unchanged.
 */
#include "platform/FileTimes.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace vantrel {

namespace {
TFileTime FromStatx(const struct statx_timestamp& t) { return {t.tv_sec, static_cast<int32_t>(t.tv_nsec)}; }
}  // namespace

std::optional<TFileTimes> GetFileTimes(const std::string& path) {
  struct statx info {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_ATIME | STATX_MTIME | STATX_BTIME, &info) != 0)
    return std::nullopt;
  TFileTimes times;
  // The bit is clear when the file system reports no birth time; Creation then stays empty instead
  // of holding a zero time.
  if (info.stx_mask & STATX_BTIME) times.Creation = FromStatx(info.stx_btime);
  times.LastAccess = FromStatx(info.stx_atime);
  times.LastWrite = FromStatx(info.stx_mtime);
  return times;
}

bool SetFileTimes(const std::string& path, const TFileTimes& times) {
  // utimensat takes the access time first, then the write time.
  const struct timespec values[2] = {{times.LastAccess.Seconds, times.LastAccess.Nanoseconds},
                                     {times.LastWrite.Seconds, times.LastWrite.Nanoseconds}};
  return ::utimensat(AT_FDCWD, path.c_str(), values, 0) == 0;
}

}  // namespace vantrel
