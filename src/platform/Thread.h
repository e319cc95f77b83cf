#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace vantrel {

// Runs calls on the program's main thread and waits for them. The window
// installs one that posts into its event loop; without one, calls run directly
// on the calling thread, one at a time (a console program has no event loop).
class TMainThreadDispatcher {
public:
  virtual ~TMainThreadDispatcher() = default;
  // Runs call on the main thread and returns when it has returned. Exceptions
  // of the call are the caller's business (TThread::Synchronize passes them back).
  virtual void RunSynchronously(const std::function<void()>& call) = 0;
};

// Installs the process-wide dispatcher (nullptr: the direct one). Main thread,
// before any worker starts.
void SetMainThreadDispatcher(TMainThreadDispatcher* dispatcher);
TMainThreadDispatcher& MainThreadDispatcher();

// A thread created suspended, with a terminate request flag and a synchronous
// call into the main thread. With FreeOnTerminate set, the object deletes
// itself when Execute returns (it must then have been created with new).
class TThread {
public:
  TThread();
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Starts the body. Called once, on the thread that created the object.
  void Start();
  // Asks the body to end; it reads Terminated() at its own checkpoints. Any thread.
  void Terminate() { FTerminated.store(true); }
  bool Terminated() const { return FTerminated.load(); }
  // Waits for the body to end; only for threads without FreeOnTerminate.
  void WaitFor();

  bool FreeOnTerminate = false;
  // Called at the very end of the destructor, on the thread that destroys the
  // object (for a self-freeing thread: its own). Lets an owner learn that all
  // of the thread's resources are released.
  std::function<void()> OnDestroyed;

protected:
  virtual void Execute() = 0;
  // Runs method on the main thread while this thread waits; an exception
  // thrown by method is raised again here.
  void Synchronize(const std::function<void()>& method);

private:
  static void Run(TThread* self);

  std::thread FThread;
  std::atomic<bool> FTerminated{false};
};

}  // namespace vantrel
