#pragma once

#include <QObject>
#include <deque>
#include <functional>
#include <mutex>

namespace vantrel {

// Calls handed from worker threads to the thread of an object, run there later: the calls
// pass through a queue under a standard mutex, visible to a thread sanitizer (Qt's event
// queue is not); Qt's queue only carries the wake-up, and drops it when the object is gone.
class TResultInbox {
 public:
  explicit TResultInbox(QObject& owner) : FOwner(owner) {}
  TResultInbox(const TResultInbox&) = delete;
  TResultInbox& operator=(const TResultInbox&) = delete;

  // Any thread, while the owner exists.
  void Post(std::function<void()> call);

 private:
  void RunPosted();

  QObject& FOwner;
  std::mutex FMutex;
  std::deque<std::function<void()>> FCalls;
};

}  // namespace vantrel
