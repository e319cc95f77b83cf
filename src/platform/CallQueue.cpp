#include "platform/CallQueue.h"

#include <mutex>

namespace vantrel {

TCallQueue::TCallQueue() : FMainThread(std::this_thread::get_id()) {}

TCallQueue::~TCallQueue() {
  Close();
}

void TCallQueue::RunSynchronously(const std::function<void()>& call) {
  if (std::this_thread::get_id() == FMainThread) {
    if (!Closed()) call();
    return;
  }
  TCall queued;
  queued.Function = &call;
  std::unique_lock<std::mutex> lock(FLock);
  // Under the lock: a Close that has begun either finds this call queued or is seen here.
  if (Closed()) return;
  FQueue.push_back(&queued);
  WakeMainThread();
  FChanged.notify_all();  // the main thread, when it waits in RunUntil
  queued.Released.wait(lock, [&] { return queued.Done; });
  if (queued.Failure) std::rethrow_exception(queued.Failure);
}

void TCallQueue::Run(TCall& call) {
  std::exception_ptr failure;
  try {
    (*call.Function)();
  } catch (...) {
    failure = std::current_exception();
  }
  const std::lock_guard<std::mutex> lock(FLock);
  // Moved, not copied: the main thread keeps no reference to the error, so the caller's is the
  // last one and the error object is released on the caller's thread only.
  call.Failure = std::move(failure);
  Release(call);
}

void TCallQueue::Release(TCall& call) {
  // Under the lock, which the caller needs to return: its call (and the condition on its stack)
  // lives until then. Only this caller wakes, not every worker waiting for a call of its own.
  call.Done = true;
  call.Released.notify_one();
}

void TCallQueue::RunQueued() {
  for (;;) {
    TCall* call = nullptr;
    {
      const std::lock_guard<std::mutex> lock(FLock);
      if (FQueue.empty()) return;
      call = FQueue.front();
      FQueue.pop_front();
    }
    Run(*call);
  }
}

void TCallQueue::RunUntil(const std::function<bool()>& done) {
  std::unique_lock<std::mutex> lock(FLock);
  for (;;) {
    FChanged.wait(lock, [&] { return !FQueue.empty() || done(); });
    if (FQueue.empty()) return;
    TCall* call = FQueue.front();
    FQueue.pop_front();
    lock.unlock();
    Run(*call);
    lock.lock();
  }
}

void TCallQueue::Close() {
  TMainThreadDispatcher::Close();
  const std::lock_guard<std::mutex> lock(FLock);
  for (TCall* call : FQueue) Release(*call);
  FQueue.clear();
}

size_t TCallQueue::QueuedCalls() {
  const std::lock_guard<std::mutex> lock(FLock);
  return FQueue.size();
}

}  // namespace vantrel
