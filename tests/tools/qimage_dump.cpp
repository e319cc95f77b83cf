// Independent decoder for the tests: reads an image with Qt's own readers and
// prints "WIDTH HEIGHT\n" followed by the pixels as non-premultiplied RGBA bytes.
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: qimage_dump FILE\n");
    return 2;
  }
  QImageReader reader(QString::fromLocal8Bit(argv[1]));
  reader.setAutoTransform(false);
  QImage image = reader.read();
  if (image.isNull()) {
    std::fprintf(stderr, "%s\n", reader.errorString().toLocal8Bit().constData());
    return 1;
  }
  image = image.convertToFormat(QImage::Format_RGBA8888);
  std::printf("%d %d\n", image.width(), image.height());
  for (int y = 0; y < image.height(); ++y)
    std::fwrite(image.constScanLine(y), 4, static_cast<size_t>(image.width()), stdout);
  return 0;
}
