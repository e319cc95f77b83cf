#pragma once

#include <QDate>
#include <QString>
#include <cstdint>

namespace vantrel {

// The four numbers of the program version: major, minor, release, build.
struct TProgramVersion {
  std::uint16_t Major = 0;
  std::uint16_t Minor = 0;
  std::uint16_t Release = 0;
  std::uint16_t Build = 0;
};

// The version the program was built with (the CMake project version), read on
// the first call and kept.
const TProgramVersion& GetProgramVersion();

// "major.minor", then ".release" when release or build is not 0, then ".build"
// and " Beta" when build is not 0: 1.2, 1.2.3, 1.2.0.4 Beta.
QString GetVersionText(const TProgramVersion& version);
// The text of the program's own version.
QString GetVersionText();

// The date the build was configured (UTC, or SOURCE_DATE_EPOCH for a reproducible build).
QDate GetBuildDate();
// A date as "YYYY-MM-DD", such as 2018-10-25.
QString GetDateText(const QDate& date);
// The text of the build date.
QString GetBuildDateText();

}  // namespace vantrel
