#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace vantrel {

class TMemoryBudget;

// Memory a file holds of a budget while it is processed; given back when the lease ends.
class TMemoryLease {
 public:
  TMemoryLease() = default;
  TMemoryLease(TMemoryLease&& other) noexcept;
  TMemoryLease& operator=(TMemoryLease&& other) noexcept;
  TMemoryLease(const TMemoryLease&) = delete;
  TMemoryLease& operator=(const TMemoryLease&) = delete;
  ~TMemoryLease();

  int64_t Bytes() const { return FBytes; }
  // Gives the memory back now.
  void Release();
  // Gives back all but bytes of it now (all of it for 0 or less); nothing when it holds no more.
  void ShrinkTo(int64_t bytes);

 private:
  friend class TMemoryBudget;
  TMemoryLease(TMemoryBudget* budget, int64_t bytes) : FBudget(budget), FBytes(bytes) {}
  TMemoryBudget* FBudget = nullptr;
  int64_t FBytes = 0;
};

// The memory a run lets the files it processes at once hold together. Each worker asks for
// a file's estimated cost before it loads the file and waits while the others hold too
// much; requests are served in the order they were made, so a large file is not starved
// by small ones passing it. A file costing more than the whole budget waits until nothing
// is held and then runs alone. Shared by the run's workers; every call is thread-safe.
class TMemoryBudget {
 public:
  explicit TMemoryBudget(int64_t bytes);
  TMemoryBudget(const TMemoryBudget&) = delete;
  TMemoryBudget& operator=(const TMemoryBudget&) = delete;

  int64_t Bytes() const { return FBytes; }
  int64_t Held() const;
  // Requests waiting in line now.
  int64_t Waiting() const;
  // Blocks until the cost fits (counted as 1 byte at least). The lease must end before the budget does.
  TMemoryLease Acquire(int64_t cost);
  // Adds extra bytes to a lease of this budget without waiting: only when nobody waits in line
  // and they fit now. Gives whether the lease grew; otherwise it is left as it was.
  bool TryGrow(TMemoryLease& lease, int64_t extra);

 private:
  friend class TMemoryLease;
  void Release(int64_t bytes);

  const int64_t FBytes;
  mutable std::mutex FLock;
  std::condition_variable FChanged;
  int64_t FHeld = 0;
  uint64_t FNextTicket = 0;  // the next request's place in the queue
  uint64_t FServing = 0;     // the place of the request served next
};

// The default budget of a run: half of the memory available now (MemAvailable of
// /proc/meminfo, or what the memory cgroup of this process has left below its limit when
// that is less: cgroup v2 memory.max, v1 memory.limit_in_bytes, of its group and the groups
// above; or the room left below the process's address-space limit, ulimit -v, when that is
// less still). At least 64 MiB.
int64_t DefaultMemoryBudget();

// The bytes the process may still map below its address-space limit (RLIMIT_AS); 2^62
// without a limit.
int64_t AddressSpaceRoom();

// From the files given (tests use their own /proc and /sys copies): MemAvailable, and the
// room below the tightest cgroup limit of the process, when it has one.
int64_t MemoryAvailable(const std::string& meminfo, const std::string& selfCgroup, const std::string& cgroupRoot);

// "4G", "512M", "1.5G", "300K", "2T" (binary units, an optional trailing B or iB, any case)
// or a plain number of bytes; nullopt for anything else, 0 or more than 2^62 bytes.
std::optional<int64_t> ParseMemorySize(const std::string& text);

}  // namespace vantrel
