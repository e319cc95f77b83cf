// The run's memory budget: sizes as typed, the memory the system and the cgroups leave,
// and many workers sharing one budget.
#include "core/MemoryBudget.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "support/ScratchFolder.h"

using namespace vantrel;
using vantrel::testing::TScratchFolder;

TEST(MemoryBudget, SizesAsTyped) {
  const struct {
    const char* Text;
    std::optional<int64_t> Bytes;
  } cases[] = {
      {"4G", int64_t{4} << 30},     {"512M", int64_t{512} << 20},
      {"512m", int64_t{512} << 20}, {"1.5G", int64_t{3} << 29},
      {"300K", 300 * 1024},         {"2T", int64_t{2} << 40},
      {"64MiB", int64_t{64} << 20}, {"10GB", int64_t{10} << 30},
      {"123456", 123456},           {"100B", 100},
      {"", std::nullopt},           {"G", std::nullopt},
      {"0", std::nullopt},          {"0.5", std::nullopt},
      {"-1G", std::nullopt},        {"4X", std::nullopt},
      {"4 G", std::nullopt},        {"1.2.3M", std::nullopt},
      {"9999999T", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseMemorySize(c.Text), c.Bytes) << c.Text;
}

namespace {
void Write(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path) << text;
}
}  // namespace

TEST(MemoryBudget, AvailableMemoryIsCappedByTheTightestCgroupLimit) {
  TScratchFolder folder;
  const std::filesystem::path root = folder.File("cgroup");
  const std::string meminfo = folder.File("meminfo");
  Write(meminfo, "MemTotal:       16000000 kB\nMemFree:         1000000 kB\nMemAvailable:    8000000 kB\n");
  const int64_t available = int64_t{8000000} * 1024;
  // No cgroup file, or a group without limits: MemAvailable.
  EXPECT_EQ(MemoryAvailable(meminfo, folder.File("none"), root.string()), available);
  const std::string self = folder.File("self");
  Write(self, "0::/job/step\n");
  Write(root / "job/step/memory.max", "max\n");
  EXPECT_EQ(MemoryAvailable(meminfo, self, root.string()), available);
  // v2: the room below the group's limit, or below a parent's when that is tighter.
  Write(root / "job/step/memory.max", "3000000000\n");
  Write(root / "job/step/memory.current", "1000000000\n");
  EXPECT_EQ(MemoryAvailable(meminfo, self, root.string()), 2000000000);
  Write(root / "job/memory.max", "1500000000\n");
  Write(root / "job/memory.current", "1000000000\n");
  EXPECT_EQ(MemoryAvailable(meminfo, self, root.string()), 500000000);
  // v1: the memory controller's own hierarchy; "no limit" is a number near 2^63.
  Write(self, "4:memory:/batch\n3:cpu:/batch\n");
  Write(root / "memory/batch/memory.limit_in_bytes", "9223372036854771712\n");
  EXPECT_EQ(MemoryAvailable(meminfo, self, root.string()), available);
  Write(root / "memory/batch/memory.limit_in_bytes", "1073741824\n");
  Write(root / "memory/batch/memory.usage_in_bytes", "73741824\n");
  EXPECT_EQ(MemoryAvailable(meminfo, self, root.string()), 1000000000);
  EXPECT_GE(DefaultMemoryBudget(), int64_t{64} << 20);
}

// Under ulimit -v the default budget is half of what the limit leaves, however much memory
// the machine has: more could never be allocated.
TEST(MemoryBudget, TheDefaultBudgetKeepsBelowTheAddressSpaceLimit) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer's own allocator needs more address space than the limit leaves";
#endif
  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit limit{static_cast<rlim_t>(1) << 40, static_cast<rlim_t>(1) << 40};
    ::setrlimit(RLIMIT_AS, &limit);
    const int64_t huge = AddressSpaceRoom();
    std::ifstream statm("/proc/self/statm");
    int64_t pages = 0;
    statm >> pages;
    const rlimit tight{static_cast<rlim_t>(pages * ::sysconf(_SC_PAGESIZE) + (int64_t{600} << 20)), limit.rlim_max};
    ::setrlimit(RLIMIT_AS, &tight);
    const int64_t values[3] = {huge, AddressSpaceRoom(), DefaultMemoryBudget()};
    (void)!::write(pipe[1], values, sizeof values);
    ::_exit(0);
  }
  ::close(pipe[1]);
  int64_t values[3] = {0, 0, 0};
  EXPECT_EQ(::read(pipe[0], values, sizeof values), static_cast<ssize_t>(sizeof values));
  ::close(pipe[0]);
  ::waitpid(child, nullptr, 0);
  EXPECT_GT(values[0], int64_t{1000} << 30);
  EXPECT_LE(values[1], int64_t{600} << 20);
  EXPECT_GT(values[1], int64_t{550} << 20);
  EXPECT_LE(values[2], int64_t{300} << 20);
  EXPECT_GE(values[2], int64_t{64} << 20);
}

