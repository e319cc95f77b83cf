/*
 * Checks the image worker thread end to end, with real files in a scratch folder. A test writes
 * its sources, hands their paths to a TWorkerRun, sets options and hooks on it, and then starts
 * the worker. The worker's handlers take one path at a time from that list and record events,
 * results, target names and errors. The test compares that record, and what is on disk, after the
 * worker is gone. Some tests also replace the process-wide main-thread dispatcher to count the
 * worker's calls or cut them off, and take it away again before it goes out of scope.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "codecs/Bitmap.h"
#include "codecs/JpegImage.h"
#include "core/ImageFit.h"
#include "core/ImageFormats.h"
#include "core/ImageProcessorThread.h"
#include "core/ImageTool.h"
#include "core/core_test_support.h"
#include "platform/CallQueue.h"
#include "platform/FileTimes.h"
#include "support/IndependentDecoder.h"

namespace vantrel {
namespace {

using testing::FileBytes;
using testing::TScratchFolder;
using testing::WriteText;

// Colours come from the pixel's position, so neighbouring pixels differ. The casts wrap at 256: x
// = 40 gives 280, stored as 24, so wide images repeat the ramp instead of overflowing.
void WriteBmp(const std::string& path, int width, int height) {
  testing::WriteImageFile<TBitmap>(path, testing::MakeImage(width, height, TPixelLayout::Rgb8, [](int x, int y) {
                                     return std::array<uint8_t, 4>{uint8_t(x * 7), uint8_t(y * 5), 90, 255};
                                   }));
}

// A worker over a fresh tool (owned), fed from a list, recording what its handlers see.
// Handlers run one at a time on the worker's thread (the direct dispatcher); the test
// reads the record only after the worker has destroyed itself.
class TWorkerRun {
 public:
  // The handlers set here capture this object, so it has to stay in place until the worker is
  // gone. A pattern without a leading slash is resolved against the folder of the source file, so
  // the default writes to an "out" folder beside it.
  explicit TWorkerRun(std::vector<std::string> files, const std::string& pattern = "out/%FILE%")
      : FFiles(files.begin(), files.end()) {
    auto* tool = new TImageTool();
    tool->Options.TargetWidth = 8;
    tool->Options.TargetHeight = 8;
    // Stretching makes a 20 by 10 source exactly 8 by 8, which the first test checks. A fit that
    // kept the 2:1 shape would give 8 by 4.
    tool->Options.ResizeFit = ifStretch;
    tool->Options.BackgroundColor = clNone;
    tool->Options.TargetPattern = pattern;
    Worker = new TImageProcessorThread(tool, true);
    Worker->OnStart = [this](TImageProcessorThread&) { Events.push_back("start"); };
    Worker->OnNextFile = [this](TImageProcessorThread& sender) {
      // Recorded before the list is looked at, so a run that empties its list ends with one more
      // "next" than it had files.
      Events.push_back("next");
      if (FFiles.empty()) {
        sender.Stop();
        return;
      }
      sender.SourceFileName = FFiles.front();
      FFiles.pop_front();
      // Called after the source name is set, so a hook can look at the name, and can stop,
      // terminate or throw with a file already chosen.
      if (AfterNextFile) AfterNextFile(sender);
    };
    Worker->OnFileProcessed = [this](TImageProcessorThread& sender) {
      // The event carries the numeric result. In the expectations below, 1 is a file that was
      // written, 3 one that was stopped and 4 one that failed.
      Events.push_back("processed:" + std::to_string(sender.FileResult));
      Results.push_back(sender.FileResult);
      Targets.push_back(sender.TargetFileName);
      Errors.push_back(sender.FileErrorMessage);
      // Comes last, so the file is already on record when a hook throws or stops the run.
      if (AfterFileProcessed) AfterFileProcessed(sender);
    };
    // Not raised once the worker is terminated. FatalError then keeps its initial false, which
    // says nothing about how the run went.
    Worker->OnFinish = [this](TImageProcessorThread& sender) {
      Events.push_back("finish");
      FatalError = sender.FatalError;
      FatalErrorMessage = sender.FatalErrorMessage;
    };
  }

  // Starts the worker and waits until it has freed itself.
  void Run() {
    // Set before Start, because a short run could be over before a later assignment. Notifying
    // under the lock keeps Run from returning, and its caller from destroying FCondition, while
    // notify_all is still at work.
    Worker->OnDestroyed = [this] {
      std::lock_guard<std::mutex> lock(FMutex);
      FDestroyed = true;
      FCondition.notify_all();
    };
    Worker->Start();
    std::unique_lock<std::mutex> lock(FMutex);
    // The predicate covers a worker that was gone before the wait began, as well as spurious
    // wakeups.
    FCondition.wait(lock, [this] { return FDestroyed; });
    Worker = nullptr;  // gone
  }

  // Reaches the tool through the worker, so it is usable only before Run; afterwards Worker is
  // null.
  TImageTool& Tool() { return *Worker->ImageTool; }

  // Not owned: the worker deletes itself at the end of its run. Handlers and options are set
  // between construction and the start.
  TImageProcessorThread* Worker;
  // Optional hooks, set before the run starts. They run inside the worker's handlers, so what they
  // throw reaches the worker as an error of that handler.
  std::function<void(TImageProcessorThread&)> AfterNextFile;
  std::function<void(TImageProcessorThread&)> AfterFileProcessed;
  std::vector<std::string> Events;
  // Results, Targets and Errors grow together: one index in all three belongs to the same report,
  // failed and skipped files included.
  std::vector<int> Results;
  std::vector<std::string> Targets;
  std::vector<std::string> Errors;
  bool FatalError = false;
  std::string FatalErrorMessage;

 private:
  std::deque<std::string> FFiles;
  std::mutex FMutex;
  std::condition_variable FCondition;
  // Guarded by FMutex and not reset, so one object serves one run.
  bool FDestroyed = false;
};

using Events = std::vector<std::string>;

// The "out" folder does not exist beforehand; the worker has to create it.
TEST(ImageProcessorThread, ThreeFilesRaiseEventsInOrderAndWriteOutputs) {
  TScratchFolder dir;
  for (const char* name : {"a.bmp", "b.bmp", "c.bmp"}) WriteBmp(dir.File(name), 20, 10);
  TWorkerRun run({dir.File("a.bmp"), dir.File("b.bmp"), dir.File("c.bmp")});
  run.Run();
  // Three files give four "next" events: the fourth finds the list empty and calls Stop, so
  // "finish" follows without another report.
  EXPECT_EQ(run.Events,
            (Events{"start", "next", "processed:1", "next", "processed:1", "next", "processed:1", "next", "finish"}));
  EXPECT_EQ(run.Targets,
            (std::vector<std::string>{dir.File("out/a.bmp"), dir.File("out/b.bmp"), dir.File("out/c.bmp")}));
  EXPECT_FALSE(run.FatalError);
  for (const std::string& target : run.Targets) {
    // Read back through Qt, so a mistake shared by the project's own encoder and decoder would
    // still show.
    const auto decoded = testing::DecodeWithQt(target);
    ASSERT_TRUE(decoded) << target;
    EXPECT_EQ(decoded->Width, 8);
    EXPECT_EQ(decoded->Height, 8);
  }
}

// The answer the handler gives, and the result the file must then have.
struct AnswerCase {
  TOverwriteAnswer answer;
  TImageProcessResult result;
};

class OverwriteAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

// The target is there before the run, so the question must come exactly once and must name the
// target, not the source.
TEST_P(OverwriteAnswerTest, DecidesWhetherAnExistingTargetIsReplaced) {
  TScratchFolder dir;
  WriteBmp(dir.File("a.bmp"), 20, 10);
  std::filesystem::create_directory(dir.Path() / "out");
  WriteText(dir.File("out/a.bmp"), "old");
  TWorkerRun run({dir.File("a.bmp")});
  std::vector<std::string> asked;
  run.Worker->OnTargetFileExists = [&](TImageProcessorThread& sender) {
    asked.push_back(sender.TargetFileName);
    sender.OverwriteAnswer = GetParam().answer;
  };
  run.Run();
  EXPECT_EQ(asked, std::vector<std::string>{dir.File("out/a.bmp")});
  EXPECT_EQ(run.Results, std::vector<int>{GetParam().result});
  const bool replaced = GetParam().result == iprProcessed;
  const std::vector<uint8_t> old{'o', 'l', 'd'};
  // Holds in both directions: the old bytes must survive a skip and must be gone after a
  // replacement. The decode below then shows that the new content is a complete image.
  EXPECT_EQ(FileBytes(dir.File("out/a.bmp")) == old, !replaced);
  if (replaced) {
    EXPECT_TRUE(testing::DecodeWithQt(dir.File("out/a.bmp")));
  }
}

// oaNone counts as consent when the handler has been asked and leaves it so. The terminate test
// further down shows the other side: without a question, oaNone protects the target.
INSTANTIATE_TEST_SUITE_P(Answers, OverwriteAnswerTest,
                         ::testing::Values(AnswerCase{oaNone, iprProcessed}, AnswerCase{oaOverwrite, iprProcessed},
                                           AnswerCase{oaSkip, iprSkipped}, AnswerCase{oaOverwriteAll, iprProcessed},
                                           AnswerCase{oaSkipAll, iprSkipped}));

// The worker raises the question for each existing target, even under a standing answer, and
// leaves OverwriteAnswer as the last handler set it. Two files thus give two questions but one
// real answer, and the second file gets the same result as the first.
TEST(ImageProcessorThread, AllAnswersHoldFromFileToFile) {
  for (const auto& [answer, result] : {std::pair{oaOverwriteAll, iprProcessed}, std::pair{oaSkipAll, iprSkipped}}) {
    SCOPED_TRACE(answer);
    TScratchFolder dir;
    WriteBmp(dir.File("a.bmp"), 20, 10);
    WriteBmp(dir.File("b.bmp"), 20, 10);
    std::filesystem::create_directory(dir.Path() / "out");
    WriteText(dir.File("out/a.bmp"), "old");
    WriteText(dir.File("out/b.bmp"), "old");
    TWorkerRun run({dir.File("a.bmp"), dir.File("b.bmp")});
    int raised = 0;
    int answered = 0;
    run.Worker->OnTargetFileExists = [&](TImageProcessorThread& sender) {
      ++raised;
      // As the window does: an "all" answer is left standing.
      if (sender.OverwriteAnswer == oaOverwriteAll || sender.OverwriteAnswer == oaSkipAll) return;
      ++answered;
      sender.OverwriteAnswer = answer;
    };
    run.Run();
    EXPECT_EQ(raised, 2);
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(run.Results, (std::vector<int>{result, result}));
  }
}

// A stop that arrives with the file chosen but not begun drops that file without a report.
// "finish" still comes, and not even the output folder is created.
TEST(ImageProcessorThread, StopAfterNextFileProcessesNothingMore) {
  TScratchFolder dir;
  WriteBmp(dir.File("a.bmp"), 20, 10);
  TWorkerRun run({dir.File("a.bmp")});
  run.AfterNextFile = [](TImageProcessorThread& sender) { sender.Stop(); };
  run.Run();
  EXPECT_EQ(run.Events, (Events{"start", "next", "finish"}));
  EXPECT_FALSE(std::filesystem::exists(dir.File("out")));
}

// Here the file has already been begun, so unlike a stop in OnNextFile it is still reported, with
// result 3. The old target stays and b.bmp is not asked for.
TEST(ImageProcessorThread, StopWhileAskingAboutTheTargetGivesStopped) {
  TScratchFolder dir;
  WriteBmp(dir.File("a.bmp"), 20, 10);
  WriteBmp(dir.File("b.bmp"), 20, 10);
  std::filesystem::create_directory(dir.Path() / "out");
  WriteText(dir.File("out/a.bmp"), "old");
  TWorkerRun run({dir.File("a.bmp"), dir.File("b.bmp")});
  run.Worker->OnTargetFileExists = [](TImageProcessorThread& sender) {
    sender.OverwriteAnswer = oaOverwrite;  // the stop wins over the answer
    sender.Stop();
  };
  run.Run();
  EXPECT_EQ(run.Events, (Events{"start", "next", "processed:3", "finish"}));
  EXPECT_EQ(FileBytes(dir.File("out/a.bmp")), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_FALSE(std::filesystem::exists(dir.File("out/b.bmp")));
}

TEST(ImageProcessorThread, StopDuringAFileLetsItCompleteAndEndsTheRun) {
  TScratchFolder dir;
  WriteBmp(dir.File("a.bmp"), 20, 10);
  WriteBmp(dir.File("b.bmp"), 20, 10);
  // The output is a FIFO, which is written in place: with more data than a pipe holds, the
  // worker waits inside the file, past every check before it, until the test reads.
  std::filesystem::create_directory(dir.Path() / "out");
  const std::string fifo = dir.File("out/a.bmp");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opened before the worker starts, so that the worker's open for writing finds a reader.
  // O_NONBLOCK lets this open return although there is no writer yet.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  TWorkerRun run({dir.File("a.bmp"), dir.File("b.bmp")});
  // 400 by 400 pixels of 3 bytes make 480000 bytes, far more than the 64 KiB a Linux pipe holds by
  // default. At the usual 8 by 8 the whole file would fit and the worker would not block.
  run.Tool().Options.TargetWidth = 400;
  run.Tool().Options.TargetHeight = 400;
  std::mutex mutex;
  std::condition_variable condition;
  bool stopped = false;
  run.AfterFileProcessed = [&](TImageProcessorThread&) {
    // The file's report waits for the stop, so the stop is sure to land inside the file.
    std::unique_lock<std::mutex> lock(mutex);
    condition.wait(lock, [&] { return stopped; });
  };
  // Copied here because Run sets run.Worker to null on this thread while the other thread still
  // needs the pointer.
  TImageProcessorThread* worker = run.Worker;
  size_t received = 0;
  std::thread canceller([&] {
    pollfd first{reader, POLLIN, 0};
    ::poll(&first, 1, -1);  // the first bytes: the worker is writing the file
    // The worker is sure to be alive here: it cannot get past the report of this file until
    // stopped is set below.
    worker->Stop();
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopped = true;
    }
    condition.notify_all();
    ::fcntl(reader, F_SETFL, 0);
    // The descriptor is in blocking mode by now, so the loop waits for more data and ends at zero
    // bytes, when the worker closes its end. Without this draining the worker would stay blocked
    // in its write and Run would not return.
    char buffer[65536];
    for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;) received += static_cast<size_t>(n);
  });
  run.Run();
  canceller.join();
  ::close(reader);
  // The file was finished and reported, and no further file was asked for.
  EXPECT_EQ(run.Events, (Events{"start", "next", "processed:1", "finish"}));
  // The 480000 bytes of pixels plus the BMP header, so strictly more: the whole file came through
  // after the stop.
  EXPECT_GT(received, size_t{400} * 400 * 3);
  // A target replaced by renaming a temporary file over it would now be a regular file.
  EXPECT_TRUE(std::filesystem::is_fifo(fifo));
  EXPECT_FALSE(std::filesystem::exists(dir.File("out/b.bmp")));
}

// A stop from the report itself comes too late for the current file, whose output stays, but in
// time to prevent another "next".
TEST(ImageProcessorThread, StopAtTheEndOfAFileEndsTheRunAfterIt) {
  TScratchFolder dir;
  WriteBmp(dir.File("a.bmp"), 20, 10);
  WriteBmp(dir.File("b.bmp"), 20, 10);
  TWorkerRun run({dir.File("a.bmp"), dir.File("b.bmp")});
  run.AfterFileProcessed = [](TImageProcessorThread& sender) { sender.Stop(); };
  run.Run();
  EXPECT_EQ(run.Events, (Events{"start", "next", "processed:1", "finish"}));
  EXPECT_TRUE(std::filesystem::exists(dir.File("out/a.bmp")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("out/b.bmp")));
}

TEST(ImageProcessorThread, TerminateSilencesEveryHandlerAndEndsAfterTheCurrentFile) {
  // The current file is finished, but an existing target that nobody could be asked about
  // is replaced only under a standing "overwrite all".
  for (const auto& [answer, replaced] :
       {std::pair{oaNone, false}, std::pair{oaOverwrite, false}, std::pair{oaOverwriteAll, true}}) {
    SCOPED_TRACE(answer);
    TScratchFolder dir;
    WriteBmp(dir.File("a.bmp"), 20, 10);
    WriteBmp(dir.File("b.bmp"), 20, 10);
    std::filesystem::create_directory(dir.Path() / "out");
    WriteText(dir.File("out/a.bmp"), "old");
    TWorkerRun run({dir.File("a.bmp"), dir.File("b.bmp")});
    bool askedAfterTerminate = false;
    run.Worker->OnTargetFileExists = [&](TImageProcessorThread&) { askedAfterTerminate = true; };
    // oaOverwrite speaks for one file only, so as a leftover it must not let this target be
    // replaced.
    run.Worker->OverwriteAnswer = answer;  // as an earlier file left it
    // As the window does when it closes: the request comes from a handler on the main thread.
    run.AfterNextFile = [](TImageProcessorThread& sender) { sender.Terminate(); };
    run.Run();
    // Neither a report nor "finish" comes after Terminate, although a.bmp is still worked through.
    EXPECT_EQ(run.Events, (Events{"start", "next"}));
    EXPECT_FALSE(askedAfterTerminate);
    EXPECT_EQ(FileBytes(dir.File("out/a.bmp")) == (std::vector<uint8_t>{'o', 'l', 'd'}), !replaced);
    if (replaced) {
      EXPECT_TRUE(testing::DecodeWithQt(dir.File("out/a.bmp")));
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("out/b.bmp")));
    // Lists the top folder only and would show a temporary file left there.
    EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"a.bmp", "b.bmp", "out"}));
  }
}

// Runs each call directly and counts them: every call a worker makes into the main thread.
class TCountingDispatcher final : public TMainThreadDispatcher {
 public:
  // Runs the call on the worker's own thread with the lock held, so calls cannot overlap. A
  // handler must not come back into this dispatcher, as the mutex is not recursive.
  void RunSynchronously(const std::function<void()>& call) override {
    std::lock_guard<std::mutex> lock(FMutex);
    ++Calls;
    call();
  }
  // Counts calls, not events, since one call can raise several handlers. Tests read it without the
  // lock, once the worker is gone.
  int Calls = 0;

 private:
  std::mutex FMutex;
};

TEST(ImageProcessorThread, ATerminatedWorkerMakesNoCallIntoTheMainThread) {
  // Once the window's event loop has ended, a blocking call into it would never return.
  TScratchFolder dir;
  WriteBmp(dir.File("a.bmp"), 20, 10);
  WriteBmp(dir.File("b.bmp"), 20, 10);
  for (const bool beforeStart : {true, false}) {
    SCOPED_TRACE(beforeStart);
    TCountingDispatcher dispatcher;
    SetMainThreadDispatcher(&dispatcher);
    TWorkerRun run({dir.File("a.bmp"), dir.File("b.bmp")});
    if (beforeStart)
      run.Worker->Terminate();
    else
      run.AfterNextFile = [](TImageProcessorThread& sender) { sender.Terminate(); };
    // Returns even when Terminate came before Start: OnDestroyed is still raised, and directly,
    // without the dispatcher. Otherwise the wait in Run would not end, or the count below would
    // not be 0.
    run.Run();
    // The dispatcher is local to the loop body, so it is unregistered before it is destroyed.
    SetMainThreadDispatcher(nullptr);
    EXPECT_EQ(run.Events, beforeStart ? Events{} : (Events{"start", "next"}));
    // The two calls are "start" and the "next" whose hook terminates the worker.
    EXPECT_EQ(dispatcher.Calls, beforeStart ? 0 : 2);
  }
}

TEST(ImageProcessorThread, EachFileWaitsForTheMainThreadOnceUnlessItFailed) {
  // A file's report and the next file share one call; a failed file's report is a question of
  // its own. The handlers still see every event, in order.
  TScratchFolder dir;
  WriteBmp(dir.File("a.bmp"), 20, 10);
  WriteBmp(dir.File("c.bmp"), 20, 10);
  const struct {
    std::vector<std::string> Files;
    Events Expected;
    // First case: start, first next, two reports each joined with the following next, and finish
    // make 5. Second case: the report of missing.bmp takes a call of its own and the next after it
    // another, so its file costs 2 and the sum is 7.
    int Calls;
  } cases[] = {
      {{dir.File("a.bmp"), dir.File("c.bmp")},
       {"start", "next", "processed:1", "next", "processed:1", "next", "finish"},
       1 + 1 + 2 + 1},
      {{dir.File("a.bmp"), dir.File("missing.bmp"), dir.File("c.bmp")},
       {"start", "next", "processed:1", "next", "processed:4", "next", "processed:1", "next", "finish"},
       1 + 1 + 1 + 2 + 1 + 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Files.size());
    TCountingDispatcher dispatcher;
    SetMainThreadDispatcher(&dispatcher);
    // Both cases share the folder, so out/a.bmp already exists in the second one. With no
    // OnTargetFileExists handler set, that adds no call.
    TWorkerRun run(c.Files);
    run.Run();
    SetMainThreadDispatcher(nullptr);
    EXPECT_EQ(run.Events, c.Expected);
    EXPECT_EQ(dispatcher.Calls, c.Calls);
  }
}

TEST(ImageProcessorThread, AQueueClosedDuringTheRunTerminatesItsWorker) {
  // The main thread stops answering between two files: the worker must end, not fail on an
  // empty file name for ever.
  TScratchFolder dir;
  WriteBmp(dir.File("a.bmp"), 20, 10);
  WriteBmp(dir.File("b.bmp"), 20, 10);
  TCallQueue queue;
  SetMainThreadDispatcher(&queue);
  TWorkerRun run({dir.File("a.bmp"), dir.File("b.bmp")});
  // Closes the queue from inside a handler. The report and the following "next" normally share one
  // call, yet no "next" may be raised after this.
  run.AfterFileProcessed = [&](TImageProcessorThread&) { queue.Close(); };
  std::atomic<bool> destroyed{false};
  // The end of the run is announced through the queue so that RunUntil wakes up and tests its
  // condition again. This relies on Notify still being served after Close.
  run.Worker->OnDestroyed = [&] { queue.Notify([&] { destroyed = true; }); };
  // Started by hand instead of through Run, which would block this thread on its condition
  // variable. This thread has to serve the queue, or the worker's first call would wait for ever.
  run.Worker->Start();
  queue.RunUntil([&] { return destroyed.load(); });
  SetMainThreadDispatcher(nullptr);
  EXPECT_EQ(run.Events, (Events{"start", "next", "processed:1"}));
  EXPECT_FALSE(std::filesystem::exists(dir.File("out/b.bmp")));
}

// An empty name is treated like any file that cannot be opened: it gets a failed report of its own
// and does not end the run.
TEST(ImageProcessorThread, EmptySourcePathFailsThatFileAndTheRunGoesOn) {
  TScratchFolder dir;
  WriteBmp(dir.File("b.bmp"), 20, 10);
  TWorkerRun run({"", dir.File("b.bmp")});
  run.Run();
  EXPECT_EQ(run.Results, (std::vector<int>{iprFailed, iprProcessed}));
  EXPECT_EQ(run.Errors[0], "Unable to open file \"\": No such file or directory");
  // The failure comes before a target name is made, so the report carries none.
  EXPECT_EQ(run.Targets[0], "");
  // The message of the failed file must not linger in the next report.
  EXPECT_EQ(run.Errors[1], "");
}

// An exception from either handler ends the run instead of failing one file. "finish" is still
// raised, and by then carries the message of the exception.
TEST(ImageProcessorThread, ErrorsOfTheHandlersAroundAFileAreFatal) {
  for (const bool inNextFile : {true, false}) {
    SCOPED_TRACE(inNextFile ? "OnNextFile" : "OnFileProcessed");
    TScratchFolder dir;
    WriteBmp(dir.File("a.bmp"), 20, 10);
    WriteBmp(dir.File("b.bmp"), 20, 10);
    TWorkerRun run({dir.File("a.bmp"), dir.File("b.bmp")});
    int calls = 0;
    auto fail = [&](TImageProcessorThread&) {
      if (++calls == 1) throw std::runtime_error("handler broke");
    };
    if (inNextFile)
      run.AfterNextFile = [&](TImageProcessorThread& sender) {
        // Throws for the second file only, so the first one shows that the run was working until
        // then.
        if (sender.SourceFileName == dir.File("b.bmp")) throw std::runtime_error("handler broke");
      };
    else
      run.AfterFileProcessed = fail;
    run.Run();
    // The second "next" is in the record because the event is pushed before the hook throws.
    const Events expected = inNextFile ? Events{"start", "next", "processed:1", "next", "finish"}
                                       : Events{"start", "next", "processed:1", "finish"};
    EXPECT_EQ(run.Events, expected);
    EXPECT_TRUE(run.FatalError);
    EXPECT_EQ(run.FatalErrorMessage, "handler broke");
    EXPECT_FALSE(std::filesystem::exists(dir.File("out/b.bmp")));
  }
}

// The question belongs to one file, so its exception becomes that file's error message and the run
// goes on, in contrast to the handlers around a file.
TEST(ImageProcessorThread, ErrorInTheTargetQuestionFailsOnlyThatFile) {
  TScratchFolder dir;
  WriteBmp(dir.File("a.bmp"), 20, 10);
  WriteBmp(dir.File("b.bmp"), 20, 10);
  std::filesystem::create_directory(dir.Path() / "out");
  WriteText(dir.File("out/a.bmp"), "old");
  TWorkerRun run({dir.File("a.bmp"), dir.File("b.bmp")});
  run.Worker->OnTargetFileExists = [](TImageProcessorThread&) { throw std::runtime_error("no answer"); };
  run.Run();
  EXPECT_EQ(run.Results, (std::vector<int>{iprFailed, iprProcessed}));
  EXPECT_EQ(run.Errors[0], "no answer");
  EXPECT_FALSE(run.FatalError);
}

// The number is taken when the target name is made, after the source was read. a.bmp takes 1;
// b.bmp takes 2, finds that target existing and is skipped; c.bmp cannot be read and takes none;
// d.bmp therefore gets 3.
TEST(ImageProcessorThread, SkippedFilesUseUpCounterValuesAndUnreadableOnesDoNot) {
  TScratchFolder dir;
  for (const char* name : {"a.bmp", "b.bmp", "d.bmp"}) WriteBmp(dir.File(name), 20, 10);
  WriteText(dir.File("c.bmp"), "not an image");
  std::filesystem::create_directory(dir.Path() / "out");
  WriteText(dir.File("out/2.bmp"), "old");
  TWorkerRun run({dir.File("a.bmp"), dir.File("b.bmp"), dir.File("c.bmp"), dir.File("d.bmp")}, "out/%COUNTER%");
  run.Worker->OnTargetFileExists = [](TImageProcessorThread& sender) { sender.OverwriteAnswer = oaSkip; };
  run.Run();
  EXPECT_EQ(run.Results, (std::vector<int>{iprProcessed, iprSkipped, iprFailed, iprProcessed}));
  EXPECT_EQ(run.Targets,
            (std::vector<std::string>{dir.File("out/1.bmp"), dir.File("out/2.bmp"), "", dir.File("out/3.bmp")}));
  EXPECT_EQ(FileBytes(dir.File("out/2.bmp")), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

// Three levels are missing at once, so creating just the last folder would fail.
TEST(ImageProcessorThread, CreatesTheMissingFolderChain) {
  TScratchFolder dir;
  WriteBmp(dir.File("a.bmp"), 20, 10);
  TWorkerRun run({dir.File("a.bmp")}, "one/two/three/%FILE%");
  run.Run();
  EXPECT_EQ(run.Results, std::vector<int>{iprProcessed});
  EXPECT_TRUE(testing::DecodeWithQt(dir.File("one/two/three/a.bmp")));
}

TEST(ImageProcessorThread, FolderCreationFailuresNameTheFolder) {
  TScratchFolder dir;
  WriteBmp(dir.File("a.bmp"), 20, 10);
  WriteText(dir.File("blocker"), "a file where a folder should be");
  // Without an extension the name comes from the content, and %EXT% then expands to nothing.
  std::filesystem::copy_file(dir.File("a.bmp"), dir.File("noext"));
  struct Case {
    std::string source;
    std::string pattern;
    std::string message;
  };
  // In the first case "blocker" is a regular file, so no folder can be made below it, and the
  // message names the folder without the file. In the second the pattern expands to an empty
  // string, which leaves no folder to name.
  const Case cases[] = {
      {dir.File("a.bmp"), "blocker/sub/%FILE%", "Failed to create directories: " + dir.File("blocker/sub") + ": Not a directory"},
      {dir.File("noext"), "%EXT%", "Cannot create empty directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    TWorkerRun run({c.source}, c.pattern);
    run.Run();
    EXPECT_EQ(run.Results, std::vector<int>{iprFailed});
    EXPECT_EQ(run.Errors, std::vector<std::string>{c.message});
  }
}

TEST(ImageProcessorThread, KeepModifiedDateCopiesTheLastWriteTimeExactly) {
  // Both parts are non-zero, so a copy that dropped the second one would not compare equal.
  const TFileTime sourceWrite{1234567890, 123456789};
  const TFileTime sourceAccess{1000000000, 5};
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep);
    TScratchFolder dir;
    WriteBmp(dir.File("a.bmp"), 20, 10);
    // Reads the current times first, so that the fields not set here keep their values.
    TFileTimes times = *GetFileTimes(dir.File("a.bmp"));
    times.LastWrite = sourceWrite;
    times.LastAccess = sourceAccess;
    ASSERT_TRUE(SetFileTimes(dir.File("a.bmp"), times));
    TWorkerRun run({dir.File("a.bmp")});
    run.Tool().Options.KeepModifiedDate = keep;
    run.Tool().Options.KeepCreatedDate = keep;  // nothing to set on Linux; must not disturb the rest
    run.Run();
    ASSERT_EQ(run.Results, std::vector<int>{iprProcessed});
    const TFileTimes output = *GetFileTimes(dir.File("out/a.bmp"));
    // Checks both settings: equal when kept, different when not. The value lies far in the past,
    // so a freshly written file cannot match it by chance.
    EXPECT_EQ(output.LastWrite == sourceWrite, keep);
    EXPECT_NE(output.LastAccess, sourceAccess);  // left as the system set it
  }
}

TEST(ImageProcessorThread, FailedEncodeLeavesTargetAndSourceUntouched) {
  TScratchFolder dir;
  // Wider than any JPEG can be (65500), so the encoder refuses it after the output was begun.
  WriteBmp(dir.File("wide.bmp"), 65501, 1);
  WriteBmp(dir.File("small.bmp"), 20, 10);
  // This is the target the first file gets from "%FILE%-%COUNTER%". It must outlive the failed
  // encode even though the handler below agrees to overwrite it.
  WriteText(dir.File("wide-1.jpg"), "old");
  const std::vector<uint8_t> sourceBefore = FileBytes(dir.File("wide.bmp"));
  TWorkerRun run({dir.File("wide.bmp"), dir.File("small.bmp")}, "%FILE%-%COUNTER%");
  run.Tool().Options.OutputFormat = ImageFormatJpeg;
  run.Tool().Options.PercentageSize = true;  // both keep their size: the wide one is not resampled
  // With PercentageSize set these are percentages, so 65501 stays 65501. Taken as pixels, they
  // would shrink the image to a width the encoder accepts.
  run.Tool().Options.TargetWidth = 100;
  run.Tool().Options.TargetHeight = 100;
  run.Worker->OnTargetFileExists = [](TImageProcessorThread& sender) { sender.OverwriteAnswer = oaOverwrite; };
  run.Run();
  ASSERT_EQ(run.Results, (std::vector<int>{iprFailed, iprProcessed}));
  EXPECT_FALSE(run.Errors[0].empty());
  EXPECT_EQ(FileBytes(dir.File("wide-1.jpg")), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(FileBytes(dir.File("wide.bmp")), sourceBefore);
  // The failed file used up its number; no temporary file was left behind.
  EXPECT_EQ(run.Targets[1], dir.File("small-2.jpg"));
  EXPECT_EQ(dir.Entries(), (std::vector<std::string>{"small-2.jpg", "small.bmp", "wide-1.jpg", "wide.bmp"}));
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// A file that fails to load is asked about while nothing of its memory is held, also where its
// decode is shared by several outputs: a worker waiting for the answer keeps no other waiting
// for the budget. Only the block kept for the next file may stay.
TEST(ImageProcessorThread, AFailedLoadHoldsNoMemoryWhileItsOutputsAreReported) {
  TScratchFolder dir;
  const std::string good = dir.File("good.jpg"), cut = dir.File("cut.jpg");
  testing::WriteImageFile<TJpegImage>(good, testing::MakeImage(300, 200, TPixelLayout::Rgb8, [](int x, int y) {
                                        return std::array<uint8_t, 4>{uint8_t(x), uint8_t(y), uint8_t(x ^ y), 255};
                                      }));
  const std::vector<uint8_t> bytes = FileBytes(good);
  // Half of a good JPEG still begins like one, so the file is recognised and the load fails on the
  // missing rest.
  WriteText(cut, std::string(bytes.begin(), bytes.begin() + bytes.size() / 2));
  for (const int outputs : {1, 3}) {
    SCOPED_TRACE(std::to_string(outputs) + " outputs");
    // 1 GiB, far more than the 180000 bytes of a 300 by 200 RGB image, so the limit itself holds
    // nothing up.
    TMemoryBudget budget(int64_t{1} << 30);
    TWorkerRun run({cut, good});
    run.Worker->MemoryBudget = &budget;
    // The worker's own tool is the first output; this adds the others. For three outputs, i = 1
    // and 2 give widths 7 and 6, in the folders out1 and out2, so no output meets another's file.
    for (int i = 1; i < outputs; ++i) {
      run.Worker->MoreTools.push_back(std::make_unique<TImageTool>(run.Tool().Options));
      run.Worker->MoreTools.back()->Options.TargetWidth = 8 - i;
      run.Worker->MoreTools.back()->Options.TargetPattern = "out" + std::to_string(i) + "/%FILE%";
    }
    std::vector<int64_t> held;
    run.AfterFileProcessed = [&](TImageProcessorThread& sender) {
      // Measured inside the report, when a real handler might be waiting for the user. The kept
      // block is subtracted because it may stay reserved between files.
      if (sender.FileResult == iprFailed)
        held.push_back(budget.Held() - static_cast<int64_t>(KeptPixelBlockBytes()));
    };
    run.Run();
    // One zero per output, so {0, 0, 0} for three: the failed file is reported once for each
    // output, and none of those reports finds memory held.
    EXPECT_EQ(held, std::vector<int64_t>(static_cast<size_t>(outputs), 0));
    // good.jpg must still succeed for each output after the failure before it.
    EXPECT_EQ(std::count(run.Results.begin(), run.Results.end(), iprProcessed), outputs);
  }
}

}  // namespace
}  // namespace vantrel
