#pragma once

#include <sys/types.h>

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
// 0666 less the umask, as a file created in place would. Where the file system will not
// set those bits and the new file would grant more than the old one, the target is kept
// and the reason told. A target that this process may not write is refused, as opening it
// in place would be.
// A name TAtomicFileWriter writes in place rather than replacing: one of the process's own
// descriptors (/dev/stdout, /dev/fd/N, /proc/self/fd/N), or an existing device, FIFO or
// socket (/dev/null).
bool WrittenInPlace(const std::string& name);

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
  // Commit for a target that must not replace a file: the rename happens only while no file
  // of the target's name exists, checked and done in one step (RenameNoReplace). Gives false
  // when one exists; the temporary file is then kept, for a Commit that replaces it after
  // all, or for the destructor to remove. beforeRename is called once, whatever follows.
  bool CommitUnlessExists(const std::function<void(const std::string& temporaryFileName)>& beforeRename = {});

 private:
  void OpenInPlace();
  // Closes the file and calls beforeRename, once; gives whether a rename is still to come.
  bool Prepare(const std::function<void(const std::string& temporaryFileName)>& beforeRename);
  void Finish();  // after the rename

  std::string FTargetFileName;   // as given, for messages
  std::string FDestinationPath;  // what is replaced: the target, or what a symbolic link points to
  std::string FTemporaryFileName;
  std::optional<TFileStream> FStream;
  bool FPrepared = false;
  bool FCommitted = false;
  bool FInPlace = false;
  int FTemporaryTicket = -1;  // of the temporary file in the registry (TemporaryFiles.h)
};

// Test seam: sets the permission bits of the temporary file (nullptr: fchmod).
using TPermissionSetter = int (*)(int handle, mode_t mode);
void SetPermissionSetter(TPermissionSetter setter);

enum class TRenameResult { Renamed, TargetExists, Failed };

// Renames a file to a name that no file has, in one step: renameat2 with RENAME_NOREPLACE,
// or, where the file system refuses that, a hard link to the new name (which fails when the
// name is taken) and the removal of the old one; on one without hard links either, a check
// and a rename. An existing target gives TargetExists and
// leaves both files as they were; any other failure gives Failed (errno tells why).
// withLink takes the second way at once (for its tests).
TRenameResult RenameNoReplace(const std::string& from, const std::string& to, bool withLink = false);

}  // namespace vantrel
