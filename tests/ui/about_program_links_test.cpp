/*
 * Compares the program's help, history and contact addresses with fixed texts, the local ones
 * joined to the application folder.
 */
#include "ui/ProgramLinks.h"

#include <gtest/gtest.h>
#include <QUrl>

#include "settings/StorageFolder.h"

namespace vantrel {
namespace {

TEST(ProgramLinks, HelpPagesAreFileAddressesInTheApplicationFolder) {
  const QString folder = QString::fromStdString(ApplicationFolder());
  // The expected paths below are joined without a separator, so the folder itself has to end in a
  // slash.
  ASSERT_TRUE(folder.endsWith(u'/'));
  const struct {
    QString Url;
    const char* File;
  } pages[] = {
      {HelpIndexUrl(), "Help/index.html"},
      {FittingMethodsHelpUrl(), "Help/fitting-methods.html"},
      {TranslationHelpUrl(), "Help/translating.html"},
  };
  for (const auto& page : pages) {
    const QUrl url(page.Url);
    EXPECT_TRUE(url.isValid()) << page.Url.toStdString();
    EXPECT_EQ(url.scheme(), QStringLiteral("file"));
    // toLocalFile also undoes percent-encoding, so a folder with a space in its name still
    // compares equal.
    EXPECT_EQ(url.toLocalFile(), folder + QString::fromLatin1(page.File));
  }
  EXPECT_EQ(VersionHistoryFileName(), folder + QStringLiteral("History.txt"));
}

TEST(ProgramLinks, ProjectAddresses) {
  EXPECT_EQ(EMailUrl(), QStringLiteral("mailto:vantrel-dev@users.noreply.github.com?subject=Vantrel"));
  // QUrl gives the part between "mailto:" and the question mark as the path, which ties the link
  // to the plain address.
  EXPECT_EQ(QUrl(EMailUrl()).path(), EMailAddress());
  EXPECT_EQ(QUrl(EMailUrl()).query(), QStringLiteral("subject=Vantrel"));
  EXPECT_EQ(WebSiteUrl(), QStringLiteral("https://vantrel.github.io/"));
  EXPECT_EQ(ForumUrl(), QStringLiteral("https://github.com/vantrel/vantrel/issues"));
  EXPECT_EQ(AuthorName(), QStringLiteral("The Vantrel developers"));
}

}  // namespace
}  // namespace vantrel
