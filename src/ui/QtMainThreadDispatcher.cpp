#include "ui/QtMainThreadDispatcher.h"

#include <QMetaObject>
#include <memory>

namespace vantrel {

void TGuiThreadPoster::Post(std::function<void()> call) {
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FCalls.push_back(std::move(call));
  }
  QMetaObject::invokeMethod(this, "RunPosted", Qt::QueuedConnection);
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

TQtMainThreadDispatcher::TQtMainThreadDispatcher() : FMainThread(std::this_thread::get_id()) {
  Poster();
}

TQtMainThreadDispatcher::~TQtMainThreadDispatcher() {
  Close();
}

void TQtMainThreadDispatcher::RunSynchronously(const std::function<void()>& call) {
  if (std::this_thread::get_id() == FMainThread) {
    if (!Closed()) call();
    return;
  }
  TCall queued{&call, nullptr, false};
  std::unique_lock<std::mutex> lock(FMutex);
  if (FQueueClosed) return;
  FQueue.push_back(&queued);
  // Posted under the lock: Close takes it too, so no post can still be on its way once the
  // dispatcher is closed.
  PostToGuiThread([this, alive = std::weak_ptr<int>(FAlive)] {
    if (alive.lock()) RunQueued();
  });
  FDone.wait(lock, [&] { return queued.Done; });
  if (queued.Failure) std::rethrow_exception(queued.Failure);
}

void TQtMainThreadDispatcher::RunQueued() {
  for (;;) {
    TCall* call = nullptr;
    {
      std::lock_guard<std::mutex> lock(FMutex);
      if (FQueue.empty() || FQueueClosed) return;
      call = FQueue.front();
      FQueue.pop_front();
    }
    std::exception_ptr failure;
    try {
      (*call->Function)();
    } catch (...) {
      failure = std::current_exception();
    }
    {
      std::lock_guard<std::mutex> lock(FMutex);
      call->Failure = failure;
      call->Done = true;
    }
    FDone.notify_all();
  }
}

void TQtMainThreadDispatcher::Close() {
  TMainThreadDispatcher::Close();
  {
    std::lock_guard<std::mutex> lock(FMutex);
    FQueueClosed = true;
    for (TCall* call : FQueue) call->Done = true;
    FQueue.clear();
  }
  FDone.notify_all();
}

size_t TQtMainThreadDispatcher::QueuedCalls() const {
  std::lock_guard<std::mutex> lock(FMutex);
  return FQueue.size();
}

TQtMainThreadDispatcher& InstallQtMainThreadDispatcher() {
  static TQtMainThreadDispatcher* dispatcher = new TQtMainThreadDispatcher();
  if (&MainThreadDispatcher() != dispatcher) SetMainThreadDispatcher(dispatcher);
  return *dispatcher;
}

}  // namespace vantrel
