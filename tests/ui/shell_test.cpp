// Shell operations: opening paths and addresses, the warning, the file manager over D-Bus.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDesktopServices>
#include <QListWidget>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "UiTestSupport.h"
#include "ui/Shell.h"

namespace vantrel::uitest {
namespace {

// Stands in for a file manager on the session bus.
class TFakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
 public:
  // Holds one entry per URI rather than per call, because each call appends its whole list.
  QStringList Shown;
 public slots:
  // D-Bus finds the slot by its name and argument types, here a list of strings and a string, so
  // changing either would leave callers without a matching method.
  void ShowItems(const QStringList& uris, const QString& startupId) {
    Q_UNUSED(startupId);
    Shown << uris;
  }
};

// Routes file and https addresses to a recorder, so a test sees what would have been opened and no
// real program starts.
class ShellTest : public TWindowTest {
 protected:
  void SetUp() override {
    TWindowTest::SetUp();
    QDesktopServices::setUrlHandler("file", &Recorder, "Open");
    QDesktopServices::setUrlHandler("https", &Recorder, "Open");
  }
  // Url handlers are registered for the whole process, so they are taken out here, before the
  // fixture and its Recorder go. Removing one that a test has already unset does nothing.
  void TearDown() override {
    QDesktopServices::unsetUrlHandler("file");
    QDesktopServices::unsetUrlHandler("https");
    TWindowTest::TearDown();
  }
  TUrlRecorder Recorder;
  TScratchFolder Folder;
};

TEST_F(ShellTest, OpenPathOrWarnOnAMissingFileWarnsWithTheFullPath) {
  const QString missing = Folder.Path("no such file.png");
  EXPECT_FALSE(OpenPathOrWarn(missing));
  ASSERT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Boxes.Shown[0].Kind, TMessageKind::Warning);
  // The text has the form "line, empty line, path" joined by CRLF, so splitting it gives exactly
  // three parts, the middle one empty.
  const QStringList lines = Boxes.Shown[0].Text.split("\r\n");
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0], "Could not open the following path:");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], missing);
  EXPECT_TRUE(Recorder.Opened.isEmpty()) << "a missing file was handed to the desktop";
}

// Two conditions choose the first line of the warning: whether the target exists, and whether
// xdg-open can be found in PATH. A missing file is reported as such even when xdg-open is missing
// too.
TEST_F(ShellTest, WithoutAnOpenerTheWarningNamesWhatIsMissing) {
  // No handler of our own: the desktop's opener, xdg-open, is asked (and the offscreen
  // platform refuses every address, as a desktop without one does).
  QDesktopServices::unsetUrlHandler("file");
  QDesktopServices::unsetUrlHandler("https");
  const QString existing = Folder.Image("photo.png");
  const QString missing = Folder.Path("missing.png");
  // The old PATH is kept to be put back after the loop, because the variable belongs to the whole
  // process and a later test looks up dbus-run-session through it.
  const QByteArray path = qgetenv("PATH");
  const struct {
    QString Path;       // PATH for the test
    QString Target;
    QString FirstLine;
  } cases[] = {
      {Folder.Path("empty-bin"), existing, "No program to open web pages or files is installed (xdg-open)"},
      {Folder.Path("empty-bin"), "https://vantrel.github.io/", "No program to open web pages or files is installed (xdg-open)"},
      // What is not there cannot be opened by any program.
      {Folder.Path("empty-bin"), missing, "Could not open the following path:"},
      {Folder.Path("empty-bin"), QUrl::fromLocalFile(missing).toString(), "Could not open the following path:"},
      // With xdg-open installed the failure is the path's.
      {Folder.Path("bin"), existing, "Could not open the following path:"},
  };
  // The .keep file only makes the folder exist; a PATH of this folder alone holds no xdg-open.
  Folder.Text("empty-bin/.keep", "");
  Folder.Text("bin/xdg-open", "#!/bin/sh\nexit 1\n");
  // A PATH lookup passes over files without execute permission, so without this the last case
  // would look like those where xdg-open is missing.
  std::filesystem::permissions(Folder.Path("bin/xdg-open").toStdString(), std::filesystem::perms::owner_all);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path.toStdString() + " " + c.Target.toStdString());
    qputenv("PATH", c.Path.toLocal8Bit());
    // Cleared for each case, so that the count of one below is about this call alone.
    Boxes.Shown.clear();
    EXPECT_FALSE(OpenPathOrWarn(c.Target));
    ASSERT_EQ(Boxes.Shown.size(), 1u);
    // The target is repeated as it was given: the case with a file address shows the address, not
    // the local path made from it.
    EXPECT_EQ(Boxes.Shown[0].Text, c.FirstLine + "\r\n\r\n" + c.Target);
  }
  qputenv("PATH", path);
}

