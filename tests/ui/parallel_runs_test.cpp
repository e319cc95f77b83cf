// Runs of the window with several workers: the real window, real workers, real files.
#include <QDropEvent>
#include <QMimeData>
#include <QProgressBar>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "UiTestSupport.h"
#include "core/ImageFormats.h"
#include "support/IndependentDecoder.h"

namespace vantrel::uitest {
namespace {

// Checks what must hold for any timing of several workers: questions one at a time, correct
// counts, whole output files and none left half written. A test sets Options, builds the window
// with MakeForm, adds generated images and scripts the answers in Boxes before RunToEnd; the close
// test starts the run by its action instead and waits for ReadyToQuit. Afterwards list states,
// recorded boxes and files on disk are compared. Where the winner of a race is open, sums and
// sorted states are checked instead of rows. Tests that build another window first wait until
// ProcessorAlive is false.
constexpr auto OverwriteButtons =
    QMessageBox::Yes | QMessageBox::No | QMessageBox::Abort | QMessageBox::NoToAll | QMessageBox::YesToAll;

// Reads in binary mode, byte for byte. A file that cannot be opened gives an empty string, so a
// comparison of two results also needs a check that one is not empty.
std::string Bytes(const QString& path) {
  std::ifstream in(path.toStdString(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ParallelRunTest : public TWindowTest {
 protected:
  void SetUp() override {
    // hardware_concurrency may return 0 when the count is unknown; that skips too. GTEST_SKIP
    // returns from SetUp, so the test body does not run.
    if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one core: every run has one worker";
    TWindowTest::SetUp();
    // A written output is 20 wide at most, a planted one 5 and a default source 40, so the width
    // of a file tells who wrote it.
    Options.TargetWidth = 20;
    Options.TargetHeight = 20;
    Options.TargetPattern = "out/%FILE%";
    Options.ShowFinishedMessage = true;
    Options.ProcessInParallel = true;
  }
  // in/0.png ... in/<count-1>.png, added to the list.
  QStringList AddSources(int count, int width = 40, int height = 30) {
    QStringList paths;
    for (int i = 0; i < count; ++i) paths << Folder.Image("in/" + std::to_string(i) + ".png", width, height);
    Form->AddPaths(paths);
    return paths;
  }
  // Fits only the pattern of SetUp and a PNG output; source 3 gives in/out/3.png.
  QString Output(int i) const { return Folder.Path("in/out/" + std::to_string(i) + ".png"); }
  void AtFileReport(int n, std::function<void()> f) {
    // The counter is shared with the lambda because it must live on after this call returns. The
    // connection belongs to the current Form, so call this after MakeForm; f runs once, at report
    // n, counted from 1.
    auto reports = std::make_shared<int>(0);
    QObject::connect(Form.get(), &TFormMain::FileReported, Form.get(), [reports, n, f](int) {
      if (++*reports == n) f();
    });
  }
  int Reports() const { return FReports; }
  void CountReports() {
    QObject::connect(Form.get(), &TFormMain::FileReported, Form.get(), [this](int) { ++FReports; });
  }
  void ExpectNoTemporaryFile() const {
    for (const std::string& entry : Folder.Entries()) EXPECT_EQ(entry.find(".vantrel-"), std::string::npos) << entry;
  }

  TScratchFolder Folder;

 private:
  int FReports = 0;
};

// Files 0 and 5 already have outputs, so two questions come. The first is held open until four
// reports have arrived and then gets Yes, the second gets No: 7 processed, 1 skipped. Which file
// is asked about first is left open, so the rows are not checked.
TEST_F(ParallelRunTest, OtherWorkersGoOnWhileAQuestionIsOpenAndQuestionsComeOneAtATime) {
  MakeForm();
  CountReports();
  AddSources(8);
  Folder.Image("in/out/0.png", 5, 5);
  Folder.Image("in/out/5.png", 5, 5);
  bool open = false;
  int reportsWhileOpen = 0;
  Boxes.Custom = [&](const TMessageRequest& request) {
    if (request.Buttons != OverwriteButtons) return QMessageBox::Ok;
    EXPECT_FALSE(open) << "a second question while one is open";
    open = true;
    QMessageBox::StandardButton answer = QMessageBox::No;
    // A request is in Shown before Custom sees it, so size 1 is the first question.
    if (Boxes.Shown.size() == 1) {
      // As a real box does, the question's event loop runs the other workers' calls.
      EXPECT_TRUE(QTest::qWaitFor([&] { return Reports() >= 4; }, 30000)) << "the other workers waited";
      // Four is what one free worker can reach: with 0 held, it reports 1 to 4 and then has to
      // wait with its own question about 5.
      reportsWhileOpen = Reports();
      answer = QMessageBox::Yes;
    }
    open = false;
    return answer;
  };
  ASSERT_TRUE(RunToEnd());
  EXPECT_GT(Form->RunJobs(), 1);
  EXPECT_GE(reportsWhileOpen, 4);
  ASSERT_EQ(Boxes.Shown.size(), 3u);  // two questions, the summary
  EXPECT_EQ(Boxes.Shown[2].Text, "Finished processing images.\r\n\r\n7 file(s) processed.\r\n1 file(s) skipped.");
  const std::vector<int> states = States();
  EXPECT_EQ(std::count(states.begin(), states.end(), itsProcessed), 7);
  EXPECT_EQ(std::count(states.begin(), states.end(), itsSkipped), 1);
  EXPECT_EQ(Find<QProgressBar>("ProgressBar")->text(), "8 of 8");
}

TEST_F(ParallelRunTest, YesToAllAndNoToAllHoldForEveryWorker) {
  for (const QMessageBox::StandardButton answer : {QMessageBox::YesToAll, QMessageBox::NoToAll}) {
    MakeForm();
    AddSources(6);
    // Puts all outputs back to 5 wide; the first pass may have left them 20 wide.
    for (int i = 0; i < 6; ++i) Folder.Image("in/out/" + std::to_string(i) + ".png", 5, 5);
    Boxes = {};
    Boxes.Answers = {answer};
    ASSERT_TRUE(RunToEnd());
    ASSERT_EQ(Boxes.Shown.size(), 2u) << "asked again";
    for (int i = 0; i < 6; ++i) EXPECT_EQ(QImage(Output(i)).width(), answer == QMessageBox::YesToAll ? 20 : 5);
    // The end of the run is reported while worker threads may still be finishing; the next pass
    // replaces the window only when they are gone.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Form->ProcessorAlive(); }, 30000));
  }
}

TEST_F(ParallelRunTest, TwoFilesNamingOneOutputAskOnceAndNoHolds) {
  // a.jpg and a.png both give out/a.jpg. Whether the second worker meets the first one's
  // output at its check or only when it commits, it asks, and "No" keeps that output.
  Options.OutputFormat = ImageFormatJpeg;
  for (int round = 0; round < 15; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::filesystem::remove_all(Folder.Path("in/out").toStdString());
    MakeForm();
    Form->AddPaths({Folder.Image("in/a.jpg"), Folder.Image("in/a.png")});
    Boxes = {};
    Boxes.Answers = {QMessageBox::No};
    ASSERT_TRUE(RunToEnd());
    ASSERT_EQ(Boxes.Shown.size(), 2u) << "one question and the summary";
    EXPECT_EQ(Boxes.Shown[0].Text.toStdString(), "Destination file name already exists, overwrite it?\r\n\r\n" +
                                                     Folder.Path("in/out/a.jpg").toStdString());
    std::vector<int> states = States();
    std::sort(states.begin(), states.end());
    // Either file may win. Both sides are sorted, the expected one by min and max, so the values
    // of the state constants do not matter.
    EXPECT_EQ(states, (std::vector<int>{std::min(itsProcessed, itsSkipped), std::max(itsProcessed, itsSkipped)}));
    EXPECT_EQ(Folder.Entries(), (std::vector<std::string>{"in", "in/a.jpg", "in/a.png", "in/out", "in/out/a.jpg"}));
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Form->ProcessorAlive(); }, 30000));
    if (HasFailure()) break;
  }
}

TEST_F(ParallelRunTest, AbortAndCancelLetCurrentFilesFinishAndLeaveTheOthersPending) {
  {
    SCOPED_TRACE("abort");
    MakeForm();
    AddSources(12);
    for (int i = 0; i < 12; ++i) Folder.Image("in/out/" + std::to_string(i) + ".png", 5, 5);
    Boxes.Answers = {QMessageBox::Abort};
    ASSERT_TRUE(RunToEnd());
    ASSERT_EQ(Boxes.Shown.size(), 2u);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(QImage(Output(i)).width(), 5) << i;
    const std::vector<int> states = States();
    EXPECT_EQ(std::count(states.begin(), states.end(), itsProcessed), 0);
    // One worker holds at most one file when the abort comes: with four workers at least 8 of 12
    // stay pending. The summary still counts all 12 as skipped.
    EXPECT_GE(std::count(states.begin(), states.end(), itsPending), 12 - Form->RunJobs());
    EXPECT_EQ(Boxes.Shown[1].Text, "Finished processing images.\r\n\r\n0 file(s) processed.\r\n12 file(s) skipped.");
    ExpectNoTemporaryFile();
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Form->ProcessorAlive(); }, 30000));
  }
  {
    SCOPED_TRACE("cancel");
    std::filesystem::remove_all(Folder.Path("in").toStdString());
    MakeForm();
    CountReports();
    AddSources(40, 300, 200);
    Boxes = {};
    AtFileReport(1, [this] { Action("ActionCancelProcessImages")->trigger(); });
    ASSERT_TRUE(RunToEnd());
    const std::vector<int> states = States();
    const TRunCounts counts = Form->RunCounts();
    // Only the files already handed out end; each one written is whole.
    EXPECT_LE(Reports(), Form->RunJobs());
    // CountReports was not used in the abort part, so Reports holds this run's files only: 3
    // reports leave 37 pending.
    EXPECT_EQ(std::count(states.begin(), states.end(), itsPending), 40 - Reports());
    EXPECT_EQ(counts.Processed + counts.Skipped, 40);
    int written = 0;
    for (int i = 0; i < 40; ++i) {
      if (!QFileInfo::exists(Output(i))) continue;
      ++written;
      EXPECT_EQ(QImage(Output(i)).width(), 20) << i;
    }
    EXPECT_EQ(written, counts.Processed);
    ExpectNoTemporaryFile();
  }
}

