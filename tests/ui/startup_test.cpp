// The program's start: the self-check switch, a missing display, and the command line.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <map>

#include "UiTestSupport.h"
#include "Version.h"
#include "ui/CommandLine.h"

namespace vantrel::uitest {
namespace {

// ExitCode is the program's own after a normal exit, -2 after a crash, and stays -1 when it did
// not start or finish in time; in that last case both texts are empty.
struct TProgramResult {
  int ExitCode = -1;
  QString Out, Err;
};

// Runs a copy of the program in a folder of its own, so that it would write its settings there.
TProgramResult RunProgram(const TScratchFolder& folder, const QStringList& arguments,
                          const std::map<QString, QString>& set) {
  const QString program = folder.Path("vantrel");
  // Copied on the first call only, so further runs in the same folder use the same copy and meet
  // whatever files earlier runs left.
  if (!QFileInfo::exists(program)) QFile::copy(QStringLiteral(VANTREL_BIN_DIR "/vantrel"), program);
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // The display variables of the calling session are removed before the wanted ones are set; in
  // the other order a QT_QPA_PLATFORM from the test would be lost. An empty map therefore means no
  // display.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
  for (const auto& [name, value] : set) environment.insert(name, value);
  QProcess process;
  process.setProcessEnvironment(environment);
  // Relative arguments are looked up in this folder, which the test with a file named "--help"
  // relies on.
  process.setWorkingDirectory(folder.Path());
  process.start(program, arguments);
  TProgramResult result;
  if (!process.waitForFinished(120000)) {
    process.kill();
    return result;
  }
  // exitCode means something only after a normal exit, so a crash gets a value that matches no
  // expected code.
  result.ExitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
  result.Out = QString::fromUtf8(process.readAllStandardOutput());
  result.Err = QString::fromUtf8(process.readAllStandardError());
  return result;
}

TEST(StartupTest, SelfCheckSwitchReportsAndExitsWithoutSettingsWithOrWithoutADisplay) {
  Application();
  TScratchFolder folder;
  for (const auto& environment :
       {std::map<QString, QString>{{"QT_QPA_PLATFORM", "offscreen"}}, std::map<QString, QString>{}}) {
    const TProgramResult result = RunProgram(folder, {"-test"}, environment);
    EXPECT_EQ(result.ExitCode, 0) << result.Err.toStdString();
    EXPECT_FALSE(result.Out.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder.Path("Settings.ini")));
  }
}

TEST(StartupTest, WithoutADisplayTheWindowSaysSoInOneLine) {
  Application();
  TScratchFolder folder;
  // None of these is the self-check: no argument at all, the wrong case, and the switch in second
  // place. Each is an ordinary start that needs a window.
  for (const QStringList& arguments : {QStringList{}, QStringList{"-TEST"}, QStringList{"x.png", "-test"}}) {
    const TProgramResult result = RunProgram(folder, arguments, {});
    EXPECT_EQ(result.ExitCode, 1);
    // Compared as a whole, so an extra line on the error output, for instance from Qt's platform
    // plugins, would fail the test.
    EXPECT_EQ(result.Err, "vantrel: no graphical display available; vantrel-batch resizes without one\n");
    EXPECT_FALSE(QFileInfo::exists(folder.Path("Settings.ini")));
  }
}

TEST(StartupTest, HelpAndVersionPrintWithOrWithoutADisplay) {
  Application();
  TScratchFolder folder;
  for (const auto& environment :
       {std::map<QString, QString>{{"QT_QPA_PLATFORM", "offscreen"}}, std::map<QString, QString>{}}) {
    for (const char* option : {"--help", "-h"}) {
      const TProgramResult help = RunProgram(folder, {QString::fromLatin1(option)}, environment);
      EXPECT_EQ(help.ExitCode, 0) << option << help.Err.toStdString();
      EXPECT_TRUE(help.Out.startsWith("Usage: vantrel [--lang CODE] [FILE|FOLDER]...\n")) << help.Out.toStdString();
      EXPECT_TRUE(help.Out.contains("vantrel-batch --help")) << help.Out.toStdString();
      EXPECT_EQ(help.Err, "");
    }
    const TProgramResult version = RunProgram(folder, {"--version"}, environment);
    EXPECT_EQ(version.ExitCode, 0);
    // The version text is joined to the literals at compile time; what follows "(built " is left
    // open because it differs between builds.
    EXPECT_TRUE(version.Out.startsWith("vantrel " VANTREL_VERSION_TEXT " (built ")) << version.Out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder.Path("Settings.ini")));
  }
  // A file of that name is a path, as any argument: without a display the window says why it cannot open.
  folder.Text("--help", "a file");
  // The same argument gave exit code 0 in the loop above; the file now lying in the working
  // directory turns it into a path, and the start ends with 1.
  EXPECT_EQ(RunProgram(folder, {"--help"}, {}).ExitCode, 1);
}

