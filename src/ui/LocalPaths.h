#pragma once

#include <QString>
#include <QUrl>
#include <string>

#include "core/FilePaths.h"  // AbsolutePath

namespace vantrel {

// A file name is bytes, and the core takes it as bytes. Qt's strings cannot hold every name:
// QFile::decodeName replaces bytes that are no UTF-8 with U+FFFD, so "bad\xff\xfename.jpg"
// would not survive a QString. The window therefore keeps each path as bytes and makes a
// QString of it only to show it; file URLs (drops, the shell) carry the bytes exactly as
// percent-encoding.

// The name as the window shows it.
QString DisplayPath(const std::string& path);

// The bytes of a name that Qt gives as text (a file dialog's choice, a typed name): its local
// encoding, and where that names nothing and the text holds U+FFFD, the entry of the folder
// that the text was decoded from, found again by listing it, component by component.
std::string PathOfText(const QString& text);

// The exact path of a local file URL ("file:///bad%FF%FEname.jpg"); empty for other URLs.
std::string PathOfUrl(const QUrl& url);

// The exact file URL of a path (made absolute).
QUrl UrlOfPath(const std::string& path);

}  // namespace vantrel