TEST_F(ShellTest, OpenPathHandsFilesFoldersAndAddressesToTheDesktop) {
  // The blank and the colon have a meaning in addresses, so this name shows that a plain path is
  // turned into a file address without being misread.
  const QString image = Folder.Image("a b:c.png");
  EXPECT_TRUE(OpenPath(image));
  EXPECT_TRUE(OpenPath("https://example.org/page?x=1"));
  EXPECT_TRUE(OpenPath(QUrl::fromLocalFile(image).toString()));
  // A file address is checked for existence like a plain path, while the https address above is
  // passed on as it is.
  EXPECT_FALSE(OpenPath(QUrl::fromLocalFile(Folder.Path("gone.html")).toString()));
  EXPECT_FALSE(OpenFolder(Folder.Path("no folder")));
  EXPECT_TRUE(OpenFolder(Folder.Path()));
  // Six calls were made, but the two refused ones never reach the recorder, which leaves four
  // entries in call order.
  ASSERT_EQ(Recorder.Opened.size(), 4);
  EXPECT_EQ(Recorder.Opened[0], QUrl::fromLocalFile(image));
  EXPECT_EQ(Recorder.Opened[1].toString(), "https://example.org/page?x=1");
  EXPECT_EQ(Recorder.Opened[2], QUrl::fromLocalFile(image));
  EXPECT_EQ(Recorder.Opened[3], QUrl::fromLocalFile(Folder.Path()));
  // OpenPath and OpenFolder report failure by their result only; the message box belongs to
  // OpenPathOrWarn.
  EXPECT_TRUE(Boxes.Shown.empty());
}

TEST_F(ShellTest, OpenAndDoubleClickOpenTheSelectedItemsSilently) {
  MakeForm();
  const QString a = Folder.Image("a.png");
  const QString b = Folder.Image("b.png");
  Form->AddPaths({a, b, Folder.Image("c.png")});
  auto* list = Find<QListWidget>("LV_Files");
  Action("ActionOpenSelected")->trigger();  // nothing selected: nothing opened
  EXPECT_TRUE(Recorder.Opened.isEmpty());
  list->item(0)->setSelected(true);
  list->item(1)->setSelected(true);
  // The file vanishes after it was listed and selected, so one of the two selected items fails.
  // The other must still open, and no message may appear.
  std::filesystem::remove(b.toStdString());
  Action("ActionOpenSelected")->trigger();
  EXPECT_EQ(Recorder.Opened, (QList<QUrl>{QUrl::fromLocalFile(a)}));
  EXPECT_TRUE(Boxes.Shown.empty()) << "a failure of Open was reported";
  Recorder.Opened.clear();
  list->clearSelection();
  // Emitting the signal by hand selects nothing, so the row is selected first, as a real double
  // click would have done.
  list->item(2)->setSelected(true);
  emit list->doubleClicked(list->model()->index(2, 0));
  EXPECT_EQ(Recorder.Opened, (QList<QUrl>{QUrl::fromLocalFile(Folder.Path("c.png"))}));
}

