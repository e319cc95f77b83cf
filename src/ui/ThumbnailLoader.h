#pragma once

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <deque>
#include <optional>

#include "core/Thumbnail.h"
#include "platform/TaskPool.h"
#include "ui/ResultInbox.h"

namespace vantrel {

// The image list's pictures and headers, made off the GUI thread by a small pool of its own and
// kept by path: the headers all (they are small), the pictures in a cache of bounded bytes that
// forgets the least recently used. The newest request goes first: the items in sight when the
// user stops scrolling come before those scrolled past. While paused (a run is going) no new
// work starts, so the run's workers have the machine; what is under way ends.
class TThumbnailLoader : public QObject {
  Q_OBJECT

 public:
  static constexpr qsizetype DefaultCacheBytes = qsizetype{64} << 20;

  explicit TThumbnailLoader(QObject* parent = nullptr, int threads = 2, qsizetype cacheBytes = DefaultCacheBytes);
  // Waits for the work under way; what is queued is dropped.
  ~TThumbnailLoader() override;

  // Asks for the file's header, and with picture its thumbnail too; nothing when they are here
  // already or asked for. Ready follows once made (also for a file that cannot be read).
  void Request(const QByteArray& path, bool picture);
  // Forgets the requests not yet started (the items scrolled out of sight).
  void DropQueued();
  void SetPaused(bool paused);
  bool Paused() const { return FPaused; }

  // The header of the file, once read.
  const TThumbnailHeader* Header(const QByteArray& path) const;
  // The picture, while the cache holds it; nullptr otherwise (also for a file without one).
  const QImage* Picture(const QByteArray& path) const { return FPictures.object(path); }
  bool HasPicture(const QByteArray& path) const { return FPictures.contains(path); }
  // The paths whose pictures the cache holds now, and their bytes.
  QList<QByteArray> CachedPaths() const { return FPictures.keys(); }
  qsizetype CachedBytes() const { return FPictures.totalCost(); }
  qsizetype CacheLimit() const { return FPictures.maxCost(); }
  // Nothing queued and nothing under way.
  bool Idle() const { return FQueue.empty() && FRunning == 0; }
  void Clear();

 signals:
  // A header (and picture, when asked) of the path has come.
  void Ready(const QByteArray& path);

 private:
  struct TRequest {
    QByteArray Path;
    bool Picture;
  };
  void Dispatch();
  void Finished(const QByteArray& path, bool picture, TThumbnail result, quint64 generation);

  TResultInbox FInbox{*this};  // the results, to this thread; it outlives the pool's tasks
  TTaskPool FPool;
  std::deque<TRequest> FQueue;
  QHash<QByteArray, int> FAsked;  // path -> 1 header asked, 2 picture asked
  QHash<QByteArray, TThumbnailHeader> FHeaders;
  QCache<QByteArray, QImage> FPictures;
  int FRunning = 0;
  bool FPaused = false;
  quint64 FGeneration = 0;  // Clear makes what is under way stale
};

// The picture as a QImage of its own (8-bit RGB or RGBA).
QImage ImageOfRaster(const TRasterImage& raster);

}  // namespace vantrel
