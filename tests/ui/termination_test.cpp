// SIGTERM, SIGHUP and SIGINT close the window as its close button does: the run stops after its
// current file, no temporary file is left, a question open over the window closes, and the
// program saves its settings on the way out.
#include <signal.h>
#include <sys/types.h>

#include <QFile>
#include <QProcess>
#include <QProgressBar>
#include <QSpinBox>
#include <QTimer>
#include <fstream>

#include "UiTestSupport.h"
#include "ui/TerminationSignals.h"

namespace vantrel::uitest {
namespace {

// The names below the folder that are temporary outputs of the writer.
std::vector<std::string> TemporaryFiles(const TScratchFolder& folder) {
  std::vector<std::string> found;
  for (const std::string& entry : folder.Entries())
    if (entry.find(".vantrel-") != std::string::npos) found.push_back(entry);
  return found;
}

int Outputs(const TScratchFolder& folder) {
  int count = 0;
  for (const std::string& entry : folder.Entries())
    if (entry.rfind("in/out/", 0) == 0 && entry.find(".vantrel-") == std::string::npos) ++count;
  return count;
}

class TerminationTest : public TWindowTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    TWindowTest::SetUp();
    UseSmallOutputs(true);
    Options.ProcessInParallel = false;  // one worker: one current file when the signal comes
  }
  TScratchFolder Folder;
};

TEST_P(TerminationTest, MidRunTheWindowClosesAfterTheCurrentFile) {
  MakeForm();
  TTerminationSignals termination(*Form);
  Form->show();
  QStringList sources;
  for (int i = 0; i < 20; ++i) sources << Folder.Image("in/" + std::to_string(i) + ".png", 400, 300);
  Form->AddPaths(sources);
  Find<QSpinBox>("SpinEdit_Width")->setValue(33);
  QSignalSpy ready(Form.get(), &TFormMain::ReadyToQuit);
  // Once: a second signal would end the test program itself.
  QObject::connect(Form.get(), &TFormMain::FileReported, Form.get(), [number = GetParam(), sent = false](int) mutable {
    if (sent) return;
    sent = true;
    ::kill(::getpid(), number);
  });
  Action("ActionProcessImages")->trigger();
  ASSERT_TRUE(ready.wait(60000));
  EXPECT_FALSE(Form->isVisible());
  EXPECT_FALSE(Form->ProcessorAlive());
  EXPECT_EQ(TemporaryFiles(Folder), std::vector<std::string>{});
  const int written = Outputs(Folder);
  EXPECT_GE(written, 1);
  EXPECT_LT(written, 10) << "the run went on after the signal";
  EXPECT_EQ(Options.TargetWidth, 33) << "the controls are copied back as on closing";
  EXPECT_TRUE(Boxes.Shown.empty()) << "no summary after a closed window";
}

// A question open when the signal comes closes without an answer: the existing output is kept.
TEST_P(TerminationTest, AnOpenQuestionClosesWithTheWindow) {
  SetMessageBoxHandler({});  // the real box
  MakeForm();
  TTerminationSignals termination(*Form);
  Form->show();
  Form->AddPaths({Folder.Image("in/a.png"), Folder.Image("in/b.png")});
  Folder.Image("in/out/a.png", 5, 5);
  QSignalSpy ready(Form.get(), &TFormMain::ReadyToQuit);
  bool signalled = false;
  auto* poll = new QTimer(Form.get());
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, &signalled, number = GetParam()] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    poll->stop();
    signalled = true;
    ::kill(::getpid(), number);
  });
  poll->start();
  Action("ActionProcessImages")->trigger();
  ASSERT_TRUE(ready.wait(60000));
  EXPECT_TRUE(signalled);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(QImage(Folder.Path("in/out/a.png")).width(), 5);
  EXPECT_FALSE(QFileInfo::exists(Folder.Path("in/out/b.png"))) << "the run stopped with the window";
  EXPECT_EQ(TemporaryFiles(Folder), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Signals, TerminationTest, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// Whether the process has a handler of its own for the signal (its SigCgt mask).
bool CatchesSignal(qint64 pid, int number) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("SigCgt:", 0) == 0) return (std::stoull(line.substr(7), nullptr, 16) >> (number - 1)) & 1;
  return false;
}

// The real program, ended by the signal: it exits normally and writes its settings.
TEST_P(TerminationTest, TheProgramSavesItsSettings) {
  const QString program = Folder.Path("vantrel");
  ASSERT_TRUE(QFile::copy(QStringLiteral(VANTREL_BIN_DIR "/vantrel"), program));
  const QString image = Folder.Image("a.png");
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setWorkingDirectory(Folder.Path());
  process.start(program, {image});
  ASSERT_TRUE(process.waitForStarted(30000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return CatchesSignal(process.processId(), GetParam()); }, 30000))
      << "the program never took the signal over";
  ::kill(static_cast<pid_t>(process.processId()), GetParam());
  ASSERT_TRUE(process.waitForFinished(30000));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "ended by the signal itself";
  EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
  EXPECT_TRUE(QFileInfo::exists(Folder.Path("Settings.ini")));
}

}  // namespace
}  // namespace vantrel::uitest
