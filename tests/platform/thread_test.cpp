#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/Directories.h"
#include "platform/FileTimes.h"
#include "platform/CallQueue.h"
#include "platform/Thread.h"
#include "platform_test_support.h"

using namespace vantrel;

namespace {

struct TSignal {
  std::mutex Mutex;
  std::condition_variable Changed;
  bool Set = false;
  void Raise() {
    std::lock_guard lock(Mutex);
    Set = true;
    Changed.notify_all();
  }
  void Wait() {
    std::unique_lock lock(Mutex);
    Changed.wait(lock, [&] { return Set; });
  }
};

class TProbeThread : public TThread {
public:
  std::string Caught;
  std::thread::id HandlerThread;

protected:
  void Execute() override {
    Synchronize([&] { HandlerThread = std::this_thread::get_id(); });
    try {
      Synchronize([] { throw std::runtime_error("handler failed"); });
    } catch (const std::runtime_error& e) {
      Caught = e.what();
    }
  }
};

}  // namespace

TEST(Thread, SynchronizePassesTheHandlersErrorBackAndStartsSuspended) {
  TProbeThread thread;
  EXPECT_EQ(thread.HandlerThread, std::thread::id());  // nothing ran before Start
  thread.Start();
  thread.WaitFor();
  EXPECT_EQ(thread.Caught, "handler failed");
  EXPECT_NE(thread.HandlerThread, std::thread::id());
}

TEST(Thread, FreeOnTerminateDeletesItselfAndReportsIt) {
  TSignal destroyed;
  auto* thread = new TProbeThread();
  thread->FreeOnTerminate = true;
  thread->OnDestroyed = [&] { destroyed.Raise(); };
  thread->Terminate();
  EXPECT_TRUE(thread->Terminated());
  thread->Start();
  destroyed.Wait();  // a leak or a double delete shows under the sanitizers and valgrind
}

TEST(FileTimes, LastWriteCopiesExactlyToTheNanosecond) {
  const vantrel::testing::TScratchDir scratch;
  const auto& dir = scratch.Path();
  const std::string source = (dir / "a").string(), target = (dir / "b").string();
  std::ofstream(source) << "a";
  std::ofstream(target) << "b";
  TFileTimes times = *GetFileTimes(source);
  times.LastWrite = {1234567890, 123456789};
  ASSERT_TRUE(SetFileTimes(source, times));
  ASSERT_TRUE(SetFileTimes(target, *GetFileTimes(source)));
  EXPECT_EQ(GetFileTimes(target)->LastWrite, (TFileTime{1234567890, 123456789}));
  EXPECT_FALSE(GetFileTimes((dir / "missing").string()));
  EXPECT_FALSE(SetFileTimes((dir / "missing").string(), times));
}

TEST(Directories, ForceDirectoriesCreatesTheChainAndFailsUnderAFile) {
  const vantrel::testing::TScratchDir scratch;
  const auto& dir = scratch.Path();
  EXPECT_TRUE(ForceDirectories((dir / "a/b/c/").string()));
  EXPECT_TRUE(DirectoryExists((dir / "a/b/c").string()));
  std::ofstream((dir / "file").string()) << "x";
  EXPECT_TRUE(FileExists((dir / "file").string()));
  EXPECT_FALSE(FileExists((dir / "a").string()));
  EXPECT_FALSE(ForceDirectories((dir / "file/sub").string()));
  EXPECT_FALSE(ForceDirectories(""));
}

namespace {

std::thread RefuseThread(std::function<void()>) {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

// Installs a dispatcher for one test and restores the direct one.
struct TInstalled {
  explicit TInstalled(TMainThreadDispatcher& dispatcher) { SetMainThreadDispatcher(&dispatcher); }
  ~TInstalled() { SetMainThreadDispatcher(nullptr); }
};

// A main thread whose event loop has stopped: a call waits until the dispatcher is
// closed, and is then released without running, as a GUI dispatcher must do.
class TStalledDispatcher final : public TMainThreadDispatcher {
 public:
  void RunSynchronously(const std::function<void()>&) override {
    std::unique_lock lock(FMutex);
    ++Calls;
    FChanged.notify_all();
    FChanged.wait(lock, [&] { return Closed(); });
  }
  void Close() override {
    TMainThreadDispatcher::Close();
    std::lock_guard lock(FMutex);
    FChanged.notify_all();
  }
  void WaitForCall() {
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [&] { return Calls > 0; });
  }
  int Calls = 0;

 private:
  std::mutex FMutex;
  std::condition_variable FChanged;
};

class TSyncThread : public TThread {
 public:
  bool Ran = false;
  bool Result = true;

 protected:
  void Execute() override {
    Result = Synchronize([&] { Ran = true; });
  }
};

}  // namespace

