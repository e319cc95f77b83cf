/*
 * Opens files, folders and addresses through QDesktopServices, after a stat of whatever is local;
 * ExploreFile alone skips that check and asks the file manager over D-Bus. IsAddress decides which
 * way a text goes: an address stays a QUrl, anything else becomes path bytes for the std::string
 * functions. OpenPathOrWarn repeats the checks after a failure to choose its message, because the
 * bool of OpenPath carries no reason.
 */
#include "ui/Shell.h"

#include <sys/stat.h>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QStandardPaths>
#include <QUrl>

#include "platform/ResourceString.h"
#include "ui/LocalPaths.h"
#include "ui/MessageBoxes.h"

namespace vantrel {

const TResourceString sCouldNotOpenPath{"ushell.scouldnotopenpath", "Could not open the following path:"};
const TResourceString sNoOpenerInstalled{"ushell.snoopenerinstalled",
                                         "No program to open web pages or files is installed (xdg-open)"};

namespace {

// A text with a scheme ("https://...", "mailto:...", "file:///...") is an address; anything
// else is a local path. One-letter schemes do not exist, and a path may hold a colon anywhere.
bool IsAddress(const QString& text) {
  const int colon = text.indexOf(QLatin1Char(':'));
  if (colon < 2 || text.startsWith(QLatin1Char('/'))) return false;
  for (int i = 0; i < colon; ++i) {
    const QChar c = text[i];
    const bool schemeChar =
        (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
        (i > 0 && (c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.')));
    // One other character before the first colon makes the text a path: "my notes:1.txt" fails at
    // the space, index 2, while "mailto:x" passes with all six letters.
    if (!schemeChar) return false;
  }
  return true;
}

constexpr int FileManagerTimeoutMs = 5000;

}  // namespace

bool OpenPath(const QString& pathOrAddress) {
  if (pathOrAddress.isEmpty()) return false;
  if (!IsAddress(pathOrAddress)) return OpenLocalPath(PathOfText(pathOrAddress));
  const QUrl url(pathOrAddress, QUrl::TolerantMode);
  if (!url.isValid()) return false;
  struct stat status {};
  // For an address that is no file the && stops before stat, so its result is whatever openUrl
  // returns.
  if (url.isLocalFile() && ::stat(PathOfUrl(url).c_str(), &status) != 0) return false;
  return QDesktopServices::openUrl(url);  // as given: a page's #anchor stays
}

bool OpenLocalPath(const std::string& path) {
  struct stat status {};
  if (path.empty() || ::stat(path.c_str(), &status) != 0) return false;
  return QDesktopServices::openUrl(UrlOfPath(path));
}

bool OpenPathOrWarn(const QString& pathOrAddress, QWidget* parent) {
  if (OpenPath(pathOrAddress)) return true;
  // The desktop hands files and addresses to xdg-open: without it nothing could open what is
  // there, and the box says what is missing rather than blaming the path.
  struct stat status {};
  const QUrl url(pathOrAddress, QUrl::TolerantMode);
  const std::string local = !IsAddress(pathOrAddress) ? PathOfText(pathOrAddress)
                            : url.isLocalFile()       ? PathOfUrl(url)
                                                      : std::string();
  // An address that is no file counts as there unchecked, so without xdg-open it gets the opener
  // message, while a missing local file still gets the path message.
  const bool there = (IsAddress(pathOrAddress) && !url.isLocalFile()) ||
                     (!local.empty() && ::stat(local.c_str(), &status) == 0);
  const bool noOpener = there && QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty();
  const TResourceString& text = noOpener ? sNoOpenerInstalled : sCouldNotOpenPath;
  ShowMessageBox(parent, TMessageKind::Warning,
                 QString::fromStdString(text.Text()) + QStringLiteral("\r\n\r\n") + pathOrAddress, QMessageBox::Ok);
  return false;
}

bool ExploreFile(const QString& path) {
  return ExploreFile(PathOfText(path));
}

bool ExploreFile(const std::string& path) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  // ShowItems takes a list of URIs and a startup id, left empty here; full encoding turns a space
  // into %20.
  call << QStringList{UrlOfPath(path).toString(QUrl::FullyEncoded)} << QString();
  // Blocks the caller for up to 5000 ms; a timeout or D-Bus error arrives as a message of another
  // type and gives false.
  const QDBusMessage reply = bus.call(call, QDBus::Block, FileManagerTimeoutMs);
  return reply.type() == QDBusMessage::ReplyMessage;
}

bool OpenFolder(const QString& folder) {
  return OpenFolder(PathOfText(folder));
}

bool OpenFolder(const std::string& folder) {
  struct stat status {};
  // S_ISDIR turns away an existing plain file, which openUrl would open in its own program; stat
  // follows links, so a link to a folder passes.
  if (folder.empty() || ::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return false;
  return QDesktopServices::openUrl(UrlOfPath(folder));
}

}  // namespace vantrel
