// The help pages, pictures and version history shipped beside the program, as
// the build lays them out in its bin folder.
#include <gtest/gtest.h>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QUrl>

#include "Version.h"
#include "about_test_support.h"
#include "core/ImageFit.h"

namespace vantrel {
namespace {

const QString BinFolder = QStringLiteral(VANTREL_BIN_DIR "/");

QString ReadText(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// The values of an attribute (src, href) of every tag in the page.
QStringList AttributeValues(const QString& html, const char* attribute) {
  QStringList values;
  const QRegularExpression pattern(QStringLiteral("\\b%1\\s*=\\s*\"([^\"]*)\"").arg(QLatin1String(attribute)));
  for (auto it = pattern.globalMatch(html); it.hasNext();) values << it.next().captured(1);
  return values;
}

TEST(HelpFiles, PagesWorkOfflineAndEveryLocalLinkResolves) {
  for (const char* page : {"Help/index.html", "Help/fitting-methods.html", "Help/translating.html"}) {
    const QString fileName = BinFolder + QLatin1String(page);
    const QString html = ReadText(fileName);
    ASSERT_FALSE(html.isEmpty()) << fileName.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("<meta charset=\"utf-8\">"))) << page;
    // Nothing is fetched: no scripts, no style sheets or fonts from elsewhere.
    EXPECT_FALSE(html.contains(QStringLiteral("<script"), Qt::CaseInsensitive)) << page;
    EXPECT_FALSE(html.contains(QStringLiteral("<link"), Qt::CaseInsensitive)) << page;
    EXPECT_FALSE(html.contains(QStringLiteral("@import"), Qt::CaseInsensitive)) << page;
    EXPECT_FALSE(html.contains(QStringLiteral("url("), Qt::CaseInsensitive)) << page;

    const QString folder = QFileInfo(fileName).absolutePath() + u'/';
    const QStringList ids = AttributeValues(html, "id");
    for (const QString& source : AttributeValues(html, "src")) {
      EXPECT_TRUE(QUrl(source).isRelative()) << page << ": " << source.toStdString();
      EXPECT_TRUE(QFileInfo::exists(folder + source)) << page << ": " << source.toStdString();
    }
    for (const QString& link : AttributeValues(html, "href")) {
      const QUrl url(link);
      if (!url.isRelative()) {
        // Links out are only the project's own pages.
        EXPECT_TRUE(link.startsWith(QStringLiteral("https://github.com/vantrel/")) ||
                    link.startsWith(QStringLiteral("https://vantrel.github.io/")))
            << page << ": " << link.toStdString();
        continue;
      }
      const QString target = link.section(u'#', 0, 0);
      const QString anchor = link.section(u'#', 1);
      if (!target.isEmpty()) {
        EXPECT_TRUE(QFileInfo::exists(folder + target)) << page << ": " << link.toStdString();
      }
      if (target.isEmpty() && !anchor.isEmpty()) {
        EXPECT_TRUE(ids.contains(anchor)) << page << ": " << link.toStdString();
      }
    }
  }
}

// The pictures of the fitting methods are the program's own output for a
// 480 x 320 source in a 200 x 200 box; a change of the geometry without new
// pictures (tools/make-help-pictures.sh) makes the page wrong.
TEST(HelpFiles, FittingPicturesHaveTheSizesTheGeometryGives) {
  const QString html = ReadText(BinFolder + QStringLiteral("Help/fitting-methods.html"));
  ASSERT_FALSE(html.isEmpty());
  const struct {
    int32_t Fit;
    const char* Picture;
  } methods[] = {
      {ifStretch, "fit-stretch"},
      {ifWidth, "fit-width"},
      {ifHeight, "fit-height"},
      {ifInside, "fit-inside"},
      {ifOutside, "fit-outside"},
      {ifInsidePad, "fit-inside-pad"},
      {ifOutsideCrop, "fit-outside-crop"},
  };
  for (const auto& method : methods) {
    TPoint size;
    TRect sourceRect, destRect;
    CalculateFit(method.Fit, TPoint{480, 320}, TPoint{200, 200}, false, size, sourceRect, destRect);

    const QString file = QStringLiteral("images/%1.jpg").arg(QLatin1String(method.Picture));
    QImageReader reader(BinFolder + QStringLiteral("Help/") + file);
    ASSERT_TRUE(reader.canRead()) << file.toStdString();
    EXPECT_EQ(reader.size(), QSize(size.X, size.Y)) << file.toStdString();
    // The page states the same size in the tag and in its caption.
    const QRegularExpression tag(QStringLiteral("<img src=\"%1\" width=\"%2\" height=\"%3\"")
                                     .arg(QRegularExpression::escape(file))
                                     .arg(size.X)
                                     .arg(size.Y));
    EXPECT_TRUE(tag.match(html).hasMatch()) << file.toStdString();
    EXPECT_TRUE(html.contains(QStringLiteral("%1 &times; %2</span>").arg(size.X).arg(size.Y))) << file.toStdString();
  }
  QImageReader source(BinFolder + QStringLiteral("Help/images/sample.jpg"));
  EXPECT_EQ(source.size(), QSize(480, 320));
}

TEST(HelpFiles, VersionHistoryNamesThisVersion) {
  const QString history = ReadText(BinFolder + QStringLiteral("History.txt"));
  ASSERT_FALSE(history.isEmpty());
  // The heading of this version, spelled as the About window spells it.
  const QString version = QStringLiteral("\n" VANTREL_VERSION_TEXT " (");
  EXPECT_TRUE(history.contains(version)) << version.toStdString();
}

}  // namespace
}  // namespace vantrel
