/*
 * Checks that TAtomicFileWriter gathers output in a temporary file beside its target and puts it
 * in place only at commit, and what is left on disk when that does not happen. A writer is
 * constructed, fed through Stream() and committed, with an optional callback that sees the
 * finished temporary file before the rename. Devices, FIFOs and names of open descriptors take
 * another path and are written in place. Most tests end by listing the scratch folder, where a
 * forgotten temporary file would show. The umask and the permission setter belong to the whole
 * process, so tests that change them put them back, or do it in a forked child.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/AtomicFileWriter.h"
#include "platform/Exception.h"
#include "platform/TemporaryFiles.h"
#include "support/ScratchFolder.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture object for each test, so each one starts with its own scratch
// folder.
class AtomicFileWriter : public ::testing::Test {
 protected:
  std::string File(const std::string& name) const { return Scratch.File(name); }
  // The stream is a temporary object that closes at the end of the statement, so the data is in
  // the file when this returns. Existing contents are replaced.
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
  // A file that cannot be opened reads as an empty string, not as an error, so the tests compare
  // with text that is not empty.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void Put(TAtomicFileWriter& writer, const std::string& text) {
    writer.Stream().Write(text.data(), text.size());
  }
  std::vector<std::string> Entries() const { return Scratch.Entries(); }

  testing::TScratchFolder Scratch;
  // Bound to what Scratch.Path() returns, so Scratch has to stay declared before it: members are
  // initialized in the order of declaration.
  const fs::path& Folder = Scratch.Path();
};

TEST_F(AtomicFileWriter, TargetChangesOnlyAtCommit) {
  const std::string target = File("out.png");
  Write(target, "old contents");
  TAtomicFileWriter writer(target);
  const std::string temporary = writer.TemporaryFileName();
  // The temporary file must share the target's folder, because a rename is atomic only within one
  // file system.
  EXPECT_EQ(fs::path(temporary).parent_path(), Folder);
  // rfind with position 0 tests for a prefix; what follows it in the name is left open.
  EXPECT_EQ(fs::path(temporary).filename().string().rfind(".out.png.vantrel-", 0), 0u) << temporary;
  Put(writer, "new");
  EXPECT_EQ(Read(target), "old contents");

  // Optional, so that a callback that never ran differs from one that read an empty file.
  std::optional<std::string> seen;
  writer.Commit([&](const std::string& name) {
    // Complete and closed, and the target not yet replaced.
    EXPECT_EQ(name, temporary);
    seen = Read(name);
    EXPECT_EQ(Read(target), "old contents");
  });
  EXPECT_EQ(seen, "new");
  EXPECT_EQ(Read(target), "new");
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.png"});
}

TEST_F(AtomicFileWriter, RenameNoReplaceNeverTakesAnExistingName) {
  // Both ways of renaming must keep the same promises. The flag forces the link and unlink way
  // even where renameat2 works.
  for (const bool withLink : {false, true}) {
    SCOPED_TRACE(withLink ? "link and unlink" : "renameat2");
    testing::TScratchFolder scratch;
    const std::string from = scratch.File("from"), to = scratch.File("to");
    Write(from, "new");
    Write(to, "old");
    // A refusal must leave both files as they were, so that the caller can still decide what to do
    // with the new data.
    EXPECT_EQ(RenameNoReplace(from, to, withLink), TRenameResult::TargetExists);
    EXPECT_EQ(Read(to), "old");
    EXPECT_EQ(Read(from), "new");
    fs::remove(to);
    EXPECT_EQ(RenameNoReplace(from, to, withLink), TRenameResult::Renamed);
    EXPECT_EQ(Read(to), "new");
    EXPECT_FALSE(fs::exists(from));
    // The source was renamed away just above, so this is a real failure and must not be reported
    // as TargetExists.
    EXPECT_EQ(RenameNoReplace(from, scratch.File("other"), withLink), TRenameResult::Failed);  // no source
  }
}

TEST_F(AtomicFileWriter, CommitUnlessExistsKeepsAFileThatAppearedAndMayReplaceItAfterAll) {
  const std::string target = File("out.png");
  int calls = 0;
  const auto count = [&](const std::string&) { ++calls; };
  {
    TAtomicFileWriter writer(target);
    Put(writer, "first");
    EXPECT_TRUE(writer.CommitUnlessExists(count));  // nothing there: written
  }
  EXPECT_EQ(Read(target), "first");
  {
    TAtomicFileWriter writer(target);
    Put(writer, "second");
    // Declining is an answer, not an error: the temporary file stays until the writer is
    // destroyed, so a later Commit can still use it.
    EXPECT_FALSE(writer.CommitUnlessExists(count));
    EXPECT_EQ(Read(target), "first");
    EXPECT_TRUE(fs::exists(writer.TemporaryFileName()));
  }
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.png"}) << "the declined output is removed";
  {
    TAtomicFileWriter writer(target);
    Put(writer, "third");
    EXPECT_FALSE(writer.CommitUnlessExists(count));
    // The callback already ran in the declined attempt and is not run again here. One run for each
    // of the three writers gives the 3 checked below.
    writer.Commit(count);  // replaced after all, with the same data
    EXPECT_TRUE(writer.Committed());
  }
  EXPECT_EQ(Read(target), "third");
  EXPECT_EQ(calls, 3) << "beforeRename runs once per writer";
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.png"});
}

TEST_F(AtomicFileWriter, AbandonedOrFailedWritesLeaveNothingBehind) {
  const std::string existing = File("existing.bmp");
  Write(existing, "keep me");
  const std::string fresh = File("fresh.bmp");
  // One target exists and one does not. Neither way of failing may change the first or create the
  // second.
  for (const std::string& target : {existing, fresh}) {
    SCOPED_TRACE(target);
    {
      TAtomicFileWriter writer(target);
      Put(writer, "partial");
    }
    {
      TAtomicFileWriter writer(target);
      Put(writer, "complete");
      // The exception from the callback passes through Commit with its type kept, and the rename
      // does not take place.
      EXPECT_THROW(writer.Commit([](const std::string&) { throw std::runtime_error("dates"); }), std::runtime_error);
    }
    EXPECT_EQ(Entries(), std::vector<std::string>{"existing.bmp"});
    EXPECT_EQ(Read(existing), "keep me");
  }
}

TEST_F(AtomicFileWriter, TargetsThatCannotBeWrittenNameTheTarget) {
  const std::string missingFolder = File("missing/out.png");
  fs::create_directory(Folder / "dir.png");
  const std::string directory = File("dir.png");
  // The trailing slash makes this the name of a folder, although nothing called "sub" exists.
  const std::string folderName = File("sub/");
  // The message ends with the system's reason.
  const std::pair<std::string, const char*> cases[] = {
      {missingFolder, "No such file or directory"}, {directory, "Is a directory"}, {folderName, "Is a directory"}};
  for (const auto& [target, reason] : cases) {
    SCOPED_TRACE(target);
    try {
      // Construction, writing and commit all stand inside the try, so the test does not fix which
      // of them reports the error, only its text.
      TAtomicFileWriter writer(target);
      Put(writer, "data");
      writer.Commit();
      ADD_FAILURE() << "no error";
    } catch (const EStreamError& error) {
      EXPECT_EQ(std::string(error.what()), "Unable to create file \"" + target + "\": " + reason);
    }
    EXPECT_EQ(Entries(), std::vector<std::string>{"dir.png"});
  }
}

TEST_F(AtomicFileWriter, PermissionsOfTheReplacedFileOrTheUmask) {
  const std::string existing = File("shared.jpg");
  Write(existing, "old");
  fs::permissions(existing, fs::perms(0640));
  // The umask belongs to the process, so the old value is kept and put back before the checks.
  const mode_t previous = ::umask(027);
  {
    TAtomicFileWriter writer(existing);
    writer.Commit();
  }
  {
    TAtomicFileWriter writer(File("new.jpg"));
    writer.Commit();
  }
  ::umask(previous);
  struct stat info {};
  ASSERT_EQ(::stat(existing.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  ASSERT_EQ(::stat(File("new.jpg").c_str(), &info), 0);
  // A new file starts from 0666, and the umask 027 takes away group write and all rights of
  // others, which leaves 0640. The expression gets there as 0777 less 027, which is 0750, masked
  // with 0666.
  EXPECT_EQ(info.st_mode & 0777, 0750u & 0666u);
}

// Fails the way fchmod does, with -1 and errno set. EPERM is the source of "Operation not
// permitted" in the expected message.
int RefusePermissions(int, mode_t) {
  errno = EPERM;
  return -1;
}

// A file system that will not set the bits: a replacement that would grant more than the old
// file is not made; one that grants no more goes ahead.
TEST_F(AtomicFileWriter, PermissionsThatCannotBeSetAreTold) {
  const std::string secret = File("secret.jpg"), open = File("open.jpg");
  Write(secret, "old");
  Write(open, "old");
  fs::permissions(secret, fs::perms(0600));
  fs::permissions(open, fs::perms(0666));
  // With umask 022 a new file gets 0644. That is more than the 0600 of secret.jpg, so the
  // replacement is refused, and less than the 0666 of open.jpg, so that one goes ahead.
  const mode_t previous = ::umask(022);
  SetPermissionSetter(&RefusePermissions);
  try {
    // Only the constructor stands in the try: the refusal must come before any data is written.
    TAtomicFileWriter writer(secret);
    ADD_FAILURE() << "replaced without its permissions";
  } catch (const EStreamError& error) {
    EXPECT_EQ(std::string(error.what()), "Unable to create file \"" + secret +
                                             "\": the permissions of the file it replaces could not be given to it "
                                             "(Operation not permitted)");
  }
  {
    TAtomicFileWriter writer(open);
    Put(writer, "new");
    writer.Commit();
  }
  // The setter outlives this test, as the umask does; left in place it would make later tests
  // fail.
  SetPermissionSetter(nullptr);
  ::umask(previous);
  EXPECT_EQ(Read(secret), "old");
  EXPECT_EQ(Read(open), "new");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"open.jpg", "secret.jpg"}));
}

// Signal handler of the child below. _exit skips destructors, so only RemoveTemporaryFilesNow can
// clean up, and the code 7 tells the parent that the handler ran to its end.
extern "C" void EndAtOnce(int) {
  RemoveTemporaryFilesNow();
  ::_exit(7);
}

// A program ended at once by a signal (no destructor runs) still removes the temporary files of
// the outputs it was writing, and only those.
TEST_F(AtomicFileWriter, AProgramEndedByASignalLeavesNoTemporaryFile) {
  Write(File("done.jpg"), "old");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child must leave through _exit. Returning from here would run the remaining tests a second
  // time in a copy of the process.
  if (child == 0) {
    {
      // This writer is committed and destroyed before the signal, so its output must survive the
      // cleanup.
      TAtomicFileWriter done(File("done.jpg"));
      Put(done, "new");
      done.Commit();
    }
    // Two unfinished writers are alive at the signal, one with data and one without, and the
    // temporary files of both have to go.
    TAtomicFileWriter first(File("a.jpg"));
    TAtomicFileWriter second(File("b.jpg"));
    Put(first, "half");
    ::signal(SIGUSR1, EndAtOnce);
    ::raise(SIGUSR1);
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // 7 comes from the handler; 1 would mean that raise returned and the handler did not end the
  // process.
  EXPECT_EQ(WEXITSTATUS(status), 7);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"done.jpg"}));
  EXPECT_EQ(Read(File("done.jpg")), "new");
}

TEST_F(AtomicFileWriter, SymbolicLinkKeepsPointingAtTheNewData) {
  fs::create_directory(Folder / "real");
  const std::string real = File("real/photo.png");
  Write(real, "old");
  const std::string link = File("link.png");
  fs::create_symlink(real, link);
  TAtomicFileWriter writer(link);
  Put(writer, "new");
  writer.Commit();
  // Renaming onto the link itself would turn it into a plain file and leave the old data in
  // real/photo.png.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Read(real), "new");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"link.png", "real"}));
  EXPECT_EQ(fs::directory_iterator(Folder / "real")->path().filename(), "photo.png");

  // A relative link to a link: the file at the end is replaced, both links stay.
  const std::string chain = File("chain.png");
  // The text of a relative link counts from the folder that holds the link, not from the working
  // directory of the process.
  fs::create_symlink("link.png", chain);
  TAtomicFileWriter again(chain);
  Put(again, "newer");
  again.Commit();
  EXPECT_TRUE(fs::is_symlink(chain));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Read(real), "newer");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"chain.png", "link.png", "real"}));
}

TEST_F(AtomicFileWriter, DevicesAndFifosAreWrittenInPlaceAndKeepTheirKind) {
  // Through a link to /dev/null: the data is discarded, the device and the link stay.
  const std::string null = File("null.png");
  fs::create_symlink("/dev/null", null);
  {
    TAtomicFileWriter writer(null);
    EXPECT_TRUE(writer.WritesInPlace());
    Put(writer, "discarded");
    bool called = false;
    writer.Commit([&](const std::string&) { called = true; });
    EXPECT_FALSE(called);  // no temporary file, and no dates put on a device
  }
  EXPECT_TRUE(fs::is_symlink(null));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));

  // A FIFO with a reader receives the data; without one, the write fails at once.
  const std::string fifo = File("pipe.ini");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for writing normally waits for a reader. The error must come from the
  // constructor, the only call in the try that can throw it.
  try {
    TAtomicFileWriter writer(fifo);
    ADD_FAILURE() << "no error without a reader";
  } catch (const EStreamError& error) {
    EXPECT_EQ(std::string(error.what()), "Unable to create file \"" + fifo + "\": No such device or address");
  }
  // Has to be open before the writer is made. O_NONBLOCK lets this open return although nobody
  // writes yet, since reader and writer are in the same thread.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  {
    TAtomicFileWriter writer(fifo);
    Put(writer, "through");
    writer.Commit();
  }
  char buffer[16] = {};
  // The seven bytes stay in the pipe after the writer has closed it, because the reader is still
  // open. The rest of the buffer is zero, which ends the string for the next check.
  EXPECT_EQ(::read(reader, buffer, sizeof buffer), 7);
  EXPECT_STREQ(buffer, "through");
  ::close(reader);
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"null.png", "pipe.ini"}));
}

TEST_F(AtomicFileWriter, ANameOfAnOpenDescriptorWritesThroughIt) {
  // As "--save-settings /dev/stdout > log": the data follows what the descriptor wrote, in
  // the same file, which is not replaced.
  const std::string log = File("log.txt");
  const int handle = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(handle, 0);
  ASSERT_EQ(::write(handle, "head;", 5), 5);
  struct stat before {};
  ASSERT_EQ(::fstat(handle, &before), 0);
  // On Linux, opening such a name afresh gives a regular file a new position at 0, and "tail;"
  // would overwrite "head;". The writer must therefore share the position of the descriptor
  // itself.
  for (const std::string& name : {"/dev/fd/" + std::to_string(handle), "/proc/self/fd/" + std::to_string(handle)}) {
    SCOPED_TRACE(name);
    TAtomicFileWriter writer(name);
    EXPECT_TRUE(writer.WritesInPlace());
    Put(writer, "tail;");
    writer.Commit();
  }
  // The descriptor must still be open after both writers are gone, and its position must have
  // moved along with their data: 5 + 5 + 5 bytes, then these 3.
  ASSERT_EQ(::write(handle, "end", 3), 3);
  ::close(handle);
  EXPECT_EQ(Read(log), "head;tail;tail;end");
  struct stat after {};
  ASSERT_EQ(::stat(log.c_str(), &after), 0);
  // A rename would have put a file with another inode under this name.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(Entries(), std::vector<std::string>{"log.txt"});
}

TEST_F(AtomicFileWriter, ALinkThatLeadsNowhereIsRefusedAndKept) {
  const std::string dangling = File("gone.png");
  fs::create_symlink(File("missing/target.png"), dangling);
  const std::string circle = File("circle.png");
  // The link names itself, so following it never ends and the system gives up with its "too many
  // levels" error.
  fs::create_symlink("circle.png", circle);
  const std::pair<std::string, const char*> cases[] = {{dangling, "No such file or directory"},
                                                        {circle, "Too many levels of symbolic links"}};
  for (const auto& [link, reason] : cases) {
    SCOPED_TRACE(link);
    try {
      TAtomicFileWriter writer(link);
      Put(writer, "data");
      writer.Commit();
      ADD_FAILURE() << "no error";
    } catch (const EStreamError& error) {
      EXPECT_EQ(std::string(error.what()), "Unable to create file \"" + link + "\": " + reason);
    }
    EXPECT_TRUE(fs::is_symlink(link));
  }
  EXPECT_EQ(Entries(), (std::vector<std::string>{"circle.png", "gone.png"}));
}

// The data goes through the descriptor of the exclusive create. A umask that leaves the
// new file without write permission shows it: opening the name again would be refused.
TEST_F(AtomicFileWriter, WritesThroughTheDescriptorOfTheExclusiveCreate) {
  // The child may change to another user, who needs write permission here to create the temporary
  // file and rename it.
  fs::permissions(Folder, fs::perms::all);  // as another user, below
  const std::string target = File("locked.png");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Permissions do not bind root: run as an ordinary user.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    ::umask(0277);
    // An exception must not leave the child and reach the test runner. It becomes exit code 1,
    // while 3 means that the root rights could not be dropped.
    try {
      TAtomicFileWriter writer(target);
      Put(writer, "data");
      writer.Commit();
    } catch (...) {
      ::_exit(1);
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Read(target), "data");
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  // The umask 0277 leaves 0400 of 0666: the owner may read and nobody may write. It was set in the
  // child, so there is nothing to restore here.
  EXPECT_EQ(info.st_mode & 0777, 0400u);
  EXPECT_EQ(Entries(), std::vector<std::string>{"locked.png"});
}

}  // namespace
}  // namespace vantrel

namespace vantrel {
namespace {

// Any name the file system takes must be writable: the temporary name adds to it.
TEST_F(AtomicFileWriter, LongestTargetNamesAreWritten) {
  // Both names come to 255 bytes, the longest Linux file systems usually take: 251 + 4, and 1 +
  // 250 + 4. The leading "x" shifts the pairs, so a cut after an even number of bytes splits a
  // character; the first 4 bytes, for example, are x C3 A9 C3.
  std::string accented = "x";  // then 250 bytes of two-byte characters, which start at odd offsets
  for (int i = 0; i < 125; ++i) accented += "\xC3\xA9";
  for (const std::string& name : {std::string(251, 'a') + ".png", accented + ".png"}) {
    SCOPED_TRACE(name.size());
    const std::string target = File(name);
    // Declared outside the block because the name is caught in the callback and checked after the
    // writer is gone.
    std::string temporary;
    {
      TAtomicFileWriter writer(target);
      Put(writer, "data");
      writer.Commit([&](const std::string& path) { temporary = fs::path(path).filename().string(); });
    }
    EXPECT_EQ(Read(target), "data");
    EXPECT_EQ(Entries(), std::vector<std::string>{name});
    // The cut part of the name ends on a whole character.
    const std::string part = temporary.substr(1, temporary.rfind(".vantrel-") - 1);
    // part is the temporary name without its leading dot and without the last ".vantrel-" and what
    // follows. It must be the beginning of the target's name.
    EXPECT_EQ(name.rfind(part, 0), 0u) << temporary;
    // 0xC3 is the first byte of the two-byte character, so a part that ends with it was cut in the
    // middle.
    EXPECT_NE(static_cast<unsigned char>(part.back()), 0xC3) << temporary;
    // The next name expects to be the only entry in the folder.
    fs::remove(target);
  }
}

}  // namespace
}  // namespace vantrel
