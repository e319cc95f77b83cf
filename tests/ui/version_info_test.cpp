/*
 * Checks how the program's version and build date are read and turned into text. Fixed version
 * numbers and dates test the formatting, while the macros set by the build supply the expected
 * values for the real version and date. One test also starts the batch program and compares its
 * output with the text produced in this process. The Beta word is a shared resource string, so the
 * test that changes it puts it back.
 */
#include "ui/VersionInfo.h"

#include <gtest/gtest.h>

#include <QProcess>

#include "Version.h"
#include "platform/ResourceString.h"

namespace vantrel {
namespace {

struct TVersionTextCase {
  TProgramVersion Version;
  const char* Text;
};

TEST(VersionInfo, VersionTextShowsReleaseAndBuildOnlyWhenTheyCount) {
  const TVersionTextCase cases[] = {
      {{1, 2, 0, 0}, "1.2"},          {{1, 2, 3, 0}, "1.2.3"},
      {{1, 2, 0, 4}, "1.2.0.4 Beta"}, {{1, 2, 3, 4}, "1.2.3.4 Beta"},
      {{2, 0, 0, 7}, "2.0.0.7 Beta"}, {{0, 0, 0, 0}, "0.0"},
      {{10, 0, 20, 0}, "10.0.20"},    {{65535, 65535, 65535, 65535}, "65535.65535.65535.65535 Beta"},
  };
  for (const auto& c : cases) {
    const auto& v = c.Version;
    EXPECT_EQ(GetVersionText(v).toStdString(), c.Text)
        << v.Major << '.' << v.Minor << '.' << v.Release << '.' << v.Build;
  }
}

TEST(VersionInfo, BetaIsTheTranslatedModuleString) {
  const TResourceString* beta = FindResourceString("uversioninfo.sbeta");
  ASSERT_NE(beta, nullptr);
  beta->SetText("Bêta");
  const QString text = GetVersionText({1, 2, 0, 4});
  // Reset before the checks, so a failed one cannot leave the changed word to other tests. The
  // last check then shows that the text is built anew on each call.
  beta->ResetText();
  EXPECT_EQ(text, QString::fromUtf8("1.2.0.4 Bêta"));
  EXPECT_EQ(GetVersionText({1, 2, 0, 4}), QStringLiteral("1.2.0.4 Beta"));
}

TEST(VersionInfo, ProgramVersionIsTheBuildsProjectVersion) {
  const TProgramVersion& version = GetProgramVersion();
  const QString joined =
      QStringLiteral("%1.%2.%3.%4").arg(version.Major).arg(version.Minor).arg(version.Release).arg(version.Build);
  // The project names four numbers; a shorter version would leave the build number 0.
  QString expected = QStringLiteral(VANTREL_VERSION);
  while (expected.count(u'.') < 3) expected += QStringLiteral(".0");
  EXPECT_EQ(joined, expected);
  // Compares addresses, not values: both calls must return the same object.
  EXPECT_EQ(&GetProgramVersion(), &version) << "read once and kept";
  EXPECT_EQ(GetVersionText(), GetVersionText(version));
}

// About, vantrel-batch --version and the package (which takes VANTREL_VERSION_TEXT's CMake rule)
// name the version in one spelling.
TEST(VersionInfo, OneVersionTextForTheAboutWindowAndTheBatchProgram) {
  EXPECT_EQ(GetVersionText(), QStringLiteral(VANTREL_VERSION_TEXT));
  QProcess batch;
  batch.start(QStringLiteral(VANTREL_BIN_DIR "/vantrel-batch"), {QStringLiteral("--version")});
  // Also fails when the program could not be started; output is read only after it has ended.
  ASSERT_TRUE(batch.waitForFinished(30000));
  const QString out = QString::fromUtf8(batch.readAllStandardOutput());
  // Only the start is compared, since the text after "(built " is not fixed here.
  EXPECT_TRUE(out.startsWith(QStringLiteral("vantrel-batch ") + GetVersionText() + QStringLiteral(" (built ")))
      << out.toStdString();
}

TEST(VersionInfo, DateTextIsYearMonthDayWithLeadingZeros) {
  EXPECT_EQ(GetDateText(QDate(2018, 10, 25)), QStringLiteral("2018-10-25"));
  EXPECT_EQ(GetDateText(QDate(2026, 1, 5)), QStringLiteral("2026-01-05"));
}

TEST(VersionInfo, BuildDateIsTheBuildsDate) {
  // Validity comes first, and a failure prints the raw macro, which shows what could not be read
  // as a date.
  ASSERT_TRUE(GetBuildDate().isValid()) << VANTREL_BUILD_DATE;
  EXPECT_EQ(GetBuildDateText(), QStringLiteral(VANTREL_BUILD_DATE));
}

}  // namespace
}  // namespace vantrel
