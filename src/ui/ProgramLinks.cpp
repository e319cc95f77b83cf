#include "ui/ProgramLinks.h"

#include <QUrl>

#include "settings/StorageFolder.h"
#include "ui/LocalPaths.h"

namespace vantrel {
namespace {

QString InApplicationFolder(const char* relativePath) {
  return DisplayPath(ApplicationFolder()) + QString::fromUtf8(relativePath);
}

// QUrl percent-encodes what a file name may hold and a URL may not (blanks, '#', '%'), and the
// bytes of a program folder whose name is no UTF-8.
QString LocalFileUrl(const char* relativePath) {
  return UrlOfPath(ApplicationFolder() + relativePath).toString();
}

}  // namespace

QString HelpIndexUrl() {
  return LocalFileUrl("Help/index.html");
}
QString FittingMethodsHelpUrl() {
  return LocalFileUrl("Help/fitting-methods.html");
}
QString TranslationHelpUrl() {
  return LocalFileUrl("Help/translating.html");
}

QString ForumUrl() {
  return QStringLiteral("https://github.com/vantrel/vantrel/issues");
}
QString WebSiteUrl() {
  return QStringLiteral("https://vantrel.github.io/");
}
QString AuthorName() {
  return QStringLiteral("The Vantrel developers");
}
QString EMailAddress() {
  return QStringLiteral("vantrel-dev@users.noreply.github.com");
}
QString EMailUrl() {
  return QStringLiteral("mailto:") + EMailAddress() + QStringLiteral("?subject=Vantrel");
}

QString VersionHistoryFileName() {
  return InApplicationFolder("History.txt");
}

}  // namespace vantrel
