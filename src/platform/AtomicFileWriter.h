#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/Stream.h"

namespace vantrel {

// Writes a file so that it appears complete or not at all: the data goes to a
// temporary file beside the target (".<name>.vantrel-XXXXXX", a long name cut short),
// and Commit renames it over the target. Until then an existing target is untouched;
// a writer destroyed without Commit removes its temporary file.
//
// A symbolic link is kept: what it points to is replaced. A target that is (or leads to)
// a device, a FIFO or a socket is not replaced but written in place, so /dev/null discards;
// a name of one of the process's descriptors (/dev/stdout, /dev/fd/N) is written through
// that descriptor, wherever it leads. A link that cannot be resolved is refused.
//
// The output takes the permission bits of the file it replaces; a new file gets
// 0666 less the umask, as a file created in place would. A target that this process
// may not write is refused, as opening it in place would be.
class TAtomicFileWriter {
 public:
  // Throws EStreamError "Unable to create file "%s"" naming the target when the
  // temporary file cannot be created.
  explicit TAtomicFileWriter(const std::string& targetFileName);
  TAtomicFileWriter(const TAtomicFileWriter&) = delete;
  TAtomicFileWriter& operator=(const TAtomicFileWriter&) = delete;
  ~TAtomicFileWriter();

  // The stream of the temporary file (or of the target, written in place).
  TFileStream& Stream() { return *FStream; }
  const std::string& TargetFileName() const { return FTargetFileName; }
  const std::string& TemporaryFileName() const { return FTemporaryFileName; }  // empty in place
  bool WritesInPlace() const { return FInPlace; }
  bool Committed() const { return FCommitted; }

  // Flushes the data to the disk and closes the file, calls beforeRename (when set)
  // with the temporary file's name, then renames it over the target. A target written in
  // place is only closed: there is no temporary file, and beforeRename is not called. Anything that
  // throws on the way leaves the target as it was (the destructor removes the
  // temporary file). A failed rename throws "Unable to create file "%s"".
  void Commit(const std::function<void(const std::string& temporaryFileName)>& beforeRename = {});

 private:
  void OpenInPlace();

  std::string FTargetFileName;   // as given, for messages
  std::string FDestinationPath;  // what is replaced: the target, or what a symbolic link points to
  std::string FTemporaryFileName;
  std::optional<TFileStream> FStream;
  bool FCommitted = false;
  bool FInPlace = false;
};

}  // namespace vantrel
