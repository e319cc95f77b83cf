#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantrel {

// A point in time as the file system keeps it: UTC, seconds and nanoseconds
// since the epoch. No conversion to local time is needed to copy a time, so a
// copied time is exact to the nanosecond.
struct TFileTime {
  int64_t Seconds = 0;
  int32_t Nanoseconds = 0;
  friend bool operator==(const TFileTime&, const TFileTime&) = default;
};

struct TFileTimes {
  std::optional<TFileTime> Creation;  // birth time, where the file system keeps one
  TFileTime LastAccess;
  TFileTime LastWrite;
};

// The times of any directory entry (a link itself is not followed); nullopt when
// there is no such entry.
std::optional<TFileTimes> GetFileTimes(const std::string& path);

// Sets last-access and last-write. Linux offers no way to set a birth time, so
// Creation is left as the system set it. False when the times cannot be set.
bool SetFileTimes(const std::string& path, const TFileTimes& times);

}  // namespace vantrel
