/*
 * Converts file paths between raw bytes, shown text and URLs, also for names that are not valid in
 * the file name encoding. Shown text can hold replacement characters where bytes could not be
 * decoded; PathOfText finds the real name again by searching the folders. URLs carry such bytes
 * percent-encoded.
 */
#include "ui/LocalPaths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QFile>
#include <filesystem>
#include <memory>
#include <system_error>

namespace vantrel {
namespace {

// lstat() does not follow links, so a link with a missing target still counts as existing.
bool Exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// The entry of the folder whose shown name is the text; empty when none is.
std::string FindEntry(const std::string& folder, const QString& shown) {
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
  if (!listing) return {};
  while (const dirent* entry = ::readdir(listing.get()))
    if (QFile::decodeName(entry->d_name) == shown) return entry->d_name;
  return {};
}

}  // namespace

QString DisplayPath(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

std::string PathOfText(const QString& text) {
  const std::string encoded = QFile::encodeName(text).toStdString();
  if (!text.contains(QChar::ReplacementCharacter) || Exists(encoded)) return encoded;
  std::string path = text.startsWith(QLatin1Char('/')) ? "/" : "";
  const QStringList parts = text.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  for (qsizetype i = 0; i < parts.size(); ++i) {
    std::string part = QFile::encodeName(parts[i]).toStdString();
    // The search runs in the folder rebuilt so far, so the parts must be resolved from left to
    // right. If two entries are shown alike, the first one listed is taken.
    if (parts[i].contains(QChar::ReplacementCharacter) && !Exists(path + part)) {
      part = FindEntry(path, parts[i]);
      if (part.empty()) return encoded;
    }
    path += part;
    if (i + 1 < parts.size()) path += '/';
  }
  if (text.endsWith(QLatin1Char('/')) && path != "/") path += '/';
  return path;
}

std::string PathOfUrl(const QUrl& url) {
  if (!url.isLocalFile()) return {};
  // The path is taken still encoded: decoding it to text first would lose a byte such as %FF.
  return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
}

QUrl UrlOfPath(const std::string& path) {
  const QByteArray bytes = QByteArray::fromStdString(AbsolutePath(path));
  const QString shown = QFile::decodeName(bytes);
  // Qt's own URL where the text keeps every byte; the bytes percent-encoded where it does not.
  if (QFile::encodeName(shown) == bytes) return QUrl::fromLocalFile(shown);
  return QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"), QUrl::StrictMode);
}

}  // namespace vantrel
