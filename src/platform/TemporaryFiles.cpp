#include "platform/TemporaryFiles.h"

#include <unistd.h>

#include <array>
#include <atomic>
#include <cstring>

namespace vantrel {

namespace {

// Fixed places, so that the handler reads no memory that may be freed under it. A place is
// free (0), being written (1) or holds a name (2).
constexpr size_t Places = 512;
constexpr size_t NameSize = 4096;

struct TPlace {
  std::atomic<int> State{0};
  char Name[NameSize];
};
std::array<TPlace, Places> Registry;
static_assert(std::atomic<int>::is_always_lock_free);

}  // namespace

int RegisterTemporaryFile(const std::string& fileName) {
  if (fileName.empty() || fileName.size() >= NameSize) return -1;
  for (size_t i = 0; i < Places; ++i) {
    int free = 0;
    if (!Registry[i].State.compare_exchange_strong(free, 1)) continue;
    std::memcpy(Registry[i].Name, fileName.c_str(), fileName.size() + 1);
    Registry[i].State.store(2);
    return static_cast<int>(i);
  }
  return -1;
}

void ForgetTemporaryFile(int ticket) {
  if (ticket < 0 || static_cast<size_t>(ticket) >= Places) return;
  Registry[static_cast<size_t>(ticket)].State.store(0);
}

void RemoveTemporaryFilesNow() {
  for (TPlace& place : Registry)
    if (place.State.load() == 2) ::unlink(place.Name);
}

}  // namespace vantrel
