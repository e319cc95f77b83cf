#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <thread>

#include "platform/Thread.h"

namespace vantrel {

// The main thread's queue of the workers' synchronous calls: a worker queues its call and
// waits; the main thread runs the calls one at a time, in order, and each caller returns once
// its call has returned; a closed queue runs nothing and releases every waiting caller at once.
// A window's event loop and a console's loop differ only in how the main thread learns that a
// call is waiting (WakeMainThread).
class TCallQueue : public TMainThreadDispatcher {
 public:
  // On the thread that will run the calls: the main thread.
  TCallQueue();
  // Closes: a worker still waiting is released.
  ~TCallQueue() override;

  // Any thread; a call made on the main thread itself runs at once. Once closed, nothing runs
  // and every call returns at once.
  void RunSynchronously(const std::function<void()>& call) override;
  // From now on nothing runs; the calls still queued are released without running. Idempotent.
  void Close() override;
  // Main thread: the calls queued so far (and those queued while they run), one at a time. A call
  // may run an event loop of its own that comes back here: the next call then runs inside it.
  void RunQueued();
  void RunUntil(const std::function<bool()>& done) override;
  // Calls waiting to run now.
  size_t QueuedCalls();

 protected:
  // A call has been queued: the main thread should call RunQueued soon. Called under the
  // queue's lock, on the worker's thread. The console's main thread waits in RunUntil and needs
  // nothing more; a window posts a wake-up into its event loop.
  virtual void WakeMainThread() {}

 private:
  // A waiting caller's call, on its stack.
  struct TCall {
    const std::function<void()>* Function = nullptr;
    std::exception_ptr Failure;
    bool Done = false;                 // under FLock
    std::condition_variable Released;  // the caller waits on it, for Done
  };
  // Main thread, without the lock: runs one call and hands its result to the waiting caller.
  void Run(TCall& call);
  // Under FLock: the call is done; its caller may return.
  static void Release(TCall& call);

  const std::thread::id FMainThread;
  std::deque<TCall*> FQueue;  // under FLock
};

}  // namespace vantrel
