/*
 * Collects calls under a mutex and runs them in posting order, in batches, on the thread of
 * FOwner.
 */
#include "ui/ResultInbox.h"

#include <QMetaObject>

namespace vantrel {

void TResultInbox::Post(std::function<void()> call) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    wake = FCalls.empty();  // one wake-up runs every call posted until it runs
    FCalls.push_back(std::move(call));
  }
  if (wake) QMetaObject::invokeMethod(&FOwner, [this] { RunPosted(); }, Qt::QueuedConnection);
}

void TResultInbox::RunPosted() {
  std::deque<std::function<void()>> calls;
  {
    std::lock_guard<std::mutex> lock(FMutex);
    // Emptied by the swap, the queue lets a call Post again without deadlock, with a new wake-up.
    calls.swap(FCalls);
  }
  for (const std::function<void()>& call : calls) call();
}

}  // namespace vantrel
