#include "platform/Thread.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>

#include "platform/Format.h"

namespace vantrel {

namespace {

class TDirectDispatcher final : public TMainThreadDispatcher {
 public:
  void RunSynchronously(const std::function<void()>& call) override {
    // Handlers are written for one main thread: never run two at once.
    std::lock_guard<std::mutex> lock(FMutex);
    call();
  }
  void Close() override {}  // the console's fallback never closes

 private:
  std::mutex FMutex;
};

TDirectDispatcher& DirectDispatcher() {
  static TDirectDispatcher dispatcher;
  return dispatcher;
}

// The installed dispatcher and the count of threads inside each one change together
// under this lock, so a dispatcher is never left while a thread may still enter it.
std::mutex& DispatcherMutex() {
  static std::mutex mutex;
  return mutex;
}
std::condition_variable& CallersLeft() {
  static std::condition_variable changed;
  return changed;
}
TMainThreadDispatcher* CurrentDispatcher = nullptr;  // guarded by DispatcherMutex

std::atomic<TThreadCreator> ThreadCreator{nullptr};

}  // namespace

TMainThreadDispatcher::~TMainThreadDispatcher() {
  std::lock_guard<std::mutex> lock(DispatcherMutex());
  if (CurrentDispatcher == this) CurrentDispatcher = nullptr;
}

void TMainThreadDispatcher::RunUntil(const std::function<bool()>& done) {
  std::unique_lock<std::mutex> lock(FLock);
  FChanged.wait(lock, done);
}

void TMainThreadDispatcher::Notify(const std::function<void()>& change) {
  const std::lock_guard<std::mutex> lock(FLock);
  if (change) change();
  FChanged.notify_all();
}

void SetMainThreadDispatcher(TMainThreadDispatcher* dispatcher) {
  std::unique_lock<std::mutex> lock(DispatcherMutex());
  TMainThreadDispatcher* previous = CurrentDispatcher;
  CurrentDispatcher = dispatcher;
  if (!previous || previous == dispatcher) return;
  lock.unlock();
  // Closing releases the threads waiting inside it; only then can they all leave.
  previous->Close();
  lock.lock();
  CallersLeft().wait(lock, [&] { return previous->FCallers == 0; });
}

TMainThreadDispatcher& MainThreadDispatcher() {
  std::lock_guard<std::mutex> lock(DispatcherMutex());
  return CurrentDispatcher ? *CurrentDispatcher : DirectDispatcher();
}

void SetThreadCreator(TThreadCreator creator) {
  ThreadCreator.store(creator);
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
  const TThreadCreator creator = ThreadCreator.load();
  // A self-freeing thread may end and delete this object before the creation has even
  // returned here, so nothing of this object is touched after the thread exists.
  const bool freeOnTerminate = FreeOnTerminate;
  try {
    std::function<void()> body = [this] { Run(this); };
    std::thread thread = creator ? creator(std::move(body)) : std::thread(std::move(body));
    if (freeOnTerminate)
      thread.detach();
    else
      FThread = std::move(thread);
  } catch (const std::system_error& error) {
    // Out of processes or memory (ulimit -u): the caller decides how to go on.
    throw EThreadError(Format("Unable to start a thread: %s", error.code().message().c_str()));
  }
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
  // Moved out first: an owner told here may destroy a thread that is not self-freeing at once.
  if (std::function<void()> ended = std::move(self->OnEnded)) ended();
  if (freeOnTerminate) delete self;
}

bool TThread::SynchronizeClosed() const {
  const TMainThreadDispatcher* dispatcher = FSynchronizing.load();
  return dispatcher && dispatcher->Closed();
}

bool TThread::Synchronize(const std::function<void()>& method) {
  TMainThreadDispatcher* dispatcher = nullptr;
  {
    std::lock_guard<std::mutex> lock(DispatcherMutex());
    dispatcher = CurrentDispatcher ? CurrentDispatcher : &DirectDispatcher();
    if (dispatcher->Closed()) {
      Terminate();
      return false;
    }
    ++dispatcher->FCallers;
  }
  struct TLeave {
    TMainThreadDispatcher* Dispatcher;
    ~TLeave() {
      std::lock_guard<std::mutex> lock(DispatcherMutex());
      --Dispatcher->FCallers;
      CallersLeft().notify_all();
    }
  } leave{dispatcher};

  bool ran = false;
  std::exception_ptr failure;
  FSynchronizing.store(dispatcher);
  dispatcher->RunSynchronously([&] {
    ran = true;
    try {
      method();
    } catch (...) {
      failure = std::current_exception();
    }
  });
  FSynchronizing.store(nullptr);
  if (failure) std::rethrow_exception(failure);
  if (!ran) Terminate();  // refused: nothing on the main thread answers this thread any more
  return ran;
}

}  // namespace vantrel
