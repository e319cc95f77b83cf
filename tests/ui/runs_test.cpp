// Runs driven through the real window and the real worker on real files.
#include <QAccessible>
#include <QCheckBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "codecs/PortableNetworkGraphic.h"
#include "platform/Stream.h"
#include "platform/Thread.h"

#include "UiTestSupport.h"

namespace vantrel::uitest {
namespace {

// Runs whole jobs from the window's actions to the files on disk and checks list states, message
// boxes, progress and written pictures. A test makes the form, adds sources from a scratch folder,
// scripts the answers in Boxes and then lets RunToEnd start the run and wait for it. With one
// worker the files are handled in list order, so scripted answers meet their questions in a known
// sequence. AtFileReport lets a test act in the middle of a run. Existing outputs are made 5
// pixels wide and new ones come out wider, so a width tells whether a file was replaced.
constexpr auto OverwriteButtons =
    QMessageBox::Yes | QMessageBox::No | QMessageBox::Abort | QMessageBox::NoToAll | QMessageBox::YesToAll;
// There is no plain No here, so the set of buttons alone tells an error question from an overwrite
// question; tests rely on that to recognise which one was shown.
constexpr auto ErrorButtons = QMessageBox::Yes | QMessageBox::Abort | QMessageBox::YesToAll;

// Fixture for runs on real files below one scratch folder. Sources lie in "in", their outputs in
// "in/out".
class RunTest : public TWindowTest {
 protected:
  void SetUp() override {
    TWindowTest::SetUp();
    UseSmallOutputs(true);
    Options.ProcessInParallel = false;  // one worker: the exact sequence of one file after the other
  }
  // Source images in/<name> for each name; returns their paths.
  QStringList Sources(const std::vector<std::string>& names) {
    QStringList paths;
    for (const std::string& name : names) paths << Folder.Image("in/" + name);
    return paths;
  }
  QString Output(const std::string& name) { return Folder.Path("in/out/" + name); }
  // Runs f inside the handler of the n-th file report.
  void AtFileReport(int n, std::function<void()> f) {
    // The counter is on the heap because the handler outlives this call.
    auto reports = std::make_shared<int>(0);
    QObject::connect(Form.get(), &TFormMain::FileReported, Form.get(), [reports, n, f](int) {
      if (++*reports == n) f();
    });
  }
  std::vector<std::string> QuestionsAndSummary() const { return Boxes.Texts(); }

