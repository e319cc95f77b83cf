// A run over several workers, driven on this thread through the call queue as the front ends
// drive it: questions one at a time, answers for every worker, stopping and terminating.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "codecs/Bitmap.h"
#include "core/ImageFit.h"
#include "core/ProcessingRun.h"
#include "core/core_test_support.h"
#include "platform/CallQueue.h"

namespace vantrel {
namespace {

using testing::TScratchFolder;

// Creates the parent folder first, so a test can plant an old output in a folder no run has made
// yet. At the default size the pixel values stay within a byte: at most 23 * 9 = 207 and 15 * 3 =
// 45.
void WriteBmp(const std::string& path, int width = 24, int height = 16) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  testing::WriteImageFile<TBitmap>(path, testing::MakeImage(width, height, TPixelLayout::Rgb8, [](int x, int y) {
                                     return std::array<uint8_t, 4>{uint8_t(x * 9), uint8_t(y * 3), 60, 255};
                                   }));
}

// A missing file gives -1, which no real file size can equal, so comparing sizes also catches an
// output that was never written.
int SizeOf(const std::string& path) {
  return std::filesystem::exists(path) ? static_cast<int>(std::filesystem::file_size(path)) : -1;
}

// Records what the run tells it; the answers come from functions the test sets.
class TRecordingFrontEnd : public TRunFrontEnd {
 public:
  // The default answers let a run go through without a test setting anything. Assigning a fresh
  // TRecordingFrontEnd brings them back and drops the hook and all records of the run before.
  std::function<TOverwriteReply(const TFileReport&)> Overwrite = [](const TFileReport&) {
    return TOverwriteReply::Yes;
  };
  std::function<TErrorReply(const TFileReport&)> Error = [](const TFileReport&) { return TErrorReply::Continue; };
  std::function<void(const TFileReport&)> AfterReport;

  TOverwriteReply AskOverwrite(const TFileReport& file) override { return Ask(file, Overwrite); }
  TErrorReply AskContinueAfterError(const TFileReport& file) override { return Ask(file, Error); }
  void RunStarted() override { ++Starts; }
  void FileReported(const TFileReport& report) override {
    // The report is stored before the hook runs, so a hook that looks at Reports.size() counts the
    // current report too.
    Reports.push_back(report);
    if (AfterReport) AfterReport(report);
  }
  void RunFinished(const TRunEnd& end) override {
    ++Finishes;
    End = end;
  }
  void Note(const std::string& text) override { Notes.push_back(text); }

  int Starts = 0;
  int Finishes = 0;
  std::vector<std::string> Asked;
  std::vector<TFileReport> Reports;
  std::vector<std::string> Notes;
  TRunEnd End;

 private:
  // One question at a time, whichever it is.
  template <class TReply>
  TReply Ask(const TFileReport& file, const std::function<TReply(const TFileReport&)>& answer) {
    // The old value is compared, so a question that arrives while an answer is still being worked
    // out sees 1 and fails. That can happen because an answer may itself run the queue.
    EXPECT_EQ(FOpenQuestions++, 0) << "two questions open at once";
    Asked.push_back(file.SourceFileName);
    const TReply reply = answer(file);
    --FOpenQuestions;
    return reply;
  }
  int FOpenQuestions = 0;
};

class ProcessingRunTest : public ::testing::Test {
 protected:
  // The dispatcher must be in place before a run starts. TearDown takes it out again while Queue
  // still exists, since gtest calls it before the fixture's members are destroyed.
  void SetUp() override { SetMainThreadDispatcher(&Queue); }
  void TearDown() override { SetMainThreadDispatcher(nullptr); }

