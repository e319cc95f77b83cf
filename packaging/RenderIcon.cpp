// Build tool: renders the application icon from its SVG into the PNG sizes of
// the desktop's icon theme, with the same SVG renderer the program draws it with.
//   vantrel_render_icon SVG OUTPUT_FOLDER SIZE...
// writes OUTPUT_FOLDER/<SIZE>x<SIZE>/apps/<name of the SVG>.png for every SIZE.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace {

bool HasVisiblePixel(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) != 0) return true;
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Runs during the build, where there may be no display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Nor, in a container, a runtime folder, which Qt warns about.
  QTemporaryDir runtimeFolder;
  if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR") && runtimeFolder.isValid())
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder.path()));
  QGuiApplication application(argc, argv);
  if (argc < 4) {
    std::fprintf(stderr, "usage: vantrel_render_icon SVG OUTPUT_FOLDER SIZE...\n");
    return 2;
  }
  const QString svgFile = QString::fromLocal8Bit(argv[1]);
  QSvgRenderer renderer(svgFile);
  if (!renderer.isValid()) {
    std::fprintf(stderr, "vantrel_render_icon: cannot read the SVG file %s\n", argv[1]);
    return 1;
  }
  const QString name = QFileInfo(svgFile).completeBaseName();
  for (int i = 3; i < argc; ++i) {
    char* end = nullptr;
    const long size = std::strtol(argv[i], &end, 10);
    if (*argv[i] == '\0' || *end != '\0' || size < 1 || size > 1024) {
      std::fprintf(stderr, "vantrel_render_icon: bad size '%s'\n", argv[i]);
      return 2;
    }
    QImage image(static_cast<int>(size), static_cast<int>(size), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter painter(&image);
      painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
      // Keep the drawing's proportions, centred, when its view box is not square.
      QSizeF drawing = renderer.viewBoxF().size();
      if (drawing.isEmpty()) drawing = renderer.defaultSize();
      drawing.scale(image.size(), Qt::KeepAspectRatio);
      const QRectF target((size - drawing.width()) / 2, (size - drawing.height()) / 2, drawing.width(),
                          drawing.height());
      renderer.render(&painter, target);
    }
    // An SVG the renderer does not understand draws nothing rather than failing.
    if (!HasVisiblePixel(image)) {
      std::fprintf(stderr, "vantrel_render_icon: %s draws nothing at %ld px\n", argv[1], size);
      return 1;
    }
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[2])).arg(size);
    const QString output = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!QDir().mkpath(folder) || !image.convertToFormat(QImage::Format_ARGB32).save(output, "PNG")) {
      std::fprintf(stderr, "vantrel_render_icon: cannot write %s\n", qPrintable(output));
      return 1;
    }
  }
  return 0;
}