  TScratchFolder Folder;
};

TEST_F(RunTest, EmptyListSaysSoAndChangesNothing) {
  MakeForm();
  Action("ActionProcessImages")->trigger();
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Kind, TMessageKind::Information);
  EXPECT_EQ(Boxes.Shown[0].Text, "No images to process.");
  EXPECT_EQ(Boxes.Shown[0].Buttons, QMessageBox::Ok);
  // The run must end before it begins: nothing is disabled and the bar is never shown.
  EXPECT_FALSE(Form->IsProcessing());
  EXPECT_TRUE(Action("ActionProcessImages")->isEnabled());
  EXPECT_TRUE(Find<QProgressBar>("ProgressBar")->isHidden());
  EXPECT_TRUE(Find<QSpinBox>("SpinEdit_Width")->isEnabled());
}

TEST_F(RunTest, PercentageTickedWithoutAClickSizesTheRunInPercent) {
  Options.ResizeFit = ifStretch;  // the output is exactly the target size
  Options.PercentageSize = false;
  MakeForm();
  Find<QSpinBox>("SpinEdit_Width")->setValue(50);
  Find<QSpinBox>("SpinEdit_Height")->setValue(50);
  // setChecked emits toggled but not clicked, so this passes only if the window follows the state
  // of the box and not the mouse.
  Find<QCheckBox>("CheckBox_PercentageSize")->setChecked(true);
  Form->AddPaths(Sources({"a.png"}));  // 40 x 30
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(States(), (std::vector<int>{itsProcessed}));
  // 50 percent of 40 x 30 is 20 x 15; read as pixels, the stretched output would be 50 x 50.
  EXPECT_EQ(QImage(Output("a.png")).size(), QSize(20, 15));
}

TEST_F(RunTest, FilesNamedWithDotsAreWrittenInsideTheOutputFolder) {
  MakeForm();
  Find<QLineEdit>("Edit_Pattern")->setText(QStringLiteral("out/%FILE%"));
  // Without the extension these names are ".." and ".", which as parts of a path mean the parent
  // folder and the folder itself.
  Form->AddPaths(Sources({"...png", "..png"}));
  // The file that would be hit if "in/out/.." were resolved to "in" before ".png" is added.
  Folder.Text("in.png", "unrelated");
  Boxes.Answers = {QMessageBox::YesToAll};  // nothing may exist to be asked about
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(States(), (std::vector<int>{itsProcessed, itsProcessed}));
  // The full list of entries shows both that the outputs are in place and that nothing was written
  // elsewhere.
  EXPECT_EQ(Folder.Entries(), (std::vector<std::string>{"in", "in.png", "in/...png", "in/..png", "in/out",
                                                        "in/out/...png", "in/out/..png"}));
  EXPECT_EQ(QImage(Output("...png")).width(), 20);
  EXPECT_EQ(QImage(Output("..png")).width(), 20);
  ASSERT_EQ(Boxes.Shown.size(), 1u) << "no question, only the summary";
}

TEST_F(RunTest, AnAnimationWrittenAsAStillSaysWhichFrameItIs) {
  const QString source = Folder.Path("anim.gif");
  // The animation is made by a Python script with Pillow, so the test needs both; without them the
  // assertion on the exit code stops it.
  const QString maker =
      Folder.Text("make.py", "from PIL import Image\n"
                             "frames = [Image.new('RGB', (20, 10), c) for c in ('red', 'green', 'blue')]\n"
                             "frames[0].save('" + source.toStdString() +
                                 "', save_all=True, append_images=frames[1:], duration=100, loop=0)\n");
  ASSERT_EQ(RunPython(maker), 0);
  Options.OutputFormat = ImageFormatPng;
  MakeForm();
  Form->AddPaths(QStringList{source});
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(States(), (std::vector<int>{itsProcessed}));
  const QListWidgetItem* item = Find<QListWidget>("LV_Files")->item(0);
  // The tooltip is the path with the note on a line of its own; the accessible description has the
  // state and the same note.
  EXPECT_EQ(item->toolTip(), source + QStringLiteral("\nfirst of 3 frames"));
  EXPECT_EQ(item->data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("Processed: first of 3 frames"));
}

TEST_F(RunTest, AProcessedFileKeepsItsTickAndTellsItsNotes) {
  // An XMP packet larger than a JPEG segment: the JPEG output leaves it out and says so.
  const QString source = Folder.Path("in/xmp.png");
  // Made first, so that the folder "in" exists when the stream below creates its file there.
  const QString plain = Folder.Image("in/plain.png");
  {
    TPortableNetworkGraphic png;
    png.SetImage(TRasterImage(20, 10, TPixelLayout::Rgb8));
    // A JPEG segment holds at most 65535 bytes with its length field, so 70000 characters cannot
    // fit in one.
    png.EmbeddedMetadata.Xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">" + std::string(70000, 'x') + "</x:xmpmeta>";
    // The block ends the stream before the run reads the file.
    TFileStream stream = TFileStream::Create(source.toStdString());
    png.SaveToStream(stream);
  }
  Options.OutputFormat = ImageFormatJpeg;
  MakeForm();
  Form->AddPaths(QStringList{source, plain});
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(States(), (std::vector<int>{itsProcessed, itsProcessed}));
  const QListWidgetItem* noted = Find<QListWidget>("LV_Files")->item(0);
  const QStringList tip = noted->toolTip().split(u'\n');
  // Two lines, the path and exactly one note.
  ASSERT_EQ(tip.size(), 2) << noted->toolTip().toStdString();
  EXPECT_EQ(tip[0], source);
  EXPECT_TRUE(tip[1].contains(QStringLiteral("XMP packet"))) << tip[1].toStdString();
  EXPECT_EQ(noted->data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("Processed: ") + tip[1]);
  // A file without notes shows its path alone.
  const QListWidgetItem* quiet = Find<QListWidget>("LV_Files")->item(1);
  EXPECT_EQ(quiet->toolTip(), plain);
  EXPECT_EQ(quiet->data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("Processed"));
}

TEST_F(RunTest, SecondOutputExistsAnsweredNo) {
  MakeForm();
  Form->AddPaths(Sources({"a.png", "b.png", "c.png"}));
  // At 5 x 5 it cannot be mistaken for a new output, which is 20 wide.
  Folder.Image("in/out/b.png", 5, 5);
  Boxes.Answers = {QMessageBox::No};
  QSignalSpy progress(Find<QProgressBar>("ProgressBar"), &QProgressBar::valueChanged);
  ASSERT_TRUE(RunToEnd());
  ASSERT_EQ(Boxes.Shown.size(), 2u);
  EXPECT_EQ(Boxes.Shown[0].Kind, TMessageKind::Warning);
  EXPECT_EQ(Boxes.Shown[0].Text, "Destination file name already exists, overwrite it?\r\n\r\n" + Output("b.png"));
  EXPECT_EQ(Boxes.Shown[0].Buttons, OverwriteButtons);
  EXPECT_EQ(Boxes.Shown[1].Kind, TMessageKind::Information);
  EXPECT_EQ(Boxes.Shown[1].Text, "Finished processing images.\r\n\r\n2 file(s) processed.\r\n1 file(s) skipped.");
  EXPECT_EQ(Boxes.Shown[1].Buttons, QMessageBox::Ok);
  EXPECT_EQ(States(), (std::vector<int>{itsProcessed, itsSkipped, itsProcessed}));
  EXPECT_EQ(QImage(Output("b.png")).width(), 5) << "the skipped output was overwritten";
  EXPECT_EQ(QImage(Output("a.png")).width(), 20);
  // The list shows the reports by its next update, and at once when a question comes: the bar
  // reads 33 while b's question is open.
  std::vector<int> values;
  for (const QList<QVariant>& call : progress) values.push_back(call.at(0).toInt());
  // Reports may be drawn together, so only a lower bound holds for the number of values; the
  // first, the second and the last are certain.
  ASSERT_GE(values.size(), 3u);
  EXPECT_EQ(values.front(), 0);
  // One of three files done, 100 / 3 as a whole number.
  EXPECT_EQ(values[1], 33);
  EXPECT_EQ(values.back(), 100);
  EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
  EXPECT_EQ(Find<QProgressBar>("ProgressBar")->text(), "3 of 3");
  // Ended: the bar shows 100 for a second.
  EXPECT_EQ(Find<QProgressBar>("ProgressBar")->value(), 100);
  EXPECT_FALSE(Find<QProgressBar>("ProgressBar")->isHidden());
  EXPECT_TRUE(Find<QTimer>("Timer_ProgressBar")->isActive());
  // The timer was started when the run ended, so this waits only for the rest of its time.
  QSignalSpy hidden(Find<QTimer>("Timer_ProgressBar"), &QTimer::timeout);
  ASSERT_TRUE(hidden.wait(5000));
  EXPECT_TRUE(Find<QProgressBar>("ProgressBar")->isHidden());
}

TEST_F(RunTest, AnswerMappingOfTheOverwriteQuestion) {
  struct TCase {
    const char* Name;
    QMessageBox::StandardButton Answer;
    // Overwrite questions only; the summary box comes on top of them, hence the + 1 below.
    int Questions;
    std::vector<int> States;
    const char* Summary;
  };
  // Closing the question counts as No for that file alone, so the next file asks again. Abort
  // marks the file asked about as skipped and leaves the other two pending, yet the summary counts
  // all three as skipped.
  const TCase cases[] = {
      {"yes", QMessageBox::Yes, 3, {itsProcessed, itsProcessed, itsProcessed}, "3 file(s) processed."},
      {"closed",
       QMessageBox::NoButton,
       3,
       {itsSkipped, itsSkipped, itsSkipped},
       "0 file(s) processed.\r\n3 file(s) skipped."},
      {"no to all",
       QMessageBox::NoToAll,
       1,
       {itsSkipped, itsSkipped, itsSkipped},
       "0 file(s) processed.\r\n3 file(s) skipped."},
      {"yes to all", QMessageBox::YesToAll, 1, {itsProcessed, itsProcessed, itsProcessed}, "3 file(s) processed."},
      {"abort",
       QMessageBox::Abort,
       1,
       {itsSkipped, itsPending, itsPending},
       "0 file(s) processed.\r\n3 file(s) skipped."},
  };
  for (const TCase& test : cases) {
    SCOPED_TRACE(test.Name);
    MakeForm();
    Form->AddPaths(Sources({"a.png", "b.png", "c.png"}));
    // Made anew for each case, as the one before may have replaced them with outputs 20 wide.
    for (const char* name : {"a.png", "b.png", "c.png"}) Folder.Image(std::string("in/out/") + name, 5, 5);
    // Clears the boxes recorded so far as well as the former case's function, so it must come
    // before Custom is set.
    Boxes = {};
    Boxes.Custom = [&](const TMessageRequest& request) {
      // The summary goes through the same function; its buttons tell it apart, and it gets Ok.
      return request.Buttons == OverwriteButtons ? test.Answer : QMessageBox::Ok;
    };
    ASSERT_TRUE(RunToEnd());
    ASSERT_EQ(static_cast<int>(Boxes.Shown.size()), test.Questions + 1);
    EXPECT_EQ(Boxes.Shown.back().Text.toStdString(), std::string("Finished processing images.\r\n\r\n") + test.Summary);
    EXPECT_EQ(States(), test.States);
    // 20 wide means written by this run, 5 means left alone.
    const int written = QImage(Output("c.png")).width() == 20;
    EXPECT_EQ(written, test.States[2] == itsProcessed);
    // The worker may outlast the end of the run by a moment. The next turn makes a new form, so it
    // waits until the worker is gone.
    EXPECT_TRUE(QTest::qWaitFor([this] { return !Form->ProcessorAlive(); }, 30000));
  }
}

TEST_F(RunTest, YesToAllHoldsForOneRunOnly) {
  MakeForm();
  Form->AddPaths(Sources({"a.png", "b.png"}));
  for (const char* name : {"a.png", "b.png"}) Folder.Image(std::string("in/out/") + name, 5, 5);
  Boxes.Answers = {QMessageBox::YesToAll};
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(Boxes.Shown.size(), 2u);  // one question, the summary
  // The outputs of the first run now exist, so the second must ask again. Had the first answer
  // been kept, only the summary would be shown.
  Boxes = {};
  Boxes.Answers = {QMessageBox::YesToAll};
  ASSERT_TRUE(RunToEnd());
  ASSERT_EQ(Boxes.Shown.size(), 2u);
  EXPECT_EQ(Boxes.Shown[0].Buttons, OverwriteButtons) << "the second run did not ask again";
}

TEST_F(RunTest, StatesOfTheWindowWhileStartingRunningAndEnded) {
  MakeForm();
  Form->AddPaths(Sources({"a.png", "b.png"}));
  auto* button = Find<QPushButton>("BitBtn_ProcessImages");
  auto* bar = Find<QProgressBar>("ProgressBar");
  EXPECT_EQ(button->text(), "Process Images");
  EXPECT_FALSE(Action("ActionCancelProcessImages")->isEnabled());
  EXPECT_TRUE(bar->isHidden());

  // Shows at the end that the handler really ran; without it, a report that never came would pass
  // over all the checks inside.
  bool checkedRunning = false;
  AtFileReport(1, [&] {
    checkedRunning = true;
    EXPECT_FALSE(Action("ActionProcessImages")->isEnabled());
    EXPECT_TRUE(Action("ActionCancelProcessImages")->isEnabled());
    EXPECT_EQ(button->text(), "Cancel Processing");
    EXPECT_TRUE(button->isEnabled());
    for (const char* name : {"ActionAddFiles", "ActionAddFolder", "ActionRemoveSelected", "ActionRemoveAll",
                             "ActionRemoveSuccessful", "ActionKeepCreatedDate", "ActionKeepModifiedDate"})
      EXPECT_FALSE(Action(name)->isEnabled()) << name;
    for (const char* name :
         {"ActionOpenSelected", "ActionOpenContainingFolder", "ActionExportPathsToClipboard", "ActionScanRecursively",
          "ActionShowFinishedMessage", "ActionHelp", "ActionAbout", "ActionExit"})
      EXPECT_TRUE(Action(name)->isEnabled()) << name;
    for (const char* name : {"SpinEdit_Width", "Label_Width", "CheckBox_PercentageSize", "ComboBox_Fit", "Edit_Pattern",
                             "SpeedButton_SelectFolder", "ColorBox_Background"})
      EXPECT_FALSE(Find<QWidget>(name)->isEnabled()) << name;
    EXPECT_TRUE(Find<QWidget>("LV_Files")->isEnabled());
    // Ctrl+Delete does nothing during a run.
    QTest::keyClick(Form.get(), Qt::Key_Delete, Qt::ControlModifier);
    // The key is pressed while the worker is between start and end, and both entries must still be
    // there.
    EXPECT_EQ(ListCount(), 2);
  });
  Form->show();
  // The shortcut reaches its action only in an active window, so the window is shown and waited
  // for before any key is sent.
  ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  // Set up before the click, so that the signal cannot be missed.
  QSignalSpy finished(Form.get(), &TFormMain::RunFinished);
  button->click();
  // Starting: before the worker's start event.
  EXPECT_FALSE(Action("ActionProcessImages")->isEnabled());
  // The start event is handled by the event loop, which does not turn until the wait below. Until
  // then the run can neither be started again nor cancelled, and the button has nothing to do.
  EXPECT_FALSE(Action("ActionCancelProcessImages")->isEnabled());
  EXPECT_FALSE(button->isEnabled());
  EXPECT_FALSE(bar->isHidden());
  EXPECT_EQ(bar->value(), 0);
  EXPECT_FALSE(Find<QWidget>("SpinEdit_Height")->isEnabled());
  ASSERT_TRUE(finished.wait(60000));
  EXPECT_TRUE(checkedRunning);
  EXPECT_EQ(button->text(), "Process Images");
  EXPECT_TRUE(button->isEnabled());
  EXPECT_FALSE(Action("ActionCancelProcessImages")->isEnabled());
  EXPECT_TRUE(Action("ActionRemoveAll")->isEnabled());
  EXPECT_TRUE(Find<QWidget>("SpinEdit_Width")->isEnabled());

  // Ctrl+Delete outside a run removes everything.
  QTest::keyClick(Form.get(), Qt::Key_Delete, Qt::ControlModifier);
  EXPECT_EQ(ListCount(), 0);
}

// Each item tells its state in words (the icon shows it to the eye only).
TEST_F(RunTest, EveryItemTellsItsStateToScreenReaders) {
  MakeForm();
  const QStringList sources = Sources({"a.png", "b.png"});
  Form->AddPaths({sources[0], sources[1], Folder.Text("in/bad.png", "not an image")});
  Folder.Image("in/out/b.png", 5, 5);
  auto descriptions = [this] {
    QStringList texts;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(Find<QListWidget>("LV_Files"));
    // A missing interface gives an empty list, which fails the comparison instead of crashing the
    // test.
    for (int i = 0; list && i < list->childCount(); ++i) texts << list->child(i)->text(QAccessible::Description);
    return texts;
  };
  EXPECT_EQ(descriptions(), (QStringList{"Pending", "Pending", "Pending"}));
  Boxes.Answers = {QMessageBox::No, QMessageBox::Yes};  // skip b; go on after the error
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(States(), (std::vector<int>{itsProcessed, itsSkipped, itsFailed}));
  const QStringList after = descriptions();
  ASSERT_EQ(after.size(), 3);
  EXPECT_EQ(after[0], "Processed");
  EXPECT_EQ(after[1], "Skipped");
  // A failed item keeps its reason once the question is gone, in words and as its tooltip.
  EXPECT_TRUE(after[2].startsWith("Failed: ") && after[2].size() > 10) << after[2].toStdString();
  const QString tooltip = Find<QListWidget>("LV_Files")->item(2)->toolTip();
  // The tooltip carries the reason without the "Failed: " in front.
  EXPECT_EQ(tooltip, Folder.Path("in/bad.png") + "\n" + after[2].mid(QStringLiteral("Failed: ").size()));
}

TEST_F(RunTest, CancelInTheMiddleOfTenFiles) {
  MakeForm();
  Form->AddPaths(Sources({"0.png", "1.png", "2.png", "3.png", "4.png", "5.png", "6.png", "7.png", "8.png", "9.png"}));
  // Cancels from inside the third report. The test expects exactly three processed files, so the
  // worker must not complete a fourth while that report is being handled.
  AtFileReport(3, [this] { Action("ActionCancelProcessImages")->trigger(); });
  ASSERT_TRUE(RunToEnd());
  const TRunCounts counts = Form->RunCounts();
  EXPECT_EQ(counts.Processed, 3);
  // The 7 files not reached count as skipped, so the sum is again the length of the list.
  EXPECT_EQ(counts.Processed + counts.Skipped, 10);
  EXPECT_EQ(Boxes.Shown.back().Text, "Finished processing images.\r\n\r\n3 file(s) processed.\r\n7 file(s) skipped.");
  // The files the run did not reach keep their pending icon; only the summary counts them skipped.
  std::vector<int> states(10, itsPending);
  std::fill_n(states.begin(), 3, itsProcessed);
  EXPECT_EQ(States(), states);
}

TEST_F(RunTest, ErrorsAnsweredYesToAllAreCountedWithoutAnotherQuestion) {
  MakeForm();
  // Made beforehand so that it can stand between the bad files: the run must go on past an error
  // and still process a good one.
  const QStringList good = Sources({"good.png"});
  Form->AddPaths({Folder.Text("in/bad1.png", "not an image"), good[0], Folder.Text("in/bad2.png", "x"),
                  Folder.Text("in/bad3.txt", "y")});
  Boxes.Answers = {QMessageBox::YesToAll};
  ASSERT_TRUE(RunToEnd());
  // One question and the summary: the answer to the first error also covers bad2 and bad3.
  ASSERT_EQ(Boxes.Shown.size(), 2u);
  EXPECT_EQ(Boxes.Shown[0].Kind, TMessageKind::Warning);
  EXPECT_EQ(Boxes.Shown[0].Buttons, ErrorButtons);
  const QString text = Boxes.Shown[0].Text;
  EXPECT_TRUE(text.startsWith("An error occurred while processing an image:\r\n" + Folder.Path("in/bad1.png") +
                              "\r\n\r\nError: "))
      << text.toStdString();
  EXPECT_TRUE(text.endsWith("\r\n\r\nContinue processing remaining images?"));
  EXPECT_EQ(States(), (std::vector<int>{itsFailed, itsProcessed, itsFailed, itsFailed}));
  // Failures turn the summary from an information into a warning.
  EXPECT_EQ(Boxes.Shown[1].Kind, TMessageKind::Warning);
  EXPECT_EQ(Boxes.Shown[1].Text, "Finished processing images.\r\n\r\n1 file(s) processed.\r\n3 file(s) failed!");

  // Abort at an error stops the run there.
  Boxes = {};
  Boxes.Answers = {QMessageBox::Abort};
  ASSERT_TRUE(RunToEnd());
  // The second run takes the whole list again and sets the old states back to pending. It stops at
  // the first file, so the existing output of good.png is never asked about.
  EXPECT_EQ(States(), (std::vector<int>{itsFailed, itsPending, itsPending, itsPending}));
  EXPECT_EQ(Boxes.Shown.back().Text,
            "Finished processing images.\r\n\r\n0 file(s) processed.\r\n3 file(s) skipped.\r\n1 file(s) failed!");
}

TEST_F(RunTest, WithoutTheFinishedMessageOnlyTheErrorQuestionIsShown) {
  Options.ShowFinishedMessage = false;
  MakeForm();
  Form->AddPaths({Folder.Text("in/bad.png", "not an image"), Sources({"good.png"})[0]});
  // Answers the single error; a plain Yes is enough, as the file after it is good.
  Boxes.Answers = {QMessageBox::Yes};
  ASSERT_TRUE(RunToEnd());
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Buttons, ErrorButtons);
  EXPECT_EQ(States(), (std::vector<int>{itsFailed, itsProcessed}));
}

