#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <atomic>
#include <cerrno>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "settings/Settings.h"
#include "support/ScratchFolder.h"
#include "ui/Dialogs.h"
#include "ui/FormMain.h"
#include "ui/MessageBoxes.h"

namespace vantrel::uitest {

// The one application object of the test program, on the offscreen platform unless the
// environment names another.
inline QApplication& Application() {
  static int argc = 1;
  static char name[] = "vantrel_ui_tests";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* application = new QApplication(argc, argv);
  return *application;
}

// Drags the data onto the widget and drops it there, as a file manager does.
inline void DropOn(QWidget& target, const QMimeData& data) {
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &enter);
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&target, &drop);
}

inline void DropUrls(QWidget& target, const QList<QUrl>& urls) {
  QMimeData data;
  data.setUrls(urls);
  DropOn(target, data);
}

// Receives the addresses the program hands to the desktop.
class TUrlRecorder : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> Opened;
 public slots:
  void Open(const QUrl& url) { Opened << url; }
};

// A fresh folder of its own (the shared mkdtemp one), removed with everything in it; paths
// as the window takes them.
class TScratchFolder {
 public:
  QString Path(const std::string& name = {}) const {
    return QString::fromStdString(name.empty() ? FFolder.Path().string() : FFolder.File(name));
  }
  // A real PNG (or any format Qt writes, by the name's extension) of the size.
  QString Image(const std::string& name, int width = 40, int height = 30) const {
    std::filesystem::create_directories((FFolder.Path() / name).parent_path());
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 120, 40));
    const QString path = Path(name);
    const QByteArray format = QFileInfo(path).suffix().toUpper() == "JPG" ? "JPG" : QByteArray();
    EXPECT_TRUE(image.save(path, format.isEmpty() ? nullptr : format.constData())) << path.toStdString();
    return path;
  }
  QString Text(const std::string& name, const std::string& content) const {
    return QString::fromStdString(FFolder.Write(name, content));
  }
  // Every entry below the folder, as paths relative to it.
  std::vector<std::string> Entries() const {
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(FFolder.Path()))
      entries.push_back(std::filesystem::relative(entry.path(), FFolder.Path()).string());
    std::sort(entries.begin(), entries.end());
    return entries;
  }

 private:
  testing::TScratchFolder FFolder;
};

// Answers the program's message boxes in place of the user and keeps what they asked.
struct TMessageBoxes {
  std::vector<TMessageRequest> Shown;
  std::deque<QMessageBox::StandardButton> Answers;  // given in turn; then Ok (or no button)
  std::function<QMessageBox::StandardButton(const TMessageRequest&)> Custom;

  QMessageBox::StandardButton Answer(const TMessageRequest& request) {
    Shown.push_back(request);
    if (Custom) return Custom(request);
    if (!Answers.empty()) {
      const QMessageBox::StandardButton answer = Answers.front();
      Answers.pop_front();
      return answer;
    }
    return request.Buttons.testFlag(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::NoButton;
  }
  // The texts shown, in order, with CR LF kept.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const TMessageRequest& request : Shown) texts.push_back(request.Text.toStdString());
    return texts;
  }
};

// A test with a fresh window over its own settings; boxes and dialogs go to the test.
// Runs a Python script (python3 of the system, for Pillow) and gives its exit status. Through a
// plain fork: Qt's process launcher starts its child in a way that makes the thread sanitizer
// lose its view of the locks, and the window tests also run under it.
inline int RunPython(const QString& script) {
  const QByteArray path = script.toLocal8Bit();
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    const char* argv[] = {"/usr/bin/python3", path.constData(), nullptr};
    ::execv(argv[0], const_cast<char* const*>(argv));
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class TWindowTest : public ::testing::Test {
 public:
  void SetUp() override {
    Application();
    SetMessageBoxHandler([this](const TMessageRequest& request) { return Boxes.Answer(request); });
    SetDialogHandler({});
  }
  void TearDown() override {
    if (Form) {
      // A worker that is still on its way out must not outlive the test.
      EXPECT_TRUE(QTest::qWaitFor([this] { return !Form->ProcessorAlive(); }, 30000));
      Form.reset();
    }
    SetMessageBoxHandler({});
    SetDialogHandler({});
  }

  // Options of a short run: every output 20 x 20 into out/ beside its source, the summary
  // box shown or not.
  void UseSmallOutputs(bool showFinishedMessage) {
    Options.TargetWidth = 20;
    Options.TargetHeight = 20;
    Options.TargetPattern = "out/%FILE%";
    Options.ShowFinishedMessage = showFinishedMessage;
  }

  TFormMain& MakeForm() {
    Form = std::make_unique<TFormMain>(Options);
    return *Form;
  }

  template <class T>
  T* Find(const char* name) const {
    T* found = Form->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  QAction* Action(const char* name) const { return Find<QAction>(name); }

  // Starts a run with "Process Images" and waits for its finish handler.
  bool RunToEnd(int timeoutMs = 60000) {
    QSignalSpy finished(Form.get(), &TFormMain::RunFinished);
    Action("ActionProcessImages")->trigger();
    return finished.count() > 0 || finished.wait(timeoutMs);
  }

  std::vector<int> States() const {
    std::vector<int> states;
    for (int i = 0; i < ListCount(); ++i) states.push_back(Form->ItemState(i));
    return states;
  }
  int ListCount() const;
  QStringList ListTexts() const;

  TSettings Options;
  TMessageBoxes Boxes;
  std::unique_ptr<TFormMain> Form;
};

}  // namespace vantrel::uitest
