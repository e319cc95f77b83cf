#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/Exception.h"

namespace vantrel {

// Runs calls on the program's main thread and waits for them. The window
// installs one that posts into its event loop; without one, calls run directly
// on the calling thread, one at a time (a console program has no event loop).
class TMainThreadDispatcher {
 public:
  TMainThreadDispatcher() = default;
  TMainThreadDispatcher(const TMainThreadDispatcher&) = delete;
  TMainThreadDispatcher& operator=(const TMainThreadDispatcher&) = delete;
  // Still installed, it uninstalls itself; a worker already inside RunSynchronously
  // is not waited for here (see SetMainThreadDispatcher).
  virtual ~TMainThreadDispatcher();

  // Runs call on the main thread and returns when it has returned. Exceptions
  // of the call are the caller's business (TThread::Synchronize passes them back).
  virtual void RunSynchronously(const std::function<void()>& call) = 0;

  // Main thread, when its event loop has ended: from then on nothing runs. TThread's
  // Synchronize no longer calls RunSynchronously; an override must, after calling this
  // one, release every call still waiting in RunSynchronously without running it, so
  // that each returns at once, and make later calls return at once too. Idempotent.
  virtual void Close() { FClosed.store(true); }
  bool Closed() const { return FClosed.load(); }

  // Main thread: runs the calls workers make, as they come, until done() holds. done is checked
  // under the dispatcher's lock (it must not take it), at the start, after each call and after
  // each Notify. The direct dispatcher runs nothing here: its calls run on their own threads.
  virtual void RunUntil(const std::function<bool()>& done);
  // Any thread: makes change (what a waiting RunUntil checks) under the dispatcher's lock and
  // wakes RunUntil to check again, so that it cannot miss the change, nor return before this
  // call is done with the dispatcher.
  void Notify(const std::function<void()>& change = {});

 protected:
  std::mutex FLock;  // the lock of RunUntil, and of a queue kept by a derived dispatcher
  std::condition_variable FChanged;

 private:
  friend class TThread;
  friend void SetMainThreadDispatcher(TMainThreadDispatcher* dispatcher);
  std::atomic<bool> FClosed{false};
  int FCallers = 0;  // threads inside RunSynchronously, guarded by the dispatcher lock
};

// Installs the process-wide dispatcher (nullptr: the direct one). Main thread, before
// any worker starts. The one installed before is closed, and the call returns once no
// thread is inside it any more: it may be destroyed right after.
void SetMainThreadDispatcher(TMainThreadDispatcher* dispatcher);
// The installed dispatcher. Main thread only; workers go through TThread::Synchronize.
TMainThreadDispatcher& MainThreadDispatcher();

// A thread the system would not create ("Unable to start a thread: %s").
class EThreadError : public Exception {
 public:
  using Exception::Exception;
};

// Test seam: makes the system thread for TThread::Start (nullptr: std::thread). It may
// throw std::system_error, as std::thread does when the system refuses a thread.
using TThreadCreator = std::thread (*)(std::function<void()> body);
void SetThreadCreator(TThreadCreator creator);

// A thread created suspended, with a terminate request flag and a synchronous
// call into the main thread. With FreeOnTerminate set, the object deletes
// itself when Execute returns (it must then have been created with new).
class TThread {
 public:
  TThread();
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Starts the body. Called once, on the thread that created the object. When the
  // system cannot create the thread, throws EThreadError; the object is then as it was,
  // not started and still the caller's to delete, FreeOnTerminate or not.
  void Start();
  // Asks the body to end; it reads Terminated() at its own checkpoints. Any thread.
  void Terminate() { FTerminated.store(true); }
  bool Terminated() const { return FTerminated.load(); }
  // Waits for the body to end; only for threads without FreeOnTerminate.
  void WaitFor();

  bool FreeOnTerminate = false;
  // Called on the thread itself once Execute has returned, before a self-freeing thread deletes
  // itself: its last moment. An owner that waits for it (WaitFor) learns here that it may.
  std::function<void()> OnEnded;
  // Called at the very end of the destructor, on the thread that destroys the
  // object (for a self-freeing thread: its own). Lets an owner learn that all
  // of the thread's resources are released.
  std::function<void()> OnDestroyed;

 protected:
  virtual void Execute() = 0;
  // Runs method on the main thread while this thread waits; an exception thrown by
  // method is raised again here. A call the dispatcher refuses (it is closed, or closes while
  // the call waits) runs nothing: the thread is then asked to terminate, since no main thread
  // will ever answer it again, and the result is false.
  bool Synchronize(const std::function<void()>& method);
  // Inside a Synchronize call, on the main thread: the dispatcher running it has been closed
  // meanwhile, so it would refuse the thread's next call. For a call that runs several steps.
  bool SynchronizeClosed() const;

 private:
  static void Run(TThread* self);

  std::thread FThread;
  std::atomic<bool> FTerminated{false};
  std::atomic<TMainThreadDispatcher*> FSynchronizing{nullptr};  // while a Synchronize call runs
};

}  // namespace vantrel
