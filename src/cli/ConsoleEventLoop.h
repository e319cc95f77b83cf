#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/Thread.h"

namespace vantrel {

// The console's main thread as the workers' "main thread": their synchronised calls
// are queued and run here, one at a time, as the window's event loop runs them, while
// each calling worker waits.
class TConsoleEventLoop final : public TMainThreadDispatcher {
 public:
  // On the thread that will call Run.
  TConsoleEventLoop() : FMainThread(std::this_thread::get_id()) {}

  // Any worker thread; a call made on the main thread itself runs at once. Once closed,
  // nothing runs and every call returns at once.
  void RunSynchronously(const std::function<void()>& call) override;
  // Releases the calls still queued without running them. Run closes the loop when it ends.
  void Close() override;

  // Main thread, before the workers start: Run returns once this many have ended.
  void ExpectWorkers(int count);
  // Any thread (a worker's OnDestroyed): one worker has released everything it held.
  void WorkerEnded();
  // Main thread: runs the queued calls until every expected worker has ended.
  void Run();

 private:
  struct TCall {
    const std::function<void()>* Function;
    std::exception_ptr Failure;
    bool Done = false;
  };

  const std::thread::id FMainThread;
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::deque<TCall*> FQueue;
  int FLiveWorkers = 0;
};

}  // namespace vantrel
