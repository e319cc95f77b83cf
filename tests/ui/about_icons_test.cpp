// The pictures other parts of the program load by name from the resources.
#include <gtest/gtest.h>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

namespace vantrel {
namespace {

// Share of the pixels that are not transparent, and whether they hold more than one colour.
struct TCoverage {
  double Opaque = 0;
  bool SeveralColours = false;
};

TCoverage Render(QSvgRenderer& renderer, int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  renderer.render(&painter);
  painter.end();
  TCoverage coverage;
  QRgb first = 0;
  bool seen = false;
  int opaque = 0;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const QRgb pixel = image.pixel(x, y);
      if (qAlpha(pixel) < 128) continue;
      ++opaque;
      if (!seen) first = pixel, seen = true;
      if (pixel != first) coverage.SeveralColours = true;
    }
  coverage.Opaque = double(opaque) / (size * size);
  return coverage;
}

TEST(Icons, EveryNamedPictureIsAValidSvgThatFillsItsSquare) {
  for (const char* name : {"state-pending", "state-processed", "state-failed", "state-skipped", "process", "cancel",
                           "warning", "help", "tag", "folder", "vantrel"}) {
    const QString path = QStringLiteral(":/icons/%1.svg").arg(QLatin1String(name));
    ASSERT_TRUE(QFile::exists(path)) << name;
    QSvgRenderer renderer(path);
    ASSERT_TRUE(renderer.isValid()) << name;
    EXPECT_EQ(renderer.viewBox().width(), renderer.viewBox().height()) << name << " is not square";
    for (int size : {16, 32}) {
      const TCoverage coverage = Render(renderer, size);
      // Small pictures in lists and on buttons must not be specks or solid blocks.
      EXPECT_GT(coverage.Opaque, 0.3) << name << " at " << size;
      EXPECT_LT(coverage.Opaque, 0.95) << name << " at " << size;
      EXPECT_TRUE(coverage.SeveralColours) << name << " at " << size;
    }
  }
}

}  // namespace
}  // namespace vantrel