  // in/0.bmp ... in/<count-1>.bmp
  std::vector<std::string> Sources(int count) {
    // File i of the list is i.bmp, which is what lets Output(i) and a report's Index refer to the
    // same source.
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
      files.push_back(Dir.File("in/" + std::to_string(i) + ".bmp"));
      WriteBmp(files.back());
    }
    return files;
  }
  // The target pattern is relative to the source's own folder, so "out/%FILE%" for in/3.bmp ends
  // up as in/out/3.bmp.
  std::string Output(int i) const { return Dir.File("in/out/" + std::to_string(i) + ".bmp"); }
  TRunOptions Options(int jobs, const std::string& pattern = "out/%FILE%") {
    TRunOptions options;
    options.Jobs = jobs;
    options.Options.TargetWidth = 8;
    options.Options.TargetHeight = 8;
    // Stretching makes every output exactly 8 x 8, although the 24 x 16 sources have another
    // shape; the size checks depend on it.
    options.Options.ResizeFit = ifStretch;
    options.Options.TargetPattern = pattern;
    return options;
  }
  // Runs to the end on this thread.
  void Run(TProcessingRun& run) {
    // A failed ASSERT here leaves only this helper, not the test that called it. The tests read
    // FrontEnd.End right after Run, so RunFinished must have been delivered by the time
    // WaitForWorkers returns.
    ASSERT_TRUE(run.Start());
    run.WaitForWorkers();
  }
  std::vector<int> ReportedIndices() const {
    std::vector<int> indices;
    for (const TFileReport& report : FrontEnd.Reports) indices.push_back(report.Index);
    // Workers finish in no fixed order, hence the sort. Duplicates are kept, so a file reported
    // twice makes the comparison fail.
    std::sort(indices.begin(), indices.end());
    return indices;
  }

  TCallQueue Queue;
  TScratchFolder Dir;
  TRecordingFrontEnd FrontEnd;
};

