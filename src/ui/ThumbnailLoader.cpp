#include "ui/ThumbnailLoader.h"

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
    : QObject(parent), FPool(threads), FPictures(cacheBytes) {}

TThumbnailLoader::~TThumbnailLoader() {
  FQueue.clear();
  // FPool's destructor waits for the tasks under way: until then the loader is whole.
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
  // The loader keeps the queue (newest first, dropped on a scroll); the pool gets only as
  // many tasks as it has threads.
  while (!FPaused && FRunning < FPool.Threads() && !FQueue.empty()) {
    const TRequest request = FQueue.front();
    FQueue.pop_front();
    ++FRunning;
    const quint64 generation = FGeneration;
    QPointer<TThumbnailLoader> self(this);
    TResultInbox* inbox = &FInbox;  // alive while the pool's tasks are: the pool goes first
    FPool.Post([self, inbox, request, generation] {
      const std::string path = request.Path.toStdString();
      auto result = std::make_shared<TThumbnail>();
      if (request.Picture)
        *result = MakeThumbnail(path);
      else
        static_cast<TThumbnailHeader&>(*result) = ReadThumbnailHeader(path);
      // To the GUI thread, where the loader may be gone by then.
      inbox->Post([self, request, generation, result] {
        if (self) self->Finished(request.Path, request.Picture, std::move(*result), generation);
      });
    });
  }
}

void TThumbnailLoader::Finished(const QByteArray& path, bool picture, TThumbnail result, quint64 generation) {
  --FRunning;
  if (generation == FGeneration) {
    // A header that comes while the picture is asked for leaves that request standing: it is
    // queued or under way, and asking again would make the picture twice.
    if (picture || FAsked.value(path, 0) < 2) FAsked.remove(path);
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