TEST_F(ParallelRunTest, AFileDroppedDuringTheRunIsProcessedAndCounted) {
  MakeForm();
  AddSources(3);
  const QString late = Folder.Image("late/late.png");
  // The drop happens inside a report, so the run cannot have ended yet. The pattern is applied in
  // the file's own folder: late/late.png gives late/out/late.png.
  AtFileReport(1, [&] { DropUrls(*Form, {QUrl::fromLocalFile(late)}); });
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(States(), (std::vector<int>(4, itsProcessed)));
  EXPECT_EQ(QImage(Folder.Path("late/out/late.png")).width(), 20);
  EXPECT_EQ(Boxes.Shown.back().Text, "Finished processing images.\r\n\r\n4 file(s) processed.");
  EXPECT_EQ(Find<QProgressBar>("ProgressBar")->text(), "4 of 4");
}

TEST_F(ParallelRunTest, WorkersByTheOptionAndTheCounter) {
  struct TCase {
    bool Parallel;
    const char* Pattern;
    bool Several;
  };
  // Several workers need the option and a pattern without the counter: a number depends on the
  // order of the files, so that run keeps one worker.
  for (const TCase& test :
       {TCase{true, "out/%FILE%", true}, TCase{false, "out/%FILE%", false}, TCase{true, "out/%COUNTER%", false}}) {
    SCOPED_TRACE(std::string(test.Pattern) + (test.Parallel ? " on" : " off"));
    std::filesystem::remove_all(Folder.Path("in").toStdString());
    Options.ProcessInParallel = test.Parallel;
    Options.TargetPattern = test.Pattern;
    MakeForm();
    // Three shapes, so that each numbered output shows which source it came from.
    Form->AddPaths(
        {Folder.Image("in/a.png", 40, 30), Folder.Image("in/b.png", 30, 40), Folder.Image("in/c.png", 40, 40)});
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Form->RunJobs() > 1, test.Several);
    EXPECT_EQ(States(), (std::vector<int>(3, itsProcessed)));
    if (std::string(test.Pattern) == "out/%COUNTER%") {
      // Scaled to fit 20 x 20: 40 x 30 gives 20 x 15, 30 x 40 gives 15 x 20. Output n must come
      // from the n-th file of the list.
      EXPECT_EQ(QImage(Folder.Path("in/out/1.png")).size(), QSize(20, 15));
      EXPECT_EQ(QImage(Folder.Path("in/out/2.png")).size(), QSize(15, 20));
      EXPECT_EQ(QImage(Folder.Path("in/out/3.png")).size(), QSize(20, 20));
    }
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Form->ProcessorAlive(); }, 30000));
  }
}

