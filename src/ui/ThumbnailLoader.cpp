#include "ui/ThumbnailLoader.h"

#include <QMetaObject>
#include <QPointer>
#include <cstring>
#include <memory>
#include <string>

namespace vantrel {

QImage ImageOfRaster(const TRasterImage& raster) {
  if (raster.Empty()) return QImage();
  const QImage::Format format = raster.HasAlpha() ? QImage::Format_RGBA8888 : QImage::Format_RGB888;
  QImage image(raster.Width(), raster.Height(), format);
  if (image.isNull()) return image;
  for (int y = 0; y < raster.Height(); ++y) std::memcpy(image.scanLine(y), raster.Row(y), raster.RowBytes());
  return image;
}

TThumbnailLoader::TThumbnailLoader(QObject* parent, int threads, qsizetype cacheBytes)
    : QObject(parent), FPictures(cacheBytes), FThreads(std::max(1, threads)) {
  FPool.setMaxThreadCount(FThreads);
  FPool.setObjectName(QStringLiteral("ThumbnailPool"));
  // Below the run's workers: a thumbnail under way when a run starts yields to them.
  FPool.setThreadPriority(QThread::LowPriority);
}

TThumbnailLoader::~TThumbnailLoader() {
  FQueue.clear();
  FPool.clear();
  FPool.waitForDone();
}

void TThumbnailLoader::Request(const QByteArray& path, bool picture) {
  if (path.isEmpty()) return;
  const TThumbnailHeader* header = Header(path);
  if (header && (!picture || HasPicture(path) || !header->ErrorMessage.empty())) return;
  const int want = picture ? 2 : 1;
  const int asked = FAsked.value(path, 0);
  if (asked >= want) {
    // Asked already: brought to the front, the newest goes first.
    for (auto it = FQueue.begin(); it != FQueue.end(); ++it)
      if (it->Path == path) {
        TRequest request = *it;
        FQueue.erase(it);
        FQueue.push_front(request);
        break;
      }
    Dispatch();
    return;
  }
  FAsked.insert(path, want);
  FQueue.push_front(TRequest{path, picture});
  Dispatch();
}

void TThumbnailLoader::DropQueued() {
  for (const TRequest& request : FQueue) FAsked.remove(request.Path);
  FQueue.clear();
}

void TThumbnailLoader::SetPaused(bool paused) {
  FPaused = paused;
  if (!paused) Dispatch();
}

const TThumbnailHeader* TThumbnailLoader::Header(const QByteArray& path) const {
  const auto it = FHeaders.constFind(path);
  return it == FHeaders.constEnd() ? nullptr : &it.value();
}

void TThumbnailLoader::Clear() {
  ++FGeneration;
  FQueue.clear();
  FAsked.clear();
  FHeaders.clear();
  FPictures.clear();
}

void TThumbnailLoader::Dispatch() {
  while (!FPaused && FRunning < FThreads && !FQueue.empty()) {
    const TRequest request = FQueue.front();
    FQueue.pop_front();
    ++FRunning;
    const quint64 generation = FGeneration;
    QPointer<TThumbnailLoader> self(this);
    FPool.start([self, request, generation] {
      const std::string path = request.Path.toStdString();
      auto result = std::make_shared<TThumbnail>();
      if (request.Picture)
        *result = MakeThumbnail(path);
      else
        static_cast<TThumbnailHeader&>(*result) = ReadThumbnailHeader(path);
      // Queued to the GUI thread; dropped there when the loader is gone (its destructor waits
      // for this task, so it is still alive while the call is posted).
      QMetaObject::invokeMethod(
          self.data(),
          [self, request, generation, result] {
            if (self) self->Finished(request.Path, request.Picture, std::move(*result), generation);
          },
          Qt::QueuedConnection);
    });
  }
}

void TThumbnailLoader::Finished(const QByteArray& path, bool picture, TThumbnail result, quint64 generation) {
  --FRunning;
  if (generation == FGeneration) {
    FAsked.remove(path);
    if (picture && result.ErrorMessage.empty()) {
      auto* image = new QImage(ImageOfRaster(result.Pixels));
      FPictures.insert(path, image, std::max<qsizetype>(1, image->sizeInBytes()));
    }
    FHeaders.insert(path, static_cast<const TThumbnailHeader&>(result));
    emit Ready(path);
  }
  Dispatch();
}

}  // namespace vantrel
