/*
 * Handles the program's arguments: the self-check switch, which runs without the main window and
 * yields an exit code, and the paths passed to the main form's list. The self-check writes its
 * report to standard output before it tries a box, so the text does not depend on a display.
 */
#include "ui/CommandLine.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "selfcheck/SelfCheck.h"
#include "ui/FormMain.h"
#include "ui/MessageBoxes.h"

namespace vantrel {

namespace {

bool IsSet(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// Platforms that show nothing: a box there would wait for a click nobody can give.
bool PlatformShowsWindows() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!platform || !*platform) return true;
  // Only the beginning is compared, because a platform name may carry options after a colon.
  return std::strncmp(platform, "offscreen", 9) != 0 && std::strncmp(platform, "minimal", 7) != 0;
}

}  // namespace

bool IsSelfCheckSwitch(int argc, char** argv) {
  return argc > 1 && argv[1][0] == SwitchChar && std::strcmp(argv[1] + 1, "test") == 0;
}

bool DisplayAvailable() {
  return IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || IsSet("QT_QPA_PLATFORM");
}

int RunSelfCheckCommand(int argc, char** argv) {
  std::string report;
  const bool passed = RunSelfCheck(report);
  std::fwrite(report.data(), 1, report.size(), stdout);
  std::fflush(stdout);
  // QApplication ends the program when it cannot reach a display, hence the check first.
  if (DisplayAvailable() && PlatformShowsWindows()) {
    QApplication application(argc, argv);
    QString text = QString::fromStdString(report).trimmed();
    // Line ends are first reduced to \n, so an existing \r\n does not become \r\r\n.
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
  for (const QString& argument : arguments) form.AddPaths(QStringList{argument});
  form.EndListUpdate();
}

}  // namespace vantrel
