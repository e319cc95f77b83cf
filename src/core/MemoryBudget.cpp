/*
 * Shares out a fixed number of bytes among threads and works out how large that number may be.
 * Acquire queues callers by ticket and returns a lease, which hands its bytes back through the
 * budget's Release, and that wakes the waiters. FHeld and both ticket counters change only under
 * FLock, while a lease's own fields have no lock and belong to its holder. The free functions read
 * kernel files and the address-space limit, falling back to a default where a value is missing.
 */
#include "core/MemoryBudget.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>
#include <utility>

namespace vantrel {

namespace {

// Also the answer for "no limit". A power of two, so ParseMemorySize can compare it exactly as a
// double.
constexpr int64_t MaxBytes = int64_t{1} << 62;
constexpr int64_t MinDefaultBudget = int64_t{64} << 20;

std::optional<std::string> ReadSmallFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::string text;
  char buffer[4096];
  // The last, partial block fails the read but still counts its bytes: a 100-byte file ends the
  // first read with gcount 100, and the next one gives 0.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    text.append(buffer, static_cast<size_t>(in.gcount()));
    if (text.size() > (size_t{1} << 20)) break;  // these files are a few lines long
  }
  return text;
}

// The first number of a file ("max" and an absent file give nothing).
std::optional<int64_t> ReadNumber(const std::string& path) {
  const std::optional<std::string> text = ReadSmallFile(path);
  if (!text) return std::nullopt;
  int64_t value = 0;
  const char* begin = text->data();
  const char* end = begin + text->size();
  while (begin < end && std::isspace(static_cast<unsigned char>(*begin))) ++begin;
  // Parsing stops at the first character that is no digit, so a trailing newline or further fields
  // do no harm. A number too large for int64_t gives nothing.
  const auto [stop, error] = std::from_chars(begin, end, value);
  if (error != std::errc() || stop == begin) return std::nullopt;
  return value;
}

// MemAvailable of /proc/meminfo in bytes.
std::optional<int64_t> ReadMemAvailable(const std::string& meminfo) {
  const std::optional<std::string> text = ReadSmallFile(meminfo);
  if (!text) return std::nullopt;
  std::istringstream lines(*text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("MemAvailable:", 0) != 0) continue;
    std::istringstream fields(line.substr(13));
    int64_t kilobytes = 0;
    if (fields >> kilobytes) return kilobytes * 1024;
  }
  return std::nullopt;
}

// The room below the limit of a group and of every group above it, the least of them.
std::optional<int64_t> RoomBelowLimits(std::string folder, const std::string& root, const char* limitName,
                                       const char* usageName) {
  // Stays empty when no level has a limit, which the caller must tell from 0, a limit already used
  // up.
  std::optional<int64_t> room;
  for (;;) {
    const std::optional<int64_t> limit = ReadNumber(folder + "/" + limitName);
    // v1 shows "no limit" as a huge number just below 2^63.
    if (limit && *limit < MaxBytes) {
      const int64_t used = ReadNumber(folder + "/" + usageName).value_or(0);
      const int64_t left = std::max<int64_t>(0, *limit - used);
      // With 600 left in the group and 100 left in its parent, the result is 100.
      room = room ? std::min(*room, left) : left;
    }
    // Tested after the read, so the root's own limit counts too. The folder must begin with root,
    // or the cutting would not end there.
    if (folder.size() <= root.size()) break;
    folder.resize(folder.rfind('/'));
  }
  return room;
}

}  // namespace

TMemoryLease::TMemoryLease(TMemoryLease&& other) noexcept
    : FBudget(std::exchange(other.FBudget, nullptr)), FBytes(std::exchange(other.FBytes, 0)) {}

TMemoryLease& TMemoryLease::operator=(TMemoryLease&& other) noexcept {
  if (this != &other) {
    // The bytes held so far go back first; overwriting the fields would leave them counted in
    // FHeld for good.
    Release();
    FBudget = std::exchange(other.FBudget, nullptr);
    FBytes = std::exchange(other.FBytes, 0);
  }
  return *this;
}

TMemoryLease::~TMemoryLease() {
  Release();
}

void TMemoryLease::Release() {
  // Clearing the pointer first makes a second call do nothing, so an early Release and the
  // destructor give the bytes back once.
  if (TMemoryBudget* budget = std::exchange(FBudget, nullptr)) budget->Release(std::exchange(FBytes, 0));
}

void TMemoryLease::ShrinkTo(int64_t bytes) {
  if (!FBudget || bytes >= FBytes) return;
  const int64_t kept = std::max<int64_t>(bytes, 0);
  // A lease of 100 shrunk to 30 returns 70 here. Shrunk to 0 it also lets go of its budget, and
  // TryGrow then refuses it.
  FBudget->Release(FBytes - kept);
  FBytes = kept;
  if (kept == 0) FBudget = nullptr;
}

// At least 1, since the clamp in Acquire needs an upper bound no lower than its lower one.
TMemoryBudget::TMemoryBudget(int64_t bytes) : FBytes(std::max<int64_t>(bytes, 1)) {}

int64_t TMemoryBudget::Held() const {
  const std::lock_guard lock(FLock);
  return FHeld;
}

