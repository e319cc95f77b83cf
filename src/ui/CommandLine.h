#pragma once

#include <QStringList>
#include <string>
#include <vector>

namespace vantrel {

class TFormMain;

// Opens a command-line switch.
inline constexpr char SwitchChar = '-';

// The first argument (after the program's name) is exactly "-test": letter case counts.
bool IsSelfCheckSwitch(int argc, char** argv);

// Runs the fit self-check: the report goes to standard output and, with a display that can
// show it (not the offscreen or minimal platform), into a plain message box. Gives the exit
// code: 0 when every check passed, else 1. Needs no application object; makes one for the box.
int RunSelfCheckCommand(int argc, char** argv);

// "--help" (or "-h") or "--version" as the first argument, with no file of that name: the
// usage or the version goes to standard output, without a window and without a display.
bool IsInformationSwitch(int argc, char** argv);
// Prints what the switch asks for; gives the exit code, 0.
int RunInformationCommand(int argc, char** argv);

// True when a display is configured: DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM is set.
bool DisplayAvailable();

// Offers every argument, in order, to the image list as one path each, inside one update
// bracket (the self-check switch has been handled before the window exists).
// The arguments are taken as the bytes the program was given (a file name need not be UTF-8).
void ProcessCommandLine(TFormMain& form, const std::vector<std::string>& arguments);
void ProcessCommandLine(TFormMain& form, const QStringList& arguments);

}  // namespace vantrel
