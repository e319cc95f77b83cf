/*
 * Checks which image files a folder scan finds, in what order they come, and which it passes over,
 * using real files, links and pipes in a scratch folder. Tests that depend on the sort order first
 * fix the locale through environment variables, which are put back when the guarding object goes
 * out of scope. Expected names are turned into full paths and compared as whole lists, so a wrong
 * order fails as surely as a missing file. The permission test runs the scan in a child process
 * that has given up its privileges and sends the result back through a pipe. The last tests take
 * the name order and the choice of its locale by themselves, without any files.
 */
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/FileNameOrder.h"
#include "core/ImageFileScanner.h"
#include "support/ScratchFolder.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::TScratchFolder;

// Sets or clears an environment variable for one test and puts the old value back.
class TEnvironmentVariable {
 public:
  TEnvironmentVariable(const char* name, const char* value) : FName(name) {
    // The old value is copied before the variable is changed, since setenv and unsetenv may
    // invalidate the pointer that getenv returned.
    if (const char* old = std::getenv(name)) FOld = old;
    // A null value removes the variable, while an empty string sets it to nothing; the locale
    // tests need both cases.
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  // A variable that did not exist before is removed again rather than left empty.
  ~TEnvironmentVariable() {
    if (FOld)
      ::setenv(FName, FOld->c_str(), 1);
    else
      ::unsetenv(FName);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; the string literals used here
  // do.
  const char* FName;
  std::optional<std::string> FOld;
};

// The collation of a fixed locale, whatever the machine's settings say.
struct TFixedLocale {
  // LC_ALL goes before LC_COLLATE and LANG, so setting this one is enough.
  TEnvironmentVariable All{"LC_ALL", "en_US.UTF-8"};
};

// Keeps the order of the names, so that comparing with the result also checks the sorting.
std::vector<std::string> Under(const TScratchFolder& folder, const std::vector<std::string>& names) {
  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back(folder.File(name));
  return paths;
}

TEST(ImageFileScanner, ListsRegularImageFilesAndPassesOverTheRest) {
  const TFixedLocale locale;
  TScratchFolder folder;
  folder.Write("a.jpg", "x");
  folder.Write(".png", "x");  // a name that is all extension
  folder.Write("UPPER.JPEG", "x");
  folder.Write("notes.txt", "x");
  folder.Write("noextension", "x");
  folder.Write("sub/inner.gif", "x");
  folder.Write("elsewhere/outside.png", "x");
  ASSERT_EQ(::mkfifo(folder.File("pipe.jpg").c_str(), 0600), 0);  // would block whoever opens it
  fs::create_directory(folder.File("folder.png"));                // a folder named like an image
  folder.Write("folder.png/deep.bmp", "x");
  fs::create_symlink(folder.File("a.jpg"), folder.File("link.jpg"));
  fs::create_symlink(folder.File("missing.png"), folder.File("dangling.png"));
  fs::create_directory_symlink(folder.File("elsewhere"), folder.File("linked.png"));
  fs::create_directory_symlink(folder.Path(), folder.File("sub/loop"));  // followed, it would never end

  struct TCase {
    const char* name;
    bool recursive;
    std::vector<std::string> expected;
  };
  const TCase cases[] = {
      {"flat", false, {".png", "a.jpg", "link.jpg", "UPPER.JPEG"}},
      {"recursive: files first, then the subfolders by name, links to folders not followed",
       true,
       {".png", "a.jpg", "link.jpg", "UPPER.JPEG", "elsewhere/outside.png", "folder.png/deep.bmp", "sub/inner.gif"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The names pipe.jpg, folder.png, dangling.png and linked.png all end like images but are not
    // listed, because none of them leads to a regular file; link.jpg does and stays.
    EXPECT_EQ(ScanImageFolder(folder.Path().string(), c.recursive), Under(folder, c.expected));
  }
}

TEST(ImageFileScanner, TheOutputFolderOfAPatternIsItsFirstPlainFolder) {
  // Leading blanks and "./" are skipped, then the first segment counts if it is a plain name:
  // "./small/x/%FILE%" gives "small", not "small/x". A backslash separates folders here just as a
  // slash does.
  const struct {
    const char* pattern;
    const char* folder;
  } cases[] = {
      {"Resized/%FILE%", "Resized"},
      {"Resized\\%FILE%", "Resized"},
      {"./small/x/%FILE%", "small"},
      {"  Resized/%FILE%", "Resized"},
      {"%FILE%", ""},                // beside the sources
      {"/out/%FILE%", ""},           // outside every scan
      {"../out/%FILE%", ""},         // beside the scanned folder, not in it
      {"%PARENT%_small/%FILE%", ""}, // a name only a file gives
      {"%SUBDIR%/%FILE%", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(OutputFolderOfPattern(c.pattern), c.folder);
  }
}

TEST(ImageFileScanner, ARecursiveScanPassesOverTheOutputFolderInEveryFolder) {
  const TFixedLocale locale;
  TScratchFolder folder;
  folder.Write("a.png", "x");
  folder.Write("Resized/a.png", "x");
  folder.Write("resized/b.png", "x");  // another name: a folder of the user's
  folder.Write("sub/c.png", "x");
  folder.Write("sub/Resized/c.png", "x");
  folder.Write("sub/Resized/Resized/c.png", "x");
  std::vector<std::string> passedOver;
  EXPECT_EQ(ScanImageFolder(folder.Path().string(), true, "Resized", &passedOver),
            Under(folder, {"a.png", "resized/b.png", "sub/c.png"}));
  // The inner sub/Resized/Resized is not reported, because the scan never enters the sub/Resized
  // around it.
  EXPECT_EQ(passedOver, Under(folder, {"Resized", "sub/Resized"}));
  // The folder named by the user is scanned, whatever its name; without the name nothing is passed over.
  EXPECT_EQ(ScanImageFolder(folder.File("sub/Resized"), true, "Resized"), Under(folder, {"sub/Resized/c.png"}));
  // Six is every file written above, those in the Resized folders included.
  EXPECT_EQ(ScanImageFolder(folder.Path().string(), true).size(), 6u);
  // Emptied so that the next comparison sees only what the following call reports.
  passedOver.clear();
  EXPECT_EQ(CollectImageFilesWithRoots({folder.File("sub")}, true, "Resized", &passedOver).size(), 1u);
  EXPECT_EQ(passedOver, Under(folder, {"sub/Resized"}));
}

TEST(ImageFileScanner, RepeatedFilesAreKeptOnceInTheirFirstPlace) {
  TScratchFolder folder;
  folder.Write("a.png", "x");
  folder.Write("b.png", "x");
  fs::create_symlink(folder.File("a.png"), folder.File("link.png"));
  fs::create_hard_link(folder.File("b.png"), folder.File("hard.png"));
  // Existing files are the same when they lead to the same file, through a symbolic or a hard link
  // too. Files that do not exist can only be told apart by path, so the second missing.png goes
  // and other-missing.png stays.
  std::vector<TCollectedImageFile> files{{folder.File("b.png"), ""},
                                         {folder.File("a.png"), folder.Path().string()},
                                         {folder.File("link.png"), ""},
                                         {folder.File("missing.png"), ""},
                                         {folder.File("b.png"), folder.Path().string()},
                                         {folder.File("missing.png"), ""},
                                         {folder.File("other-missing.png"), ""},
                                         {folder.File("hard.png"), ""}};
  // The list is shortened in place, and the entries taken out are returned in the order in which
  // they stood.
  EXPECT_EQ(RemoveRepeatedFiles(files),
            Under(folder, {"link.png", "b.png", "missing.png", "hard.png"}));
  std::vector<std::string> kept;
  for (const TCollectedImageFile& file : files) kept.push_back(file.Path);
  EXPECT_EQ(kept, Under(folder, {"b.png", "a.png", "missing.png", "other-missing.png"}));
  EXPECT_EQ(files[1].ScanRoot, folder.Path().string());  // each keeps the root it came with
}

TEST(ImageFileScanner, PathsAreAbsolute) {
  const TFixedLocale locale;
  TScratchFolder folder;
  folder.Write("photos/b.png", "x");
  // The working folder belongs to the whole process, so it is saved here and put back before
  // anything is compared.
  const fs::path before = fs::current_path();
  fs::current_path(folder.Path());
  const std::vector<std::string> scanned = ScanImageFolder("./photos/", false);
  const std::vector<std::string> collected = CollectImageFiles({"photos", "./named.txt", "../x/missing.jpg"}, false);
  fs::current_path(before);
  EXPECT_EQ(scanned, Under(folder, {"photos/b.png"}));
  // A named path is taken whatever it is; ".." stays, since it may lead out of a linked folder.
  EXPECT_EQ(collected, (std::vector<std::string>{folder.File("photos/b.png"), folder.File("named.txt"),
                                                 folder.File("../x/missing.jpg")}));
}

TEST(ImageFileScanner, EntriesAndFoldersComeInNameOrderWithNumbersAsNumbers) {
  const TFixedLocale locale;
  TScratchFolder folder;
  // Written out of order on purpose. File3.png belongs between file2.png and file10.png, since
  // letter case matters less than the number, and the files of a folder come before those of its
  // subfolders.
  for (const char* name : {"file10.png", "file2.png", "File3.png", "b.png", "B.png", "a.png", "sub10/x.png",
                           "sub2/x.png", "Sub3/x.png", "sub2/img10.png", "sub2/img9.png"})
    folder.Write(name, "x");
  EXPECT_EQ(ScanImageFolder(folder.Path().string(), true),
            Under(folder, {"a.png", "b.png", "B.png", "file2.png", "File3.png", "file10.png", "sub2/img9.png",
                           "sub2/img10.png", "sub2/x.png", "Sub3/x.png", "sub10/x.png"}));
}

// Runs the scan as an unprivileged user in a child process: root reads every folder,
// whatever its mode. Nothing when no such user can be had here (or cannot reach the test's
// folder); a child that fails otherwise gives a line saying so, which no expectation matches.
std::optional<std::vector<std::string>> ScanWithoutPrivileges(const std::string& folder, const std::string& reachable) {
  // The exit status tells the parent what happened: 0 for a complete result, this value when the
  // test cannot run here, and 4 when the result could not be written.
  constexpr int NoUnprivilegedUser = 3;
  int channel[2];
  if (::pipe(channel) != 0) return std::nullopt;
  const pid_t child = ::fork();
  // The child leaves through _exit on each path, so that it does not run the destructors that
  // remove the scratch folder or carry on with the parent's tests.
  if (child == 0) {
    ::close(channel[0]);
    // The groups go first and the user last, because a process that is no longer root may not
    // change its groups. Setting the real, effective and saved ids together leaves no way back.
    if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                             ::setresuid(65534, 65534, 65534) != 0))
      ::_exit(NoUnprivilegedUser);
    // access checks with the real user id, which is why that id had to change as well.
    if (::access(reachable.c_str(), R_OK | X_OK) != 0) ::_exit(NoUnprivilegedUser);
    std::string text;
    for (const std::string& file : ScanImageFolder(folder, true)) text += file + "\n";
    // A partial write counts as a failure, so a shortened list is not mistaken for the scan's
    // result.
    const bool written = ::write(channel[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::_exit(written ? 0 : 4);
  }
  ::close(channel[1]);
  std::string text;
  char buffer[4096];
  // Reading ends once no write end is open, so the parent has to close its own first. It also
  // reads before it waits: a child whose output overfills the pipe would otherwise block while the
  // parent waits for it.
  for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  ::close(channel[0]);
  int status = 0;
  // A failed fork is noticed only here; the read loop above then ends at once, since nobody holds
  // the write end.
  if (child < 0 || ::waitpid(child, &status, 0) != child) return std::nullopt;
  if (WIFEXITED(status) && WEXITSTATUS(status) == NoUnprivilegedUser) return std::nullopt;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::vector<std::string>{"the scan failed: wait status " + std::to_string(status)};
  std::vector<std::string> files;
  // Each path ends with a newline, so "a\nb\n" gives "a" from 0 to 1 and "b" from 2 to 3. Empty
  // text gives an empty list.
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    files.push_back(text.substr(start, end - start));
  return files;
}

TEST(ImageFileScanner, UnreadableFoldersArePassedOver) {
  const TFixedLocale locale;
  TScratchFolder folder;
  folder.Write("a/one.png", "x");
  folder.Write("b/hidden.png", "x");
  folder.Write("c/two.png", "x");
  folder.Write("top/locked/x.png", "x");
  // Everything readable by all but the two locked folders.
  for (const auto& entry : fs::recursive_directory_iterator(folder.Path()))
    fs::permissions(entry.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  // The recursive iterator does not visit the folder it starts from, so that one is opened
  // separately. The locks must come after all of this, or the added rights would undo them.
  fs::permissions(folder.Path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  fs::permissions(folder.File("b"), fs::perms::none);
  fs::permissions(folder.File("top/locked"), fs::perms::none);

  const auto inside = ScanWithoutPrivileges(folder.Path().string(), folder.File("a"));
  // The reachable folder is the parent here: the locked folder itself would fail the access check
  // and turn the test into a skip.
  const auto locked = ScanWithoutPrivileges(folder.File("top/locked"), folder.File("top"));
  fs::permissions(folder.File("b"), fs::perms::owner_all);  // so that the folder can be removed
  fs::permissions(folder.File("top/locked"), fs::perms::owner_all);
  // GTEST_SKIP returns from the test, so the permissions have to be restored before it.
  if (!inside || !locked) GTEST_SKIP() << "cannot run a scan as an unprivileged user here";
  EXPECT_EQ(*inside, Under(folder, {"a/one.png", "c/two.png"}));
  EXPECT_EQ(*locked, std::vector<std::string>{});
}

TEST(FileNameOrder, SortsByTheLocalesCollationWithNumbersAsNumbers) {
  struct TCase {
    const char* locale;
    std::vector<std::string> sorted;
  };
  const TCase cases[] = {
      {"en_US", {"a", "A", "b", "B"}},                                   // case second to the letter
      {"en_US", {"img1", "img2", "img9", "img010", "img10", "img100"}},  // equal numbers: then the bytes
      {"en_US", {"x 2", "x-2", "x2", "x10"}},
      {"de", {"Apfel", "Äpfel", "Oel", "Öl", "Zebra"}},  // umlauts beside their letters
      {"sv", {"Oel", "Zebra", "Äpfel", "Öl"}},           // ... and after z in Swedish
      {"", {"Eclair", "Éclair", "eclairs"}},             // the root collation: accents second to the letters
      // Bytes that are no UTF-8 read as U+FFFD: still listed, in a fixed order.
      {"en_US",
       {"a", "\xC3\xA9",
        "\xFE"
        "1",
        "\xFF"
        "1"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.locale + std::string(" ") + c.sorted.front());
    const TFileNameOrder order(c.locale);
    // Sorting starts from the reverse of the expected order, so a sort that moves nothing fails.
    std::vector<std::string> names(c.sorted.rbegin(), c.sorted.rend());
    order.Sort(names);
    EXPECT_EQ(names, c.sorted);
  }
}

TEST(FileNameOrder, LocaleComesFromTheCollationVariables) {
  struct TCase {
    const char* all;
    const char* collate;
    const char* lang;
    const char* expected;
  };
  // LC_ALL is asked first, then LC_COLLATE, then LANG, and an empty value counts as unset. The
  // name ends at the dot, so "de_DE.UTF-8@euro" gives "de_DE". C and POSIX give the empty root
  // locale and do not fall through to the next variable.
  const TCase cases[] = {
      {"sv_SE.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8", "sv_SE"},
      {"", "de_DE.UTF-8@euro", "fr_FR", "de_DE"},
      {nullptr, nullptr, "fr_FR.ISO-8859-1", "fr_FR"},
      {nullptr, nullptr, "de", "de"},
      {"C", "de_DE.UTF-8", nullptr, ""},
      {nullptr, "POSIX", "de_DE", ""},
      {nullptr, nullptr, "C.UTF-8", ""},
      {nullptr, nullptr, nullptr, ""},
  };
  for (const TCase& c : cases) {
    // All three are set or removed in every round, so that nothing from the machine's own settings
    // decides the result.
    const TEnvironmentVariable all("LC_ALL", c.all);
    const TEnvironmentVariable collate("LC_COLLATE", c.collate);
    const TEnvironmentVariable lang("LANG", c.lang);
    EXPECT_EQ(FileNameCollationLocale(), c.expected)
        << (c.all ? c.all : "-") << " " << (c.collate ? c.collate : "-") << " " << (c.lang ? c.lang : "-");
  }
}

}  // namespace
}  // namespace vantrel