TEST_F(RunTest, SecondRunWithinOneSecondKeepsItsBar) {
  MakeForm();
  Form->AddPaths(Sources({"a.png"}));
  ASSERT_TRUE(RunToEnd());
  auto* timer = Find<QTimer>("Timer_ProgressBar");
  EXPECT_TRUE(timer->isActive());
  // The first run left an output, so the second asks whether to overwrite it.
  Boxes.Answers = {QMessageBox::Yes};
  QSignalSpy finished(Form.get(), &TFormMain::RunFinished);
  Action("ActionProcessImages")->trigger();
  // A new run must stop the timer of the one before, or its timeout would hide the bar while the
  // new run is using it.
  EXPECT_FALSE(timer->isActive());
  EXPECT_FALSE(Find<QProgressBar>("ProgressBar")->isHidden());
  ASSERT_TRUE(finished.wait(60000));
  // Started again by the end of the second run, so the bar gets its full time once more.
  EXPECT_TRUE(timer->isActive());
}

TEST_F(RunTest, FileDroppedDuringARunIsProcessedByIt) {
  MakeForm();
  Form->AddPaths(Sources({"a.png"}));
  // The picture exists before the run starts; only the drop happens during it.
  const QString late = Sources({"late.png"})[0];
  // The only file has just been reported, so this is the last moment for the run to notice that
  // the list has grown.
  AtFileReport(1, [&] { DropUrls(*Form, {QUrl::fromLocalFile(late)}); });
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(States(), (std::vector<int>{itsProcessed, itsProcessed}));
  EXPECT_EQ(QImage(Output("late.png")).width(), 20);
  // Two processed of one at the start: no skipped line.
  EXPECT_EQ(Boxes.Shown.back().Text, "Finished processing images.\r\n\r\n2 file(s) processed.");
}

