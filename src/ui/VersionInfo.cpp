#include "ui/VersionInfo.h"

#include "Version.h"
#include "platform/ResourceString.h"

namespace vantrel {
namespace {

const TResourceString sBeta{"uversioninfo.sbeta", "Beta"};

// The header's date is text so that CMake can write it; anything but
// YYYY-MM-DD there is a build fault, not a case to handle at run time.
QDate ParseBuildDate() {
  return QDate::fromString(QStringLiteral(VANTREL_BUILD_DATE), QStringLiteral("yyyy-MM-dd"));
}

}  // namespace

const TProgramVersion& GetProgramVersion() {
  static const TProgramVersion version{VANTREL_VERSION_MAJOR + 0, VANTREL_VERSION_MINOR + 0, VANTREL_VERSION_PATCH + 0,
                                       VANTREL_VERSION_BUILD + 0};
  return version;
}

QString GetVersionText(const TProgramVersion& version) {
  QString text = QString::number(version.Major) + u'.' + QString::number(version.Minor);
  if (version.Release != 0 || version.Build != 0) text += u'.' + QString::number(version.Release);
  if (version.Build != 0) {
    text += u'.' + QString::number(version.Build);
    text += u' ' + QString::fromStdString(sBeta.Text());
  }
  return text;
}

QString GetVersionText() {
  return GetVersionText(GetProgramVersion());
}

QDate GetBuildDate() {
  static const QDate date = ParseBuildDate();
  return date;
}

QString GetDateText(const QDate& date) {
  return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString GetBuildDateText() {
  return GetDateText(GetBuildDate());
}

}  // namespace vantrel