TEST(MemoryBudget, LeasesGiveTheMemoryBack) {
  TMemoryBudget budget(1000);
  {
    TMemoryLease a = budget.Acquire(600);
    TMemoryLease b = budget.Acquire(400);
    EXPECT_EQ(budget.Held(), 1000);
    TMemoryLease moved = std::move(a);
    EXPECT_EQ(budget.Held(), 1000);
    moved.Release();
    EXPECT_EQ(budget.Held(), 400);
    // More than the whole budget is held as the whole budget.
    b.Release();
    TMemoryLease all = budget.Acquire(5000);
    EXPECT_EQ(all.Bytes(), 1000);
  }
  EXPECT_EQ(budget.Held(), 0);
}

// A lease kept between files shrinks to what stays and grows without waiting, but never past
// the budget nor past a request already waiting in line.
TEST(MemoryBudget, ALeaseShrinksAndGrowsOnlyWhereNothingWaits) {
  TMemoryBudget budget(1000);
  TMemoryLease kept = budget.Acquire(700);
  kept.ShrinkTo(200);
  EXPECT_EQ(kept.Bytes(), 200);
  EXPECT_EQ(budget.Held(), 200);
  kept.ShrinkTo(500);  // it never grows by shrinking
  EXPECT_EQ(kept.Bytes(), 200);
  EXPECT_FALSE(budget.TryGrow(kept, 801));
  EXPECT_EQ(kept.Bytes(), 200);
  EXPECT_TRUE(budget.TryGrow(kept, 800));
  EXPECT_EQ(budget.Held(), 1000);
  kept.ShrinkTo(100);
  TMemoryBudget other(1000);
  EXPECT_FALSE(other.TryGrow(kept, 1));  // a lease of another budget

  // A request waiting in line comes first, though the growth would fit beside what is held.
  TMemoryLease big = budget.Acquire(800);
  std::thread waiting([&] { const TMemoryLease lease = budget.Acquire(500); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (budget.Waiting() == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_EQ(budget.Waiting(), 1);
  EXPECT_FALSE(budget.TryGrow(kept, 50));
  EXPECT_EQ(budget.Held(), 900);
  big.Release();
  waiting.join();
  kept.ShrinkTo(0);
  EXPECT_EQ(kept.Bytes(), 0);
  EXPECT_EQ(budget.Held(), 0);
}

// Workers with costs from small to larger than the whole budget: what they hold together
// never passes the budget, a file larger than the budget runs with no other, and every
// request is served (no worker waits for ever behind the others).
TEST(MemoryBudget, ManyWorkersNeverHoldMoreThanTheBudget) {
  constexpr int64_t Budget = 1000;
  constexpr int Workers = 12;
  constexpr int FilesEach = 150;
  TMemoryBudget budget(Budget);
  std::atomic<int64_t> holding{0};
  std::atomic<int> holders{0};
  std::atomic<bool> overBudget{false}, notAlone{false};
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < Workers; ++w)
    threads.emplace_back([&, w] {
      std::mt19937 random(static_cast<unsigned>(w));
      std::uniform_int_distribution<int64_t> cost(0, 400);
      for (int file = 0; file < FilesEach; ++file) {
        const bool huge = file % 50 == w % 50;
        const TMemoryLease lease = budget.Acquire(huge ? Budget * 3 : cost(random));
        const int others = holders.fetch_add(1);
        if (holding.fetch_add(lease.Bytes()) + lease.Bytes() > Budget) overBudget = true;
        if (huge && others != 0) notAlone = true;
        std::this_thread::yield();
        if (huge && holders.load() != 1) notAlone = true;
        holding.fetch_sub(lease.Bytes());
        holders.fetch_sub(1);
        ++done;
      }
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(overBudget);
  EXPECT_FALSE(notAlone);
  EXPECT_EQ(done, Workers * FilesEach);
  EXPECT_EQ(budget.Held(), 0);
}
