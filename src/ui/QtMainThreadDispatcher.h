#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/CallQueue.h"

namespace vantrel {

// The Qt event loop as the workers' main thread: the call queue of the platform, woken through
// the event loop, which runs the queued calls (also inside a message box's own loop) while each
// worker waits. The GUI thread never waits for a worker: it only takes the queue's lock.
class TQtMainThreadDispatcher final : public TCallQueue {
 public:
  // On the GUI thread, with the application object in place.
  TQtMainThreadDispatcher();

 protected:
  void WakeMainThread() override;

 private:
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