TEST_F(ShellTest, OpenContainingFolderFallsBackToTheFolderWithoutAFileManager) {
  // On a real session bus a file manager might answer, and then the fallback would not be reached.
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "a session bus is present here";
  MakeForm();
  const QString image = Folder.Image("sub/a.png");
  Form->AddPaths({image});
  Find<QListWidget>("LV_Files")->item(0)->setSelected(true);
  // ExploreFile only reports that nobody answered. The single recorded address below shows that
  // the fallback to the folder comes from the action, not from this call.
  EXPECT_FALSE(ExploreFile(image));
  Action("ActionOpenContainingFolder")->trigger();
  EXPECT_EQ(Recorder.Opened, (QList<QUrl>{QUrl::fromLocalFile(Folder.Path("sub"))}));
  EXPECT_TRUE(Boxes.Shown.empty());
}

// Runs in a session bus of its own (see the next test).
TEST_F(ShellTest, ExploreFileInsideASessionBus) {
  // The variable is set by the parent test, which starts this one on a fresh bus where the file
  // manager's name is still free.
  if (qEnvironmentVariableIsEmpty("VANTREL_DBUS_SESSION_CHILD")) GTEST_SKIP() << "runs inside dbus-run-session only";
  QDBusConnection bus = QDBusConnection::sessionBus();
  ASSERT_TRUE(bus.isConnected());
  const QString path = Folder.Image("with blanks/a b.png");
  EXPECT_FALSE(ExploreFile(path)) << "no file manager yet";
  TFakeFileManager fileManager;
  // The object is registered before the service name, so whoever sees the name on the bus also
  // finds the object behind it.
  ASSERT_TRUE(bus.registerObject("/org/freedesktop/FileManager1", &fileManager, QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(bus.registerService("org.freedesktop.FileManager1"));
  EXPECT_TRUE(ExploreFile(path));
  EXPECT_EQ(fileManager.Shown, (QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)}));
  // Checks the encoding against a literal: the blank in "a b.png" must travel as %20. value(0)
  // gives an empty string if nothing arrived, where an index would fail.
  EXPECT_TRUE(fileManager.Shown.value(0).contains("a%20b.png"));

  MakeForm();
  Form->AddPaths({path});
  Find<QListWidget>("LV_Files")->item(0)->setSelected(true);
  Action("ActionOpenContainingFolder")->trigger();
  // One entry comes from the direct call above and one from the action.
  EXPECT_EQ(fileManager.Shown.size(), 2);
  EXPECT_TRUE(Recorder.Opened.isEmpty()) << "the folder was opened although the file manager answered";
}

// Starts this same test program again under dbus-run-session, limited to the one test that needs a
// private bus, and judges it by its exit code and output.
TEST_F(ShellTest, ExploreFileAsksTheFileManagerOverDBus) {
  if (!qEnvironmentVariableIsEmpty("VANTREL_DBUS_SESSION_CHILD")) GTEST_SKIP() << "the child runs the other test";
  const QString runner = QStandardPaths::findExecutable("dbus-run-session");
  if (runner.isEmpty()) GTEST_SKIP() << "dbus-run-session is not installed (package dbus)";
  QProcess child;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("VANTREL_DBUS_SESSION_CHILD", "1");
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  // The link is resolved here because /proc/self/exe names whichever process reads it; passed on
  // unresolved, it would mean the runner. The "--" ends the runner's own options.
  child.start(runner, {"--", QFileInfo("/proc/self/exe").symLinkTarget(),
                       "--gtest_filter=ShellTest.ExploreFileInsideASessionBus"});
  ASSERT_TRUE(child.waitForFinished(120000));
  const QString output = QString::fromUtf8(child.readAll());
  EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
  // Exit code 0 is not enough, since a run whose test was skipped, or whose filter matched
  // nothing, also ends with 0. Only this line shows that the test really ran.
  EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

}  // namespace
}  // namespace vantrel::uitest

#include "shell_test.moc"
