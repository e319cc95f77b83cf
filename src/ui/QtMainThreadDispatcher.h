#pragma once

#include <QObject>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/Thread.h"

namespace vantrel {

// The Qt event loop as the workers' main thread: a worker's synchronised call is queued, the
// event loop runs it (also inside a message box's own loop), and the worker waits until it
// has returned. The GUI thread never waits for a worker: it only takes the queue's lock.
//
// Once closed (after the event loop has ended) it runs nothing: calls still queued and every
// later call return at once, so a worker that outlives the loop cannot hang on it.
class TQtMainThreadDispatcher final : public TMainThreadDispatcher {
 public:
  // On the GUI thread, with the application object in place.
  TQtMainThreadDispatcher();
  ~TQtMainThreadDispatcher() override;

  // Any thread; on the GUI thread itself the call runs at once.
  void RunSynchronously(const std::function<void()>& call) override;
  // GUI thread: from now on nothing runs; waiting workers are released.
  void Close() override;
  // Calls waiting for the event loop now.
  size_t QueuedCalls() const;

 private:
  struct TCall {
    const std::function<void()>* Function;
    std::exception_ptr Failure;
    bool Done = false;
  };

  // GUI thread: runs the calls queued so far.
  void RunQueued();

  const std::thread::id FMainThread;
  mutable std::mutex FMutex;
  std::condition_variable FDone;
  std::deque<TCall*> FQueue;
  bool FQueueClosed = false;  // under FMutex
  // Wake-ups still posted when the dispatcher is destroyed find it gone.
  std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};

// Runs calls on the GUI thread later, from any thread, without waiting. The calls pass
// through a queue of our own under a standard mutex, so that the hand-over is visible to a
// thread sanitizer (Qt's event queue locks are not); Qt's queue only carries the wake-up.
class TGuiThreadPoster : public QObject {
  Q_OBJECT
 public:
  void Post(std::function<void()> call);
 public slots:
  void RunPosted();

 private:
  std::mutex FMutex;
  std::deque<std::function<void()>> FCalls;
};

// The program's poster, created on first use; the first use must be on the GUI thread
// (InstallQtMainThreadDispatcher makes it).
void PostToGuiThread(std::function<void()> call);

// The program's dispatcher, created on first use on the GUI thread and installed as the
// process-wide one. It is never destroyed, so that no worker can reach a freed one.
TQtMainThreadDispatcher& InstallQtMainThreadDispatcher();

}  // namespace vantrel
