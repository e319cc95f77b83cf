// The Qt main-thread dispatcher: calls from a worker run on the GUI thread while it waits; a
// closed dispatcher runs nothing and keeps nobody waiting.
#include <stdexcept>
#include <thread>

#include "UiTestSupport.h"
#include "ui/QtMainThreadDispatcher.h"

namespace vantrel::uitest {
namespace {

TEST(QtMainThreadDispatcherTest, RunsWorkerCallsOnTheGuiThreadAndPassesTheirErrorsBack) {
  Application();
  TQtMainThreadDispatcher dispatcher;
  const std::thread::id gui = std::this_thread::get_id();
  std::thread::id ranOn;
  std::atomic<bool> done{false};
  std::string error;
  std::thread worker([&] {
    dispatcher.RunSynchronously([&] { ranOn = std::this_thread::get_id(); });
    try {
      dispatcher.RunSynchronously([] { throw std::runtime_error("from the handler"); });
    } catch (const std::exception& e) {
      error = e.what();
    }
    done = true;
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 20000));
  worker.join();
  EXPECT_EQ(ranOn, gui);
  EXPECT_EQ(error, "from the handler");
  // On the GUI thread itself a call runs at once.
  bool direct = false;
  dispatcher.RunSynchronously([&] { direct = true; });
  EXPECT_TRUE(direct);
}

TEST(QtMainThreadDispatcherTest, ClosingReleasesAWaitingWorkerAndRunsNothingAfterwards) {
  Application();
  TQtMainThreadDispatcher dispatcher;
  std::atomic<int> ran{0};
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    dispatcher.RunSynchronously([&] { ++ran; });
    returned = true;
  });
  // The event loop does not turn here: the call stays queued until the dispatcher closes.
  while (dispatcher.QueuedCalls() == 0) std::this_thread::yield();
  dispatcher.Close();
  worker.join();
  EXPECT_TRUE(returned);
  std::thread late([&] { dispatcher.RunSynchronously([&] { ++ran; }); });
  late.join();
  QCoreApplication::processEvents();
  EXPECT_EQ(ran, 0);
  EXPECT_TRUE(dispatcher.Closed());
}

}  // namespace
}  // namespace vantrel::uitest