TEST_F(RunTest, FatalErrorIsShownInsteadOfTheSummary) {
  MakeForm();
  Form->AddPaths({Folder.Text("in/bad.png", "not an image"), Sources({"good.png"})[0]});
  Boxes.Custom = [](const TMessageRequest& request) -> QMessageBox::StandardButton {
    // An exception from the question itself, not from an image, is what ends the run here. Its
    // text is then shown as an error.
    if (request.Buttons == ErrorButtons) throw std::runtime_error("Out of memory while asking");
    return QMessageBox::Ok;
  };
  ASSERT_TRUE(RunToEnd());
  ASSERT_EQ(Boxes.Shown.size(), 2u);
  EXPECT_EQ(Boxes.Shown[1].Kind, TMessageKind::Error);
  EXPECT_EQ(Boxes.Shown[1].Text, "Out of memory while asking");
  // The bad file was counted as failed before the question was asked; the good one was never
  // reached and counts as skipped.
  EXPECT_EQ(Form->RunCounts().Failed, 1);
  EXPECT_EQ(Form->RunCounts().Skipped, 1);
  EXPECT_TRUE(Action("ActionProcessImages")->isEnabled());
}

TEST_F(RunTest, RemoveSuccessfulKeepsFailedSkippedAndPendingInOrder) {
  MakeForm();
  const QStringList sources = Sources({"a.png", "b.png"});
  const QString bad = Folder.Text("in/bad.png", "x");
  Form->AddPaths({sources[0], bad, sources[1]});
  Folder.Image("in/out/b.png", 5, 5);
  Boxes.Answers = {QMessageBox::Yes, QMessageBox::No};  // the error, then the existing b
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(States(), (std::vector<int>{itsProcessed, itsFailed, itsSkipped}));
  // Added after the run, so it is still pending when the processed files are removed.
  Form->AddPaths(Sources({"new.png"}));
  Action("ActionRemoveSuccessful")->trigger();
  // Only a.png goes; the others keep their order and their states.
  EXPECT_EQ(ListTexts(), (QStringList{bad, sources[1], Folder.Path("in/new.png")}));
  EXPECT_EQ(States(), (std::vector<int>{itsFailed, itsSkipped, itsPending}));
}

