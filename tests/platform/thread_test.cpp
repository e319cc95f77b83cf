#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>

#include "platform/Directories.h"
#include "platform/FileTimes.h"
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
  const auto& dir = scratch.Path;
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
  const auto& dir = scratch.Path;
  EXPECT_TRUE(ForceDirectories((dir / "a/b/c/").string()));
  EXPECT_TRUE(DirectoryExists((dir / "a/b/c").string()));
  std::ofstream((dir / "file").string()) << "x";
  EXPECT_TRUE(FileExists((dir / "file").string()));
  EXPECT_FALSE(FileExists((dir / "a").string()));
  EXPECT_FALSE(ForceDirectories((dir / "file/sub").string()));
  EXPECT_FALSE(ForceDirectories(""));
}
