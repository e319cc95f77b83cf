/*
 * Hands calls from worker threads to the main thread. A worker queues a pointer to a record on its
 * own stack and sleeps until Done is set; Run executes the records in arrival order and closes the
 * loop once the queue is empty and no expected worker is left. FMutex guards the queue, the worker
 * count and the Done marks.
 */
#include "cli/ConsoleEventLoop.h"

namespace vantrel {

void TConsoleEventLoop::RunSynchronously(const std::function<void()>& call) {
  if (Closed()) return;
  if (std::this_thread::get_id() == FMainThread) {
    call();
    return;
  }
  TCall queued{&call, nullptr, false};
  std::unique_lock<std::mutex> lock(FMutex);
  // Under the lock: a Close that has begun either sees this call queued or is seen here.
  if (Closed()) return;
  FQueue.push_back(&queued);
  // Run and the waiting workers share this condition variable, so waking just one thread might
  // wake the wrong one.
  FChanged.notify_all();
  FChanged.wait(lock, [&] { return queued.Done; });
  if (queued.Failure) std::rethrow_exception(queued.Failure);
}

void TConsoleEventLoop::Close() {
  TMainThreadDispatcher::Close();
  std::lock_guard<std::mutex> lock(FMutex);
  for (TCall* call : FQueue) call->Done = true;
  FQueue.clear();
  FChanged.notify_all();
}

void TConsoleEventLoop::ExpectWorkers(int count) {
  std::lock_guard<std::mutex> lock(FMutex);
  FLiveWorkers += count;
}

void TConsoleEventLoop::WorkerEnded() {
  std::lock_guard<std::mutex> lock(FMutex);
  --FLiveWorkers;
  FChanged.notify_all();
}

void TConsoleEventLoop::Run() {
  std::unique_lock<std::mutex> lock(FMutex);
  for (;;) {
    FChanged.wait(lock, [&] { return !FQueue.empty() || FLiveWorkers <= 0; });
    if (FQueue.empty()) {
      lock.unlock();
      Close();
      return;
    }
    TCall* call = FQueue.front();
    FQueue.pop_front();
    // Unlocked during the call, so that other workers can queue theirs meanwhile.
    lock.unlock();
    try {
      (*call->Function)();
    } catch (...) {
      call->Failure = std::current_exception();
    }
    lock.lock();
    call->Done = true;
    FChanged.notify_all();
  }
}

}  // namespace vantrel
