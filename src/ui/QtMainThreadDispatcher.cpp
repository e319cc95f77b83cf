#include "ui/QtMainThreadDispatcher.h"

#include <QMetaObject>
#include <memory>

namespace vantrel {

void TGuiThreadPoster::Post(std::function<void()> call) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    // One wake-up runs every call posted until it runs: the event queue carries one at a time.
    wake = FCalls.empty();
    FCalls.push_back(std::move(call));
  }
  if (wake) QMetaObject::invokeMethod(this, "RunPosted", Qt::QueuedConnection);
}

void TGuiThreadPoster::RunPosted() {
  std::deque<std::function<void()>> calls;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    calls.swap(FCalls);
  }
  for (const std::function<void()>& call : calls) call();
}

namespace {

TGuiThreadPoster& Poster() {
  // Never destroyed: a worker may post until the very end.
  static TGuiThreadPoster* poster = new TGuiThreadPoster();
  return *poster;
}

}  // namespace

void PostToGuiThread(std::function<void()> call) {
  Poster().Post(std::move(call));
}

TQtMainThreadDispatcher::TQtMainThreadDispatcher() {
  Poster();
}

void TQtMainThreadDispatcher::WakeMainThread() {
  // Posted under the queue's lock: Close takes it too, so no wake-up can still be on its way
  // once the dispatcher is closed.
  PostToGuiThread([this, alive = std::weak_ptr<int>(FAlive)] {
    if (alive.lock()) RunQueued();
  });
}

TQtMainThreadDispatcher& InstallQtMainThreadDispatcher() {
  static TQtMainThreadDispatcher* dispatcher = new TQtMainThreadDispatcher();
  if (&MainThreadDispatcher() != dispatcher) SetMainThreadDispatcher(dispatcher);
  return *dispatcher;
}

}  // namespace vantrel