TEST(Thread, AThreadTheSystemRefusesFailsStartSoftly) {
  SetThreadCreator(&RefuseThread);
  int destroyed = 0;
  auto* thread = new TProbeThread();
  thread->FreeOnTerminate = true;
  thread->OnDestroyed = [&] { ++destroyed; };
  try {
    thread->Start();
    ADD_FAILURE() << "started";
  } catch (const EThreadError& error) {
    EXPECT_STREQ(error.what(), "Unable to start a thread: Resource temporarily unavailable");
  }
  SetThreadCreator(nullptr);
  EXPECT_EQ(destroyed, 0);  // still the caller's
  delete thread;
  EXPECT_EQ(destroyed, 1);

  TProbeThread joinable;  // and one that is waited for can still start afterwards
  joinable.Start();
  joinable.WaitFor();
  EXPECT_EQ(joinable.Caught, "handler failed");
}

TEST(Thread, AClosedDispatcherRunsNothingAndReturnsAtOnce) {
  TStalledDispatcher dispatcher;
  dispatcher.Close();
  const TInstalled installed(dispatcher);
  TSyncThread thread;
  thread.Start();
  thread.WaitFor();
  EXPECT_FALSE(thread.Result);
  EXPECT_FALSE(thread.Ran);
  EXPECT_EQ(dispatcher.Calls, 0);  // not even called
}

TEST(Thread, ReplacingTheDispatcherReleasesAndWaitsForTheThreadsInsideIt) {
  auto dispatcher = std::make_unique<TStalledDispatcher>();
  SetMainThreadDispatcher(dispatcher.get());
  TSyncThread thread;
  thread.Start();
  dispatcher->WaitForCall();
  // The event loop has ended: uninstalling closes the dispatcher, which releases the
  // waiting call, and returns only once the thread has left it.
  SetMainThreadDispatcher(nullptr);
  EXPECT_TRUE(dispatcher->Closed());
  dispatcher.reset();  // no thread can reach it any more
  thread.WaitFor();
  EXPECT_FALSE(thread.Result);
  EXPECT_FALSE(thread.Ran);
}

namespace {

// Makes its calls into the main thread through Synchronize and keeps what it learnt.
class TCallingThread : public TThread {
 public:
  explicit TCallingThread(int calls) : FCalls(calls) {}
  std::vector<std::thread::id> RanOn;  // written by the calls on the main thread
  std::vector<bool> Results;
  std::string Caught;

 protected:
  void Execute() override {
    for (int i = 0; i < FCalls; ++i) Results.push_back(Synchronize([this] { RanOn.push_back(std::this_thread::get_id()); }));
    try {
      Synchronize([] { throw std::runtime_error("handler failed"); });
    } catch (const std::runtime_error& error) {
      Caught = error.what();
    }
  }

 private:
  const int FCalls;
};

}  // namespace

TEST(CallQueue, RunsEveryWorkersCallsOnTheMainThreadAndPassesErrorsBack) {
  TCallQueue queue;
  const TInstalled installed(queue);
  std::vector<std::unique_ptr<TCallingThread>> threads;
  std::atomic<int> ended{0};
  for (int i = 0; i < 4; ++i) {
    threads.push_back(std::make_unique<TCallingThread>(25));
    threads.back()->OnEnded = [&] { queue.Notify([&] { ++ended; }); };
  }
  for (auto& thread : threads) thread->Start();
  queue.RunUntil([&] { return ended.load() == 4; });
  for (auto& thread : threads) {
    thread->WaitFor();
    EXPECT_EQ(thread->RanOn, std::vector<std::thread::id>(25, std::this_thread::get_id()));
    EXPECT_EQ(thread->Results, std::vector<bool>(25, true));
    EXPECT_EQ(thread->Caught, "handler failed");
    EXPECT_FALSE(thread->Terminated());
  }
  EXPECT_EQ(queue.QueuedCalls(), 0u);
  // On the main thread itself a call runs at once.
  bool direct = false;
  queue.RunSynchronously([&] { direct = true; });
  EXPECT_TRUE(direct);
}

TEST(CallQueue, ClosingReleasesEveryWaiterAndARefusedThreadTerminates) {
  TCallQueue queue;
  const TInstalled installed(queue);
  std::vector<std::unique_ptr<TSyncThread>> threads;
  for (int i = 0; i < 3; ++i) threads.push_back(std::make_unique<TSyncThread>());
  for (auto& thread : threads) thread->Start();
  // Nobody runs the queue: the calls wait until it closes.
  while (queue.QueuedCalls() < threads.size()) std::this_thread::yield();
  queue.Close();
  for (auto& thread : threads) {
    thread->WaitFor();
    EXPECT_FALSE(thread->Result);
    EXPECT_FALSE(thread->Ran);
    EXPECT_TRUE(thread->Terminated()) << "a refused thread would wait for a main thread that never answers";
  }
  TSyncThread late;  // and a call made after the close returns at once, refused
  late.Start();
  late.WaitFor();
  EXPECT_FALSE(late.Ran);
  EXPECT_TRUE(late.Terminated());
  queue.RunQueued();
  bool direct = false;
  queue.RunSynchronously([&] { direct = true; });
  EXPECT_FALSE(direct);
}
