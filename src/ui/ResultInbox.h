#pragma once

#include <QObject>
#include <functional>

#include "ui/QtMainThreadDispatcher.h"

namespace vantrel {

// Calls handed from worker threads to the thread of an object, run there later, and dropped
// once the inbox (a member of that object) is gone. The calls pass through a queue under a
// standard mutex; the wake-up is a queued call of a slot by its name, which carries no data of
// the worker's, so the whole hand-over is visible to a thread sanitizer (Qt's event queue is not).
class TResultInbox {
 public:
  explicit TResultInbox(QObject& owner) { FPoster.moveToThread(owner.thread()); }
  TResultInbox(const TResultInbox&) = delete;
  TResultInbox& operator=(const TResultInbox&) = delete;

  // Any thread, while the owner exists.
  void Post(std::function<void()> call) { FPoster.Post(std::move(call)); }

 private:
  TGuiThreadPoster FPoster;
};

}  // namespace vantrel
