#include "platform/TaskPool.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

namespace vantrel {

TTaskPool::TTaskPool(int threads) : FMaxThreads(std::max(1, threads)) {}

TTaskPool::~TTaskPool() {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FStopping = true;
    FTasks.clear();
  }
  FWake.notify_all();
  for (std::thread& thread : FThreads) thread.join();
}

void TTaskPool::Post(std::function<void()> task) {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FTasks.push_back(std::move(task));
    // A thread more while none is free and the pool has room for one.
    if (FIdle == 0 && static_cast<int>(FThreads.size()) < FMaxThreads) FThreads.emplace_back([this] { Work(); });
  }
  FWake.notify_one();
}

void TTaskPool::Clear() {
  std::lock_guard<std::mutex> lock(FMutex);
  FTasks.clear();
}

void TTaskPool::Work() {
  // Linux gives each thread its own nice value: this one only yields to the others.
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
  std::unique_lock<std::mutex> lock(FMutex);
  for (;;) {
    ++FIdle;
    FWake.wait(lock, [this] { return FStopping || !FTasks.empty(); });
    --FIdle;
    if (FStopping) return;
    std::function<void()> task = std::move(FTasks.front());
    FTasks.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // what the task holds goes before the next one is taken
    lock.lock();
  }
}

}  // namespace vantrel
