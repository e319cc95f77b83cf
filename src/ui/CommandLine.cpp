/*
 * Sorts out what the program was started with: the self-check, a request for help or version, or
 * paths for the image list. Each switch has a test function and a run function; the test must have
 * returned true first, since RunInformationCommand reads argv[1] without checking argc. The run
 * functions return the exit code, while ProcessCommandLine needs an existing form.
 */
#include "ui/CommandLine.h"

#include <sys/stat.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Version.h"
#include "selfcheck/SelfCheck.h"
#include "ui/FormMain.h"
#include "ui/MessageBoxes.h"

namespace vantrel {

namespace {

// A variable that is set but empty counts as not set.
bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// Platforms that show nothing: a box there would wait for a click nobody can give.
bool PlatformShowsWindows() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!platform || !*platform) return true;
  // Only the beginning is compared, so a platform with parameters after its name, as in
  // "offscreen:...", matches too.
  return std::strncmp(platform, "offscreen", 9) != 0 && std::strncmp(platform, "minimal", 7) != 0;
}

}  // namespace

bool IsSelfCheckSwitch(int argc, char** argv) {
  // An empty first argument fails at the SwitchChar comparison, so argv[1] + 1 is never read
  // beyond its terminator.
  return argc > 1 && argv[1][0] == SwitchChar && std::strcmp(argv[1] + 1, "test") == 0;
}

bool IsInformationSwitch(int argc, char** argv) {
  if (argc < 2) return false;
  const std::string argument = argv[1];
  if (argument != "--help" && argument != "-h" && argument != "--version") return false;
  struct stat info {};
  return ::stat(argv[1], &info) != 0;  // a file of that name is a path, as every argument is
}

int RunInformationCommand(int, char** argv) {
  if (std::strcmp(argv[1], "--version") == 0) {
    // The version macros must be string literals, as they are joined with the text at compile
    // time.
    std::fputs("vantrel " VANTREL_VERSION_TEXT " (built " VANTREL_BUILD_DATE ")\n", stdout);
    return 0;
  }
  std::fputs(
      "Usage: vantrel [--lang CODE] [FILE|FOLDER]...\n"
      "       vantrel -test\n"
      "Opens the window of the batch image resizer, with the files and folders given\n"
      "in its list (a folder is scanned for image files).\n"
      "\n"
      "  --lang CODE  the language of the window, e.g. de or fr, while the stored\n"
      "               language is Autodetect (--LANG is the same)\n"
      "  -test        run the self-check of the fit geometry, print its report and\n"
      "               exit with 0 when every case passes\n"
      "  -h, --help   show this help\n"
      "  --version    show the version\n"
      "\n"
      "Without a display, vantrel-batch resizes from the command line\n"
      "(vantrel-batch --help).\n",
      stdout);
  return 0;
}

bool DisplayAvailable() {
  // QT_QPA_PLATFORM=offscreen is enough for true here, which is why RunSelfCheckCommand also asks
  // PlatformShowsWindows.
  return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM");
}

int RunSelfCheckCommand(int argc, char** argv) {
  std::string report;
  const bool passed = RunSelfCheck(report);
  std::fwrite(report.data(), 1, report.size(), stdout);
  // The box below blocks until it is closed; flushing first lets a pipe or log receive the report
  // without waiting for that.
  std::fflush(stdout);
  if (DisplayAvailable() && PlatformShowsWindows()) {
    QApplication application(argc, argv);
    QString text = QString::fromStdString(report).trimmed();
    // Going through "\n" first keeps an existing "\r\n" from turning into "\r\r\n".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    ShowMessageBox(nullptr, TMessageKind::Plain, text, QMessageBox::Ok);
  }
  return passed ? 0 : 1;
}

void ProcessCommandLine(TFormMain& form, const std::vector<std::string>& arguments) {
  form.BeginListUpdate();
  for (const std::string& argument : arguments) form.AddPath(argument);
  form.EndListUpdate();
}

void ProcessCommandLine(TFormMain& form, const QStringList& arguments) {
  form.BeginListUpdate();
  // AddPaths takes a list, so each argument is wrapped in a list of its own and handed over
  // singly.
  for (const QString& argument : arguments) form.AddPaths(QStringList{argument});
  form.EndListUpdate();
}

}  // namespace vantrel