TEST_F(ParallelRunTest, ClosingDuringTheRunWaitsForTheCurrentFilesAndLeavesNoTemporaryFile) {
  MakeForm();
  AddSources(30, 900, 700);
  Form->show();
  QSignalSpy ready(Form.get(), &TFormMain::ReadyToQuit);
  QSignalSpy finished(Form.get(), &TFormMain::RunFinished);
  // The timer moves the exit out of the report handler into the event loop, where a user's click
  // would arrive.
  AtFileReport(1, [&] { QTimer::singleShot(0, Form.get(), [&] { Action("ActionExit")->trigger(); }); });
  Action("ActionProcessImages")->trigger();
  ASSERT_TRUE(ready.wait(60000));
  EXPECT_FALSE(Form->ProcessorAlive());
  EXPECT_EQ(finished.count(), 0) << "a handler ran after the window closed";
  EXPECT_EQ(Boxes.Shown.size(), 0u);
  ExpectNoTemporaryFile();
  int written = 0;
  for (int i = 0; i < 30; ++i) {
    if (!QFileInfo::exists(Output(i))) continue;
    ++written;
    EXPECT_EQ(QImage(Output(i)).width(), 20) << i;  // whole
  }
  EXPECT_GE(written, 1);
  // The run must stop early: with four workers at most 9 of 30 files. The bound leaves room for
  // files that end between the first report and the exit.
  EXPECT_LE(written, 1 + 2 * Form->RunJobs());
}