int64_t TMemoryBudget::Waiting() const {
  const std::lock_guard lock(FLock);
  return static_cast<int64_t>(FNextTicket - FServing);
}

TMemoryLease TMemoryBudget::Acquire(int64_t cost) {
  // More than the whole budget: it runs alone, holding all of it. Every file holds a
  // byte at least, so that none runs beside one that holds the whole budget.
  const int64_t bytes = std::clamp<int64_t>(cost, 1, FBytes);
  std::unique_lock lock(FLock);
  const uint64_t ticket = FNextTicket++;
  // Both the turn and the room are needed. With 70 of 100 held, a request for 50 waits, and a
  // later one for 10 waits behind it although it would fit.
  FChanged.wait(lock, [&] { return FServing == ticket && FHeld + bytes <= FBytes; });
  FHeld += bytes;
  ++FServing;
  lock.unlock();
  FChanged.notify_all();  // the next in the queue may fit too
  return TMemoryLease(this, bytes);
}

bool TMemoryBudget::TryGrow(TMemoryLease& lease, int64_t extra) {
  // An empty or released lease has a null budget and is refused here as well.
  if (lease.FBudget != this || extra < 0) return false;
  {
    const std::lock_guard lock(FLock);
    // Not past anyone in the queue, and within the budget.
    if (FServing != FNextTicket || FHeld + extra > FBytes) return false;
    FHeld += extra;
  }
  lease.FBytes += extra;
  return true;
}

void TMemoryBudget::Release(int64_t bytes) {
  {
    const std::lock_guard lock(FLock);
    FHeld -= bytes;
  }
  // All are woken because one condition variable serves every ticket; a single wake-up could reach
  // a thread whose turn has not come.
  FChanged.notify_all();
}

int64_t MemoryAvailable(const std::string& meminfo, const std::string& selfCgroup, const std::string& cgroupRoot) {
  // Without a readable MemAvailable, 1 GiB is assumed.
  int64_t available = ReadMemAvailable(meminfo).value_or(int64_t{1} << 30);
  const std::optional<std::string> groups = ReadSmallFile(selfCgroup);
  if (!groups) return available;
  std::istringstream lines(*groups);
  std::string line;
  while (std::getline(lines, line)) {
    // hierarchy-id:controllers:path; v2 is "0::path", v1 lists "memory" among the controllers.
    const size_t first = line.find(':');
    // Only the first two colons split the line, so a path may contain colons itself.
    const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    std::string path = line.substr(second + 1);
    // Cleared, the folder equals the root and the walk reads that single level.
    if (path == "/") path.clear();
    std::optional<int64_t> room;
    if (line.rfind("0::", 0) == 0)
      room = RoomBelowLimits(cgroupRoot + path, cgroupRoot, "memory.max", "memory.current");
    else if (("," + controllers + ",").find(",memory,") != std::string::npos)
      room = RoomBelowLimits(cgroupRoot + "/memory" + path, cgroupRoot + "/memory", "memory.limit_in_bytes",
                             "memory.usage_in_bytes");
    if (room) available = std::min(available, *room);
  }
  return available;
}

int64_t AddressSpaceRoom() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return MaxBytes;
  // The first field of statm: the pages mapped now, of which the limit counts every one.
  const std::optional<int64_t> pages = ReadNumber("/proc/self/statm");
  const int64_t mapped = pages.value_or(0) * static_cast<int64_t>(::sysconf(_SC_PAGESIZE));
  // Capped while still unsigned; a limit of 2^63 or more would turn negative in the cast.
  const int64_t cap = static_cast<int64_t>(std::min<rlim_t>(limit.rlim_cur, static_cast<rlim_t>(MaxBytes)));
  return std::max<int64_t>(0, cap - mapped);
}

int64_t DefaultMemoryBudget() {
  const int64_t available = MemoryAvailable("/proc/meminfo", "/proc/self/cgroup", "/sys/fs/cgroup");
  // The floor comes last: 100 MiB available halves to 50 and is raised to 64 MiB.
  return std::max(MinDefaultBudget, std::min(available, AddressSpaceRoom()) / 2);
}

std::optional<int64_t> ParseMemorySize(const std::string& text) {
  size_t end = 0;
  while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.')) ++end;
  if (end == 0) return std::nullopt;
  double number = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + end, number);
  // Text such as "1.2.3" stops at the second dot and is refused.
  if (error != std::errc() || stop != text.data() + end) return std::nullopt;
  std::string unit;
  for (size_t i = end; i < text.size(); ++i)
    unit += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
  static constexpr std::pair<const char*, int> Units[] = {{"", 0}, {"K", 10}, {"M", 20}, {"G", 30}, {"T", 40}};
  for (const auto& [name, shift] : Units) {
    const std::string base = name;
    const bool bytes =
        base.empty() ? (unit.empty() || unit == "B") : (unit == base || unit == base + "B" || unit == base + "IB");
    if (!bytes) continue;
    const double value = std::ldexp(number, shift);
    // Checked after scaling: "0.5" is refused, while "0.5K" gives 512. A fraction of a byte left
    // over is cut off below.
    if (!(value >= 1) || value > static_cast<double>(MaxBytes)) return std::nullopt;
    return static_cast<int64_t>(value);
  }
  return std::nullopt;
}

}  // namespace vantrel