TEST_F(ProcessingRunTest, SeveralWorkersReportEveryFileOnceAndAskOneQuestionAtATime) {
  TFileList files(Sources(8));
  // Only files 0 and 1 find an output in their way, so exactly two questions are due and the other
  // six files need none.
  WriteBmp(Output(0), 3, 3);
  WriteBmp(Output(1), 3, 3);
  // The first question stays open, as a message box does, while the other workers run through
  // the files without a question; the second waits for its turn.
  bool first = true;
  FrontEnd.Overwrite = [&](const TFileReport&) {
    if (first) {
      first = false;
      // Runs the queue from inside the answer, so reports come in while this question is open. Six
      // is the 8 files less the two with a question; if an open question held up the other
      // workers, this wait would not end.
      Queue.RunUntil([&] { return FrontEnd.Reports.size() >= 6; });
      EXPECT_EQ(FrontEnd.Asked.size(), 1u);
      return TOverwriteReply::Yes;
    }
    // Whichever file asks second is left alone, which gives 7 processed and 1 skipped. Which of
    // the two it is depends on the workers, so the test doesn't check it.
    return TOverwriteReply::No;
  };
  TProcessingRun run(FrontEnd, files, Options(4));
  Run(run);
  EXPECT_EQ(run.Jobs(), 4);
  EXPECT_EQ(FrontEnd.Starts, 1);
  EXPECT_EQ(FrontEnd.Finishes, 1);
  EXPECT_EQ(ReportedIndices(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  ASSERT_EQ(FrontEnd.Asked.size(), 2u);
  EXPECT_EQ(FrontEnd.End.Counts.Total, 8);
  EXPECT_EQ(FrontEnd.End.Counts.Processed, 7);
  EXPECT_EQ(FrontEnd.End.Counts.Skipped, 1);
  EXPECT_EQ(RunSummaryText(FrontEnd.End.Counts, "|"),
            "Finished processing images.||7 file(s) processed.|1 file(s) skipped.");
  for (const TFileReport& report : FrontEnd.Reports) {
    EXPECT_EQ(report.SourceFileName, files.FileName(report.Index));
    // Checked for the skipped file as well: its source size must be known although nothing was
    // written for it.
    EXPECT_EQ(report.SourceSize, (TPoint{24, 16}));
    if (report.Result == iprProcessed) {
      EXPECT_EQ(report.TargetSize, (TPoint{8, 8}));
      EXPECT_EQ(report.TargetBytes, SizeOf(report.TargetFileName));
    }
  }
}

TEST_F(ProcessingRunTest, AnAllAnswerOrAbortHoldsForEveryWorker) {
  struct TCase {
    const char* Name;
    TOverwriteReply Reply;
    int Written;  // outputs replaced or new, of 6
  };
  for (const TCase& test :
       {TCase{"yes to all", TOverwriteReply::YesToAll, 6}, TCase{"no to all", TOverwriteReply::NoToAll, 0},
        TCase{"abort", TOverwriteReply::Abort, 0}}) {
    SCOPED_TRACE(test.Name);
    FrontEnd = TRecordingFrontEnd();
    TFileList files(Sources(6));
    // Puts the 3 x 3 outputs back for each case, since "yes to all" has replaced them with 8 x 8
    // ones. A size that differs from oldSize therefore means this case wrote the file.
    for (int i = 0; i < 6; ++i) WriteBmp(Output(i), 3, 3);
    const int oldSize = SizeOf(Output(0));
    FrontEnd.Overwrite = [&](const TFileReport&) { return test.Reply; };
    TProcessingRun run(FrontEnd, files, Options(3));
    Run(run);
    // Every file has an output in its way, so workers already waiting to ask must take over the
    // first answer instead of asking again.
    EXPECT_EQ(FrontEnd.Asked.size(), 1u);
    int written = 0;
    for (int i = 0; i < 6; ++i) written += SizeOf(Output(i)) != oldSize;
    EXPECT_EQ(written, test.Written);
    // Abort: the files the other workers were on end as stopped, the others are never handed out.
    const auto& counts = FrontEnd.End.Counts;
    // Files never handed out after an abort still count as skipped, so the sum stays 6 even when
    // there are fewer reports.
    EXPECT_EQ(counts.Processed + counts.Skipped, 6);
    if (test.Reply == TOverwriteReply::Abort) {
      EXPECT_LE(FrontEnd.Reports.size(), 3u);
    }
  }
}

TEST_F(ProcessingRunTest, ErrorsAnsweredOnceForEveryWorkerAndStopOnError) {
  std::vector<std::string> names = Sources(6);
  for (int i : {1, 3, 5}) testing::WriteText(names[i], "not an image");
  {
    TFileList files(names);
    FrontEnd.Error = [](const TFileReport&) { return TErrorReply::ContinueAll; };
    TProcessingRun run(FrontEnd, files, Options(3));
    Run(run);
    EXPECT_EQ(FrontEnd.Asked.size(), 1u);
    EXPECT_EQ(FrontEnd.End.Counts.Failed, 3);
    EXPECT_EQ(FrontEnd.End.Counts.Processed, 3);
  }
  {
    FrontEnd = TRecordingFrontEnd();
    // The first run wrote outputs for files 0, 2 and 4. Left in place, they would raise overwrite
    // questions and Asked would not stay empty.
    std::filesystem::remove_all(Dir.File("in/out"));
    TFileList files(names);
    // With one worker the order is fixed: file 0 is processed, file 1 fails and ends the run, and
    // files 2 to 5 are the 4 skipped.
    TRunOptions options = Options(1);
    options.StopOnError = true;
    TProcessingRun run(FrontEnd, files, std::move(options));
    Run(run);
    EXPECT_TRUE(FrontEnd.Asked.empty());
    EXPECT_EQ(ReportedIndices(), (std::vector<int>{0, 1}));
    EXPECT_EQ(FrontEnd.End.Counts.Skipped, 4);
  }
}

TEST_F(ProcessingRunTest, StopLetsCurrentFilesFinishAndLeavesTheRestUntouched) {
  TFileList files(Sources(40));
  TProcessingRun run(FrontEnd, files, Options(4));
  FrontEnd.AfterReport = [&](const TFileReport&) {
    // Stop is called from within a report, while the run is still delivering it. Testing for
    // exactly 2 makes the call happen once.
    if (FrontEnd.Reports.size() == 2) run.Stop();
  };
  Run(run);
  // At most the files the workers were on when it stopped are reported after it.
  EXPECT_LE(FrontEnd.Reports.size(), 2u + 4u);
  int written = 0;
  // The scratch folder starts without outputs, so each file that exists was written by this run
  // and must be counted as processed.
  for (int i = 0; i < 40; ++i) written += std::filesystem::exists(Output(i));
  EXPECT_EQ(written, FrontEnd.End.Counts.Processed);
  EXPECT_EQ(FrontEnd.End.Counts.Processed + FrontEnd.End.Counts.Skipped, 40);
  for (const auto& entry : std::filesystem::directory_iterator(Dir.File("in/out")))
    EXPECT_EQ(entry.path().filename().string().find(".vantrel-"), std::string::npos) << entry.path();
}

TEST_F(ProcessingRunTest, TerminatedRunCallsTheFrontEndNoMoreAndItsWorkersEnd) {
  TFileList files(Sources(30));
  auto run = std::make_unique<TProcessingRun>(FrontEnd, files, Options(4));
  std::atomic<int> ended{0};
  run->OnWorkerEnded = [&] { ++ended; };
  FrontEnd.AfterReport = [&](const TFileReport&) {
    // Terminates from inside the first report. Other workers may be busy with files then, yet
    // neither their reports nor RunFinished may reach the front end.
    if (FrontEnd.Reports.size() == 1) run->Terminate();
  };
  ASSERT_TRUE(run->Start());
  // RunFinished never comes after Terminate, so the test watches the workers themselves and keeps
  // serving the queue until they are gone.
  Queue.RunUntil([&] { return !run->WorkersAlive(); });
  EXPECT_EQ(FrontEnd.Reports.size(), 1u);
  EXPECT_EQ(FrontEnd.Finishes, 0);
  EXPECT_FALSE(run->Running());
  run.reset();
  // Read only after the run is destroyed, by when each of the 4 workers must have made its
  // callback.
  EXPECT_EQ(ended.load(), 4);
  // Destroyed while its workers are still busy: it waits for them itself.
  FrontEnd = TRecordingFrontEnd();
  run = std::make_unique<TProcessingRun>(FrontEnd, files, Options(4));
  ASSERT_TRUE(run->Start());
  // The test doesn't run Queue after Start, so the destructor can't rely on it to serve workers
  // that wait for this thread.
  run.reset();
  EXPECT_EQ(FrontEnd.Finishes, 0);
}

TEST_F(ProcessingRunTest, TheCounterMeansOneWorkerNumberingInListOrder) {
  struct TCase {
    int Jobs;
    std::string Pattern;
    std::vector<std::string> Files;
    int Expected;
  };
  const TCase cases[] = {
      {4, "out/%FILE%", {"a", "b", "c", "d", "e"}, 4},
      {4, "out/%FILE%", {"a", "b"}, 2},
      {4, "out/%COUNTER%", {"a", "b", "c"}, 1},
      {4, "out/%FILE%", {"a", "x%COUNTER%y"}, 1},
      // A file's name may complete a placeholder the pattern began...
      {4, "out/%FILE%OUNTER%", {"a", "p1%C.png"}, 1},
      {4, "out/%PARENT%", {"a", "/in/%COUNTER%/b.png"}, 1},
      // ...but a counter in a name that no tag brings in numbers nothing.
      {4, "out/fixed", {"a", "x%COUNTER%y"}, 2},
      {4, "out/%FILE%", {"a", "/in/%COUNTER%/b.png"}, 2},
      {1, "out/%FILE%", {"a", "b"}, 1},
      {0, "out/%FILE%", {}, 1},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Pattern + " " + std::to_string(test.Jobs));
    EXPECT_EQ(RunJobCount(test.Jobs, test.Pattern, TFileList(test.Files)), test.Expected);
  }
  TFileList files(Sources(5));
  TProcessingRun run(FrontEnd, files, Options(4, "out/%COUNTER%"));
  Run(run);
  EXPECT_EQ(run.Jobs(), 1);
  for (const TFileReport& report : FrontEnd.Reports)
    EXPECT_EQ(report.TargetFileName, Dir.File("in/out/" + std::to_string(report.Index + 1) + ".bmp"));
}

std::thread RefuseSecondThread(std::function<void()> body) {
  // The count lives on between calls: the first thread is made, the second refused, the third made
  // again. It suits a run that asks for two threads, and an odd number of calls would shift the
  // pattern for the next user.
  static std::atomic<int> made{0};
  if (made++ % 2 == 1) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  return std::thread(std::move(body));
}
std::thread RefuseThread(std::function<void()>) {
  throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

TEST_F(ProcessingRunTest, ThreadsTheSystemRefuses) {
  TFileList files(Sources(4));
  {
    // The creator is shared by all runs, so it is reset straight after Start, or later tests would
    // be refused threads too.
    SetThreadCreator(&RefuseThread);
    TProcessingRun run(FrontEnd, files, Options(2));
    EXPECT_FALSE(run.Start());
    SetThreadCreator(nullptr);
    // A run that can't start still reports its end once, with Started false and the reason in the
    // message.
    EXPECT_EQ(FrontEnd.Finishes, 1);
    EXPECT_FALSE(FrontEnd.End.Started);
    EXPECT_TRUE(FrontEnd.End.FatalError);
    EXPECT_EQ(FrontEnd.End.FatalErrorMessage.rfind("Unable to start a thread: ", 0), 0u);
    EXPECT_FALSE(run.Running());
  }
  {
    FrontEnd = TRecordingFrontEnd();
    SetThreadCreator(&RefuseSecondThread);
    TProcessingRun run(FrontEnd, files, Options(2));
    ASSERT_TRUE(run.Start());
    SetThreadCreator(nullptr);
    run.WaitForWorkers();
    // Jobs drops from the 2 asked for to the 1 worker that exists, and that one processes all 4
    // files.
    EXPECT_EQ(run.Jobs(), 1);
    ASSERT_EQ(FrontEnd.Notes.size(), 1u);
    EXPECT_NE(FrontEnd.Notes[0].find(": running 1 of 2 jobs"), std::string::npos);
    EXPECT_EQ(FrontEnd.End.Counts.Processed, 4);
  }
}

// A list that grows while the run goes on, as the window's does when files are dropped on it.
class TGrowingList final : public TFileSource {
 public:
  explicit TGrowingList(std::vector<std::string> files) : Files(std::move(files)) {}
  int Count() const override { return static_cast<int>(Files.size()); }
  std::string FileName(int index) const override { return Files[static_cast<size_t>(index)]; }
  std::vector<std::string> Files;
};

TEST_F(ProcessingRunTest, FilesAddedDuringTheRunGetWorkersUpToTheJobCountAndAreCounted) {
  const std::vector<std::string> all = Sources(9);
  TGrowingList files({all[0]});
  bool added = false;
  FrontEnd.AfterReport = [&](const TFileReport&) {
    if (added) return;
    added = true;
    files.Files.insert(files.Files.end(), all.begin() + 1, all.end());
  };
  TProcessingRun run(FrontEnd, files, Options(3));
  Run(run);
  EXPECT_EQ(run.Jobs(), 3);  // one to begin with, for the one file; two more for the dropped ones
  EXPECT_EQ(FrontEnd.End.Counts.Total, 9);
  EXPECT_EQ(FrontEnd.End.Counts.Processed, 9);
  EXPECT_EQ(FrontEnd.End.Counts.Skipped, 0);
  EXPECT_EQ(ReportedIndices(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));

  // Stopped after files were added, the files not reached count as skipped, never below zero.
  FrontEnd = TRecordingFrontEnd();
  TGrowingList more({all[0]});
  added = false;
  FrontEnd.AfterReport = [&](const TFileReport&) {
    if (added) return;
    added = true;
    more.Files.insert(more.Files.end(), all.begin() + 1, all.end());
  };
  FrontEnd.Overwrite = [](const TFileReport&) { return TOverwriteReply::Abort; };  // the outputs exist now
  TProcessingRun stopped(FrontEnd, more, Options(1));
  Run(stopped);
  const TRunCounts& counts = FrontEnd.End.Counts;
  EXPECT_EQ(counts.Total, 9);
  EXPECT_GE(counts.Skipped, 0);
  EXPECT_EQ(counts.Processed + counts.Failed + counts.Skipped, 9);
}

// Fewer files than jobs: the workers begun for them take them all, and none is added while
// one of them has yet to ask for its file (it would find none, and take a share of the cores).
TEST_F(ProcessingRunTest, FilesWaitingForABegunWorkerGetNoMoreWorkers) {
  for (const int count : {2, 3}) {
    SCOPED_TRACE(count);
    FrontEnd = TRecordingFrontEnd();
    TFileList files(Sources(count));
    TProcessingRun run(FrontEnd, files, Options(8));
    Run(run);
    EXPECT_EQ(run.Jobs(), count);
    EXPECT_EQ(FrontEnd.End.Counts.Processed, count);
  }
}

// A front end whose end of the run fails: told as a note, and the workers still end.
TEST_F(ProcessingRunTest, AnErrorInTheRunsFinishIsReported) {
  class TFailingFinish : public TRunFrontEnd {
   public:
    TOverwriteReply AskOverwrite(const TFileReport&) override { return TOverwriteReply::Yes; }
    TErrorReply AskContinueAfterError(const TFileReport&) override { return TErrorReply::Continue; }
    void RunStarted() override {}
    void FileReported(const TFileReport&) override {}
    void RunFinished(const TRunEnd&) override { throw std::runtime_error("the summary could not be shown"); }
    void Note(const std::string& text) override { Notes.push_back(text); }
    std::vector<std::string> Notes;
  } frontEnd;
  TFileList files(Sources(2));
  TProcessingRun run(frontEnd, files, Options(2));
  ASSERT_TRUE(run.Start());
  run.WaitForWorkers();
  EXPECT_FALSE(run.Running());
  ASSERT_EQ(frontEnd.Notes.size(), 1u);
  EXPECT_NE(frontEnd.Notes[0].find("the summary could not be shown"), std::string::npos) << frontEnd.Notes[0];
}

// Workers sharing a budget that holds no file whole take turns, each file alone, and
// every file is still written; a budget that holds them all changes nothing either.
TEST_F(ProcessingRunTest, WorkersTakeTurnsUnderAMemoryBudgetAndWriteEveryFile) {
  // One byte is less than any file needs, while 1 << 30 (1 GiB) has room for all of these small
  // images at once.
  for (const int64_t budget : {int64_t{1}, int64_t{1} << 30}) {
    SCOPED_TRACE(budget);
    FrontEnd = TRecordingFrontEnd();
    TFileList files(Sources(12));
    TRunOptions options = Options(4);
    options.MemoryBytes = budget;
    TProcessingRun run(FrontEnd, files, std::move(options));
    Run(run);
    // The budget limits how many files are worked on together, not the number of workers.
    EXPECT_EQ(run.Jobs(), 4);
    EXPECT_EQ(FrontEnd.End.Counts.Processed, 12);
    // All outputs are 8 x 8 bitmaps of equal size, so any one of them serves as the measure; a
    // missing file would show as -1.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(SizeOf(Output(i)), SizeOf(FrontEnd.Reports[0].TargetFileName)) << i;
    // Removes sources and outputs together, so the second budget can't pass on files left by the
    // first.
    std::filesystem::remove_all(Dir.File("in"));
  }
}

}  // namespace
}  // namespace vantrel