// The window and vantrel-batch write the same bytes for the same options.
TEST_F(ParallelRunTest, TheWindowAndVantrelBatchWriteTheSameBytes) {
  struct TCase {
    TImageFit Fit;
    int32_t Format;
    TColor Background;
    const char* Extension;
  };
  const TCase cases[] = {
      {ifInside, ImageFormatPng, clNone, ".png"},      {ifInsidePad, ImageFormatJpeg, 0x0000FF, ".jpg"},
      {ifOutsideCrop, ImageFormatBmp, clNone, ".bmp"}, {ifStretch, ImageFormatGif, clNone, ".gif"},
      {ifWidth, ImageFormatTiff, 0x00FF00, ".tif"},
  };
  const QStringList sources = {Folder.Image("in/wide.png", 64, 24), Folder.Image("in/tall.jpg", 20, 50),
                               Folder.Image("in/square.bmp", 33, 33)};
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Extension);
    Options.ResizeFit = test.Fit;
    Options.OutputFormat = test.Format;
    Options.BackgroundColor = test.Background;
    Options.JpegQuality = 7;
    Options.TargetPattern = "window/%FILE%";
    MakeForm();
    Form->AddPaths(sources);
    ASSERT_TRUE(RunToEnd());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Form->ProcessorAlive(); }, 30000));

    TSettings batch = Options;
    // The settings differ in the folder only, so neither program finds the other's output.
    batch.TargetPattern = "batch/%FILE%";
    const std::string settings = Folder.Path("batch.ini").toStdString();
    ASSERT_TRUE(batch.SaveToFile(settings));
    std::string command = testing::ShellQuote(VANTREL_BIN_DIR "/vantrel-batch") + " --overwrite --settings " +
                          testing::ShellQuote(settings);
    for (const QString& source : sources) command += " " + testing::ShellQuote(source.toStdString());
    ASSERT_EQ(std::system((command + " >/dev/null 2>&1 </dev/null").c_str()), 0) << command;

    for (const char* name : {"wide", "tall", "square"}) {
      const QString window = Folder.Path(std::string("in/window/") + name + test.Extension);
      const QString console = Folder.Path(std::string("in/batch/") + name + test.Extension);
      const std::string bytes = Bytes(window);
      // Two missing files would compare equal, since Bytes gives an empty string for both.
      EXPECT_FALSE(bytes.empty()) << window.toStdString();
      // A plain bool keeps the image bytes out of the failure message.
      EXPECT_TRUE(bytes == Bytes(console)) << name;
    }
  }
}

}  // namespace
}  // namespace vantrel::uitest