TEST_F(RunTest, ExitDuringARunClosesAtOnceSavesTheOptionsAndLeavesNoTemporaryFile) {
  MakeForm();
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i) names.push_back(std::to_string(i) + ".png");
  QStringList sources;
  // Twelve large pictures, so that the worker still has plenty to do when the exit comes.
  for (const std::string& name : names) sources << Folder.Image("in/" + name, 900, 700);
  Form->AddPaths(sources);
  // A value that is easy to recognise in Options, to show that closing saved the panel.
  Find<QSpinBox>("SpinEdit_Width")->setValue(77);
  Form->show();
  QSignalSpy ready(Form.get(), &TFormMain::ReadyToQuit);
  QSignalSpy finished(Form.get(), &TFormMain::RunFinished);
  bool hiddenAtOnce = false;
  // Exit from the event loop, while the worker is on its next file (or about to ask for it).
  AtFileReport(1, [&] {
    // Puts the exit off until the report's handler has returned, so the window is not closed from
    // inside it.
    QTimer::singleShot(0, Form.get(), [&] {
      Action("ActionExit")->trigger();
      hiddenAtOnce = !Form->isVisible();
    });
  });
  Action("ActionProcessImages")->trigger();
  // The window is hidden at once, but the application may quit only when the worker has ended;
  // this signal marks that point.
  ASSERT_TRUE(ready.wait(60000));
  EXPECT_TRUE(hiddenAtOnce);
  EXPECT_FALSE(Form->ProcessorAlive());
  EXPECT_EQ(finished.count(), 0) << "a handler ran after the window closed";
  EXPECT_EQ(Options.TargetWidth, 77);
  EXPECT_EQ(Boxes.Shown.size(), 0u);
  int written = 0;
  for (const std::string& entry : Folder.Entries()) {
    // This part of a name marks a temporary output, which must be gone even if the worker was
    // stopped in the middle of a file.
    EXPECT_EQ(entry.find(".vantrel-"), std::string::npos) << entry;
    // rfind from position 0 tests for the beginning only. With the slash at its end, the folder
    // "in/out" itself is not counted.
    if (entry.rfind("in/out/", 0) == 0) ++written;
  }
  EXPECT_GE(written, 1);
  // The file reported before the exit, and at most the one the worker was on.
  EXPECT_LE(written, 2);
}

}  // namespace
}  // namespace vantrel::uitest

