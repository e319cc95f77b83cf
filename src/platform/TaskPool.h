#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vantrel {

// A few threads of their own that run the tasks posted to them, in the order posted, for work
// that must not hold up anything else: the threads run below the normal priority (nice 10), so
// a run's workers, at normal priority, go first wherever they compete for the cores. The
// threads start with the first task. The hand-over is under a standard mutex, visible to a
// thread sanitizer.
class TTaskPool {
 public:
  explicit TTaskPool(int threads);
  // Drops the tasks not started and waits for those running.
  ~TTaskPool();
  TTaskPool(const TTaskPool&) = delete;
  TTaskPool& operator=(const TTaskPool&) = delete;

  void Post(std::function<void()> task);
  // Drops the tasks not started yet.
  void Clear();
  int Threads() const { return FMaxThreads; }

 private:
  void Work();

  const int FMaxThreads;
  std::mutex FMutex;
  std::condition_variable FWake;
  std::deque<std::function<void()>> FTasks;
  std::vector<std::thread> FThreads;
  int FIdle = 0;
  bool FStopping = false;
};

}  // namespace vantrel
