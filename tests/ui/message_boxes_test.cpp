// The real message boxes, closed by Escape or by their window's close button, and what a run
// makes of such an answer.
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "UiTestSupport.h"

namespace vantrel::uitest {
namespace {

constexpr auto OverwriteButtons =
    QMessageBox::Yes | QMessageBox::No | QMessageBox::Abort | QMessageBox::NoToAll | QMessageBox::YesToAll;
constexpr auto ErrorButtons = QMessageBox::Yes | QMessageBox::Abort | QMessageBox::YesToAll;

enum class TCloser { Escape, CloseButton, ClickYes };

// Answers the next real box that opens, as a user would; true once it has.
std::shared_ptr<bool> AnswerNextBox(TCloser closer) {
  auto answered = std::make_shared<bool>(false);
  auto* poll = new QTimer(qApp);
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, closer, answered] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    *answered = true;
    switch (closer) {
      case TCloser::Escape:
        QTest::keyClick(box, Qt::Key_Escape);
        break;
      case TCloser::CloseButton:
        box->close();  // what the window manager's close button asks for
        break;
      case TCloser::ClickYes:
        box->button(QMessageBox::Yes)->click();
        break;
    }
  });
  poll->start();
  return answered;
}

// Every box closes without a button, whatever buttons it has; a click still answers its button.
TEST(MessageBoxTest, EscapeAndCloseAnswerNoButton) {
  Application();
  SetMessageBoxHandler({});
  const QMessageBox::StandardButtons buttonSets[] = {OverwriteButtons, ErrorButtons, QMessageBox::Ok,
                                                     QMessageBox::Yes | QMessageBox::No};
  for (const QMessageBox::StandardButtons buttons : buttonSets) {
    for (const TCloser closer : {TCloser::Escape, TCloser::CloseButton}) {
      const std::shared_ptr<bool> answered = AnswerNextBox(closer);
      const QMessageBox::StandardButton answer =
          ShowMessageBox(nullptr, TMessageKind::Warning, QStringLiteral("question"), buttons);
      EXPECT_TRUE(*answered);
      EXPECT_EQ(answer, QMessageBox::NoButton) << "buttons " << buttons.toInt() << ", closer " << int(closer);
    }
  }
  const std::shared_ptr<bool> answered = AnswerNextBox(TCloser::ClickYes);
  EXPECT_EQ(ShowMessageBox(nullptr, TMessageKind::Warning, QStringLiteral("question"), OverwriteButtons),
            QMessageBox::Yes);
}

class ClosedQuestionRunTest : public TWindowTest {
 protected:
  void SetUp() override {
    TWindowTest::SetUp();
    SetMessageBoxHandler({});  // the real boxes
    UseSmallOutputs(false);
    Options.ProcessInParallel = false;  // one worker: the questions come in list order
  }
  TScratchFolder Folder;
};

// A closed overwrite question skips that file only; the run goes on and asks again.
TEST_F(ClosedQuestionRunTest, ClosedOverwriteQuestionSkipsThatFile) {
  for (const TCloser closer : {TCloser::Escape, TCloser::CloseButton}) {
    MakeForm();
    const QString a = Folder.Image("in/a.png"), b = Folder.Image("in/b.png"), c = Folder.Image("in/c.png");
    Folder.Image("in/out/b.png", 5, 5);
    Folder.Image("in/out/c.png", 5, 5);
    Form->AddPaths({a, b, c});
    const std::shared_ptr<bool> first = AnswerNextBox(closer);
    QSignalSpy finished(Form.get(), &TFormMain::RunFinished);
    // The second question (for c) is answered Yes once the first has been closed.
    auto second = std::make_shared<std::shared_ptr<bool>>();
    auto* chain = new QTimer(Form.get());
    chain->setInterval(5);
    // Once the first is closed (hidden at once, which the next poll skips), whether or not
    // the next question has opened already: with several workers it can open before a poll
    // sees no box at all.
    QObject::connect(chain, &QTimer::timeout, chain, [chain, first, second] {
      if (!*first) return;
      chain->stop();
      *second = AnswerNextBox(TCloser::ClickYes);
    });
    chain->start();
    Action("ActionProcessImages")->trigger();
    ASSERT_TRUE(finished.count() > 0 || finished.wait(60000));
    EXPECT_EQ(States(), (std::vector<int>{itsProcessed, itsSkipped, itsProcessed})) << int(closer);
    EXPECT_EQ(QImage(Folder.Path("in/out/b.png")).width(), 5);
    EXPECT_EQ(QImage(Folder.Path("in/out/c.png")).width(), 20);
    ASSERT_TRUE(*second && **second) << "the question came again for the next existing file";
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Form->ProcessorAlive(); }, 30000));
    Form.reset();
    std::filesystem::remove_all(Folder.Path("in").toStdString());
  }
}

// A closed error question goes on with the next file.
TEST_F(ClosedQuestionRunTest, ClosedErrorQuestionGoesOn) {
  for (const TCloser closer : {TCloser::Escape, TCloser::CloseButton}) {
    MakeForm();
    Form->AddPaths({Folder.Text("in/bad.png", "not an image"), Folder.Image("in/a.png")});
    const std::shared_ptr<bool> answered = AnswerNextBox(closer);
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(*answered);
    EXPECT_EQ(States(), (std::vector<int>{itsFailed, itsProcessed})) << int(closer);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !Form->ProcessorAlive(); }, 30000));
    Form.reset();
    std::filesystem::remove_all(Folder.Path("in").toStdString());
  }
}

}  // namespace
}  // namespace vantrel::uitest