namespace vantrel::uitest {
namespace {

TEST_F(RunTest, AThreadTheSystemRefusesLeavesTheWindowIdleWithAnError) {
  MakeForm();
  Form->AddPaths(Sources({"a.png"}));
  // Throws what std::thread itself throws when the system has no thread to give.
  SetThreadCreator([](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  Action("ActionProcessImages")->trigger();
  // Put back before the first assertion, as a failed ASSERT would leave the test and the refusal
  // would stay for later ones. The start is attempted within the trigger, so this is not too
  // early.
  SetThreadCreator(nullptr);
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Kind, TMessageKind::Error);
  EXPECT_TRUE(Boxes.Shown[0].Text.startsWith("Unable to start a thread: ")) << Boxes.Shown[0].Text.toStdString();
  // After the error the window must be back as before the start: no run, no worker, the inputs
  // enabled and the bar hidden.
  EXPECT_FALSE(Form->IsProcessing());
  EXPECT_FALSE(Form->ProcessorAlive());
  EXPECT_TRUE(Action("ActionProcessImages")->isEnabled());
  EXPECT_TRUE(Action("ActionAddFiles")->isEnabled());
  EXPECT_TRUE(Find<QSpinBox>("SpinEdit_Width")->isEnabled());
  EXPECT_TRUE(Find<QProgressBar>("ProgressBar")->isHidden());
  // The next run works.
  ASSERT_TRUE(RunToEnd());
  EXPECT_EQ(States(), (std::vector<int>{itsProcessed}));
}

}  // namespace
}  // namespace vantrel::uitest
