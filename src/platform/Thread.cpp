#include "platform/Thread.h"

#include <exception>
#include <mutex>

namespace vantrel {

namespace {

class TDirectDispatcher final : public TMainThreadDispatcher {
public:
  void RunSynchronously(const std::function<void()>& call) override {
    // Handlers are written for one main thread: never run two at once.
    std::lock_guard<std::mutex> lock(FMutex);
    call();
  }

private:
  std::mutex FMutex;
};

TDirectDispatcher& DirectDispatcher() {
  static TDirectDispatcher dispatcher;
  return dispatcher;
}

std::atomic<TMainThreadDispatcher*> CurrentDispatcher{nullptr};

}  // namespace

void SetMainThreadDispatcher(TMainThreadDispatcher* dispatcher) { CurrentDispatcher.store(dispatcher); }

TMainThreadDispatcher& MainThreadDispatcher() {
  TMainThreadDispatcher* dispatcher = CurrentDispatcher.load();
  return dispatcher ? *dispatcher : DirectDispatcher();
}

TThread::TThread() = default;

TThread::~TThread() {
  if (FThread.joinable()) {
    // Destroyed by its owner while running: the owner must have waited.
    if (FThread.get_id() == std::this_thread::get_id())
      FThread.detach();
    else
      FThread.join();
  }
  if (OnDestroyed) {
    auto notify = std::move(OnDestroyed);
    notify();
  }
}

void TThread::Start() {
  // A self-freeing thread may end and delete this object before std::thread's
  // constructor has even returned here, so nothing of this object is touched
  // after the thread exists.
  if (FreeOnTerminate)
    std::thread(&TThread::Run, this).detach();
  else
    FThread = std::thread(&TThread::Run, this);
}

void TThread::WaitFor() {
  if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

void TThread::Run(TThread* self) {
  const bool freeOnTerminate = self->FreeOnTerminate;
  try {
    self->Execute();
  } catch (...) {
    // The body's own errors are its business; one that escapes ends the thread quietly
    // instead of the whole program.
  }
  if (freeOnTerminate) delete self;
}

void TThread::Synchronize(const std::function<void()>& method) {
  std::exception_ptr failure;
  MainThreadDispatcher().RunSynchronously([&] {
    try {
      method();
    } catch (...) {
      failure = std::current_exception();
    }
  });
  if (failure) std::rethrow_exception(failure);
}

}  // namespace vantrel
