#pragma once

#include <QString>
#include <string>

class QWidget;

namespace vantrel {

// The one place that hands files, folders and web addresses to the desktop. Main thread;
// each gives true on success.

// Opens a file, a folder or an address (http:, https:, mailto:, file:) with the desktop's
// default handler. A local file or folder that does not exist is a failure, found before
// asking the desktop, whose answer cannot be trusted for it.
bool OpenPath(const QString& pathOrAddress);
// OpenPath; on failure a warning "Could not open the following path:", an empty line and
// the path or address, with an OK button; for a path that is there (or an address) while no
// xdg-open is installed, "No program to open web pages or files is installed (xdg-open)".
bool OpenPathOrWarn(const QString& pathOrAddress, QWidget* parent = nullptr);
// Asks the file manager (org.freedesktop.FileManager1.ShowItems on the session bus) to show
// the file selected. False without a session bus or when the call fails.
bool ExploreFile(const QString& path);
// Opens an existing folder; false for a missing one, without asking the desktop.
bool OpenFolder(const QString& folder);

// The same for a path held as bytes (LocalPaths.h): the desktop gets its exact file URL.
bool OpenLocalPath(const std::string& path);
bool ExploreFile(const std::string& path);
bool OpenFolder(const std::string& folder);

}  // namespace vantrel