TEST(StartupTest, FifosWhereTheStartReadsItsFilesDoNotKeepItWaiting) {
  // Storage.ini, Settings.ini and the translation the language asks for, each a FIFO that
  // nobody writes: the start takes them for unreadable files and goes on.
  TScratchFolder folder;
  QDir().mkpath(folder.Path("Languages/LCLStrConsts"));
  // Opening a FIFO for reading normally blocks until a writer comes, so a plain read would hang
  // until RunProgram gives up and returns -1. Mode 0600 lets the owner read, so permissions are
  // not what stops the program.
  for (const char* name :
       {"Storage.ini", "Settings.ini", "Languages/Vantrel.de.po", "Languages/LCLStrConsts/lclstrconsts.de.po"})
    ASSERT_EQ(::mkfifo(folder.Path(name).toLocal8Bit().constData(), 0600), 0) << name;
  // LANG asks for German, which makes the start look for the two de.po files; the self-check then
  // ends the program by itself.
  const TProgramResult result = RunProgram(folder, {QStringLiteral("-test")}, {{"LANG", "de_DE.UTF-8"}});
  EXPECT_EQ(result.ExitCode, 0) << "it ended (-1: it waited) " << result.Err.toStdString();
  EXPECT_TRUE(result.Err.contains(QStringLiteral("starts in English"))) << result.Err.toStdString();
}

TEST(StartupTest, SelfCheckSwitchIsTheExactFirstArgumentOnly) {
  // Writable arrays, because argv holds char pointers and a string literal does not convert to
  // one.
  char program[] = "vantrel";
  char test[] = "-test";
  char upper[] = "-TEST";
  char file[] = "a.png";
  char* exact[] = {program, test, nullptr};
  char* wrongCase[] = {program, upper, nullptr};
  char* second[] = {program, file, test, nullptr};
  EXPECT_TRUE(IsSelfCheckSwitch(2, exact));
  EXPECT_FALSE(IsSelfCheckSwitch(2, wrongCase));
  EXPECT_FALSE(IsSelfCheckSwitch(3, second));
  // The array does hold the switch at index 1, but a count of 1 says there are no arguments, and
  // the count decides.
  EXPECT_FALSE(IsSelfCheckSwitch(1, exact));
}

class CommandLineTest : public TWindowTest {};

TEST_F(CommandLineTest, EveryArgumentIsOfferedToTheListInOrder) {
  TScratchFolder folder;
  const QString file = folder.Image("a.png");
  const QString inFolder = folder.Image("dir/b.JPG");
  folder.Image("dir/sub/c.png");
  MakeForm();
  ProcessCommandLine(*Form, QStringList{"-TEST"});
  // Being offered an argument is enough to hide the hint, even though the list stays empty.
  EXPECT_TRUE(Find<QWidget>("Panel_DragAndDrop")->isHidden()) << "an argument that adds nothing hides the hint";
  EXPECT_EQ(ListCount(), 0);
  // Of the six arguments only the file and the folder add entries. The folder gives b.JPG, whose
  // upper-case ending is accepted, but not sub/c.png, as subfolders are not entered.
  ProcessCommandLine(*Form, QStringList{file, "-test", folder.Path("dir"), folder.Path("nothing"), "--lang", "de"});
  EXPECT_EQ(ListTexts(), (QStringList{file, inFolder}));
}

}  // namespace
}  // namespace vantrel::uitest
