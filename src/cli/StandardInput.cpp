/*
 * Copies standard input into a file of its own, so that the rest of the run can open the picture
 * by name. The constructor makes the folder and Store fills the file; the destructor removes both,
 * so the object must outlive every use of FileName. Each failure goes through CannotRead, which
 * throws.
 */
#include "cli/StandardInput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "cli/BatchOptions.h"
#include "platform/Exception.h"

namespace vantrel {

namespace {

[[noreturn]] void CannotRead(const std::string& why) {
  throw EUsageError("cannot read the picture from standard input (-): " + why);
}

std::string TemporaryFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/vantrel-stdin-XXXXXX";
  // mkdtemp replaces the X's in the string itself and creates the folder for this user only.
  if (!::mkdtemp(pattern.data())) CannotRead("no temporary folder" + SystemReason(errno));
  return pattern;
}

}  // namespace

TStandardInputPicture::TStandardInputPicture() {
  if (::isatty(STDIN_FILENO) == 1) CannotRead("it is a terminal; pipe or redirect a file into it");
  FFolder = TemporaryFolder();
  // The destructor does not run for an object whose constructor throws, so a half-written copy has
  // to be removed here.
  try {
    Store();
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove_all(FFolder, ignored);
    throw;
  }
}

void TStandardInputPicture::Store() {
  FFileName = FFolder + "/stdin";
  const int out = ::open(FFileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) CannotRead("cannot store it" + SystemReason(errno));
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // close may change errno, so the reason is saved first.
      const int error = errno;
      ::close(out);
      CannotRead(SystemReason(error).substr(2));
    }
    if (got == 0) break;
    // write may take fewer bytes than asked; the loop continues from where it stopped.
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) {
        const int error = errno;
        ::close(out);
        CannotRead("cannot store it" + SystemReason(error));
      }
      done += put;
    }
  }
  // Some write errors show up only at close, so its result decides whether the copy is complete.
  if (::close(out) != 0) CannotRead("cannot store it" + SystemReason(errno));
}

TStandardInputPicture::~TStandardInputPicture() {
  std::error_code ignored;  // a temporary folder that cannot be removed harms nothing
  if (!FFolder.empty()) std::filesystem::remove_all(FFolder, ignored);
}

}  // namespace vantrel
