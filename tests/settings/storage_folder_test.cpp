/*
 * Checks how the program expands %NAME% variables, finds special folders and picks the folder its
 * settings live in. Most cases pass a lookup function built from a fixed table and work in
 * temporary folders, so the machine's own variables and files do not decide the result. The folder
 * tests call ResolveStorageFolder and then read the globals StorageKind, StorageFolder and
 * FormerStorageFolder, which it sets. Since that state is process-wide, those tests share a
 * fixture that puts it back. The last test follows a settings file from the former folder to the
 * new one.
 */
#include <gtest/gtest.h>

#include <errno.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "TempFolder.h"
#include "platform/Directories.h"
#include "settings/Environment.h"
#include "settings/Settings.h"
#include "settings/StorageFolder.h"

using namespace vantrel;

namespace {

TEnvironment TableEnvironment(std::map<std::string, std::string> table) {
  // The lambda owns the table, so the function stays valid after the argument is gone. A missing
  // name and a name with an empty value both give "", which is why "%EMPTY%x" and
  // "%NO_SUCH_NAME%/x" are treated alike below.
  return [table = std::move(table)](const std::string& name) {
    const auto found = table.find(name);
    return found == table.end() ? std::string() : found->second;
  };
}

// Restores the process-wide storage state a test changes.
class StorageFolderTest : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT or a skip as well, so a test that stops early does not leak its
  // folder into the next one.
  void TearDown() override {
    StorageKind = FSavedKind;
    StorageFolder = FSavedFolder;
    FormerStorageFolder = FSavedFormer;
  }

 private:
  // These initialisers run when the fixture is constructed, once per test and before its body, so
  // they capture the state from before the first ResolveStorageFolder call.
  TStorageKind FSavedKind = StorageKind;
  std::string FSavedFolder = StorageFolder;
  std::string FSavedFormer = FormerStorageFolder;
};

}  // namespace

TEST(ExpandEnvVars, ScansOnceFromLeftToRight) {
  // Worked example: in "%NO%HOME%" the pair "%NO%" is unknown. Kept, its closing "%" is used up
  // and cannot open "%HOME%", so the text stays whole. Dropped, scanning resumes at "HOME%", whose
  // single "%" has no partner and stays.
  const TEnvironment environment =
      TableEnvironment({{"HOME", "/home/ann"}, {"A", "x%B%y"}, {"B", "bee"}, {"EMPTY", ""}, {"P", "%"}});
  struct {
    const char* Text;
    bool Drop;
    const char* Expected;
  } const cases[] = {
      {"%HOME%/cfg", false, "/home/ann/cfg"},
      {"a%HOME%b%B%c", false, "a/home/annbbeec"},
      {"%B%%B%", false, "beebee"},
      {"%A%", false, "x%B%y"},  // a value is not scanned again
      {"%P%B%", false, "%B%"},  // nor does it pair with what follows
      {"%%", false, "%%"},      // an empty name stays
      {"%%", true, ""},
      {"50%", false, "50%"},  // unpaired
      {"50%", true, "50%"},
      {"%NO_SUCH_NAME%/x", false, "%NO_SUCH_NAME%/x"},
      {"%NO_SUCH_NAME%/x", true, "/x"},
      {"%EMPTY%x", false, "%EMPTY%x"},
      {"%EMPTY%x", true, "x"},
      {"%NO%HOME%", false, "%NO%HOME%"},  // scanning goes on after the closing "%"
      {"%NO%HOME%", true, "HOME%"},
      {"%NO%%B%", true, "bee"},  // ... or at the same place once the pair is dropped
      {"", false, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ExpandEnvVars(c.Text, c.Drop, environment), c.Expected) << c.Text << " drop " << c.Drop;
}

TEST(ExpandEnvVars, UsesTheProcessEnvironment) {
  ASSERT_EQ(::setenv("VANTREL_TEST_VARIABLE", "value", 1), 0);
  EXPECT_EQ(ExpandEnvVars("[%VANTREL_TEST_VARIABLE%]", false), "[value]");
  ::unsetenv("VANTREL_TEST_VARIABLE");
  // The same call now has to leave the text alone, so a value remembered from the first lookup
  // would fail here.
  EXPECT_EQ(ExpandEnvVars("[%VANTREL_TEST_VARIABLE%]", false), "[%VANTREL_TEST_VARIABLE%]");
}

TEST(GetSpecialFolder, UserDocumentsFromTheXdgSources) {
  TTempFolder config;
  config.Write("user-dirs.dirs",
               "# written by xdg-user-dirs-update\n"
               "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
               "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  TTempFolder absolute;
  // On disk the value reads "/data/My \"Docs\"/". The expected folder has the backslashes removed
  // and still ends in just one slash.
  absolute.Write("user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/data/My \\\"Docs\\\"/\"\n");
  TTempFolder fifo;
  // Nothing ever writes to this FIFO, so an ordinary blocking open would hang the test instead of
  // failing it.
  ASSERT_EQ(::mkfifo(fifo.Path("user-dirs.dirs").c_str(), 0600), 0);
  TTempFolder home;
  std::filesystem::create_directory(home.Path(".config"));
  home.Write(".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");

  // Path("") ends in a slash. The "user-dirs under HOME" case cuts it off to give HOME its usual
  // form, while XDG_CONFIG_HOME is passed with the slash, so both spellings are covered.
  const std::string homePath = home.Path("");
  struct {
    const char* Name;
    std::map<std::string, std::string> Environment;
    int Id;
    std::string Expected;
  } const cases[] = {
      {"variable first", {{"XDG_DOCUMENTS_DIR", "/docs"}, {"HOME", "/home/ann"}}, 5, "/docs/"},
      {"user-dirs file", {{"XDG_CONFIG_HOME", config.Path("")}, {"HOME", "/home/ann"}}, 5, "/home/ann/Dokumente/"},
      {"absolute entry, escapes", {{"XDG_CONFIG_HOME", absolute.Path("")}, {"HOME", "/h"}}, 5, "/data/My \"Docs\"/"},
      {"user-dirs under HOME", {{"HOME", homePath.substr(0, homePath.size() - 1)}}, 5, home.Path("Papers/")},
      {"no file", {{"XDG_CONFIG_HOME", "/nonexistent"}, {"HOME", "/home/ann"}}, 5, "/home/ann/Documents/"},
      {"a FIFO for the file", {{"XDG_CONFIG_HOME", fifo.Path("")}, {"HOME", "/home/ann"}}, 5, "/home/ann/Documents/"},
      {"no home", {}, 5, ""},
      {"shared documents", {{"XDG_DOCUMENTS_DIR", "/docs"}, {"HOME", "/home/ann"}}, 46, ""},
      {"other id", {{"XDG_DOCUMENTS_DIR", "/docs"}}, 40, ""},
      // The settings folders: the user's, and the first shared one that exists.
      {"config home", {{"XDG_CONFIG_HOME", "/cfg"}, {"HOME", "/home/ann"}}, 26, "/cfg/"},
      {"config home unset", {{"HOME", "/home/ann"}}, 26, "/home/ann/.config/"},
      {"config home relative", {{"XDG_CONFIG_HOME", "cfg"}, {"HOME", "/home/ann"}}, 26, "/home/ann/.config/"},
      {"config home without home", {}, 26, ""},
      {"config dirs", {{"XDG_CONFIG_DIRS", "/nonexistent:relative:" + config.Path("") + ":/"}}, 35, config.Path("")},
      {"config dirs none exists", {{"XDG_CONFIG_DIRS", "/nonexistent:/nonexistent2"}}, 35, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(GetSpecialFolder(c.Id, TableEnvironment(c.Environment)), c.Expected) << c.Name;
}

TEST_F(StorageFolderTest, MarkerFileChoosesTheFolder) {
  TTempFolder app, shared;
  // Neither the user's folder nor the kelpo/Vantrel part of the shared one exists, yet both are
  // expected. Only the entries of XDG_CONFIG_DIRS must exist: "/nonexistent" is passed over for
  // the temporary folder.
  const TEnvironment environment = TableEnvironment({{"HOME", "/home/ann"},
                                                     {"XDG_CONFIG_HOME", "/nonexistent/cfg"},
                                                     {"XDG_CONFIG_DIRS", "/nonexistent:" + shared.Path("")},
                                                     {"STORE", "/mnt/store"}});
  const std::string user = "/nonexistent/cfg/kelpo/Vantrel/";
  // A keyword counts in any letter case but must be the whole file. One trailing newline turns
  // "#USER#" into a custom path, line break included, with a slash appended.
  struct {
    std::optional<std::string> Marker;  // nullopt: no marker file
    TStorageKind Kind;
    std::string Folder;
  } const cases[] = {
      {std::nullopt, skAppFolder, app.Folder()},
      {"", skAppFolder, app.Folder()},
      {"#USER#", skCurrentUser, user},
      {"#user#", skCurrentUser, user},
      {"#ALL#", skAllUsers, shared.Path("kelpo/Vantrel/")},
      {"#aLl#", skAllUsers, shared.Path("kelpo/Vantrel/")},
      {"#USER#\n", skCustomPath, "#USER#\n/"},
      {"#USER#\r\n", skCustomPath, "#USER#\r\n/"},
      {" #USER#", skCustomPath, " #USER#/"},
      {"%STORE%/vantrel", skCustomPath, "/mnt/store/vantrel/"},
      {"%NO_SUCH_NAME%/cfg/", skCustomPath, "%NO_SUCH_NAME%/cfg/"},
      {"/data/vantrel", skCustomPath, "/data/vantrel/"},
      {"relative/store/", skCustomPath, "relative/store/"},
      {"/x\\", skCustomPath, "/x\\/"},  // a backslash is no delimiter here
  };
  for (const auto& c : cases) {
    // Clears the marker of the previous case; removing a file that is not there is no error, so
    // the first round passes too.
    std::filesystem::remove(app.Path("Storage.ini"));
    if (c.Marker) app.Write("Storage.ini", *c.Marker);
    // Wrong values on purpose, so a call that leaves the globals untouched is noticed.
    // FormerStorageFolder is not reset: the "#ALL#" case after "#user#" shows that it is emptied
    // again.
    StorageKind = skCustomPath;
    StorageFolder = "stale";
    ResolveStorageFolder("Storage.ini", "kelpo", "Vantrel", app.Folder(), environment);
    const std::string name = c.Marker ? "[" + *c.Marker + "]" : "no marker";
    EXPECT_EQ(StorageKind, c.Kind) << name;
    EXPECT_EQ(StorageFolder, c.Folder) << name;
    // Only "#USER#" had a former place: the maker's folder among the user's documents.
    EXPECT_EQ(FormerStorageFolder, c.Kind == skCurrentUser ? "/home/ann/Documents/kelpo/Vantrel/" : "") << name;
  }
  // No shared settings folder at all: the application folder, as for any missing one.
  app.Write("Storage.ini", "#ALL#");
  ResolveStorageFolder("Storage.ini", "kelpo", "Vantrel", app.Folder(),
                       TableEnvironment({{"XDG_CONFIG_DIRS", "/nonexistent"}}));
  // The kind records what the marker asked for, even when the folder had to fall back.
  EXPECT_EQ(StorageKind, skAllUsers);
  EXPECT_EQ(StorageFolder, app.Folder());
}

TEST_F(StorageFolderTest, UnreadableMarkerMeansTheApplicationFolder) {
  // A marker whose every read fails (EIO), a FIFO without a writer (which must not keep the
  // start waiting) and an endless device: each counts as an empty marker.
  for (const char* kind : {"eio", "fifo", "device"}) {
    TTempFolder app;
    const std::string marker = app.Path("Storage.ini");
    // Comparing through std::string matters, as == on two const char* would compare addresses. The
    // other two kinds are symlinks, so opening the marker opens the device or process file behind
    // it.
    if (std::string(kind) == "fifo")
      ASSERT_EQ(::mkfifo(marker.c_str(), 0600), 0);
    else
      std::filesystem::create_symlink(std::string(kind) == "eio" ? "/proc/self/mem" : "/dev/zero", marker);
    ResolveStorageFolder("Storage.ini", "kelpo", "Vantrel", app.Folder(), TableEnvironment({{"HOME", "/home/ann"}}));
    EXPECT_EQ(StorageKind, skAppFolder) << kind;
    EXPECT_EQ(StorageFolder, app.Folder()) << kind;
  }
}

TEST_F(StorageFolderTest, UserMarkerWithoutAHomeFallsBackToTheApplicationFolder) {
  TTempFolder app;
  app.Write("Storage.ini", "#USER#");
  ResolveStorageFolder("Storage.ini", "kelpo", "Vantrel", app.Folder(), TableEnvironment({}));
  EXPECT_EQ(StorageKind, skCurrentUser);
  EXPECT_EQ(StorageFolder, app.Folder());
}

TEST_F(StorageFolderTest, WithoutMarkerSettingsLiveBesideTheProgram) {
  const std::string& folder = ApplicationFolder();
  // Must stop the test when empty, because front() and back() are undefined on an empty string.
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.front(), '/');
  EXPECT_EQ(folder.back(), '/');
  // Finding the running executable there proves that the folder is the program's own and not
  // merely the working directory.
  EXPECT_TRUE(FileExists(folder + program_invocation_short_name)) << folder;
  // With a marker present the outcome would depend on its content, so only the checks above apply.
  if (FileExists(folder + "Storage.ini")) GTEST_SKIP() << "a Storage.ini lies beside the test program";
  // Leaves out the folder and the environment, so this call exercises the defaults.
  ResolveStorageFolder("Storage.ini", "kelpo", "Vantrel");
  EXPECT_EQ(StorageKind, skAppFolder);
  TSettings settings;
  EXPECT_EQ(settings.SettingsFileName(), folder + "Settings.ini");
}

TEST_F(StorageFolderTest, SettingsOfTheFormerPlaceAreReadOnceAndThenKeptAtTheNewOne) {
  TTempFolder app, home;
  // With HOME alone set, the new place falls under .config and the former one under Documents,
  // both inside the temporary home.
  const TEnvironment environment = TableEnvironment({{"HOME", home.Path("")}});
  app.Write("Storage.ini", "#USER#");
  ResolveStorageFolder("Storage.ini", "kelpo", "Vantrel", app.Folder(), environment);
  ASSERT_EQ(StorageFolder, home.Path(".config/kelpo/Vantrel/"));
  ASSERT_EQ(FormerStorageFolder, home.Path("Documents/kelpo/Vantrel/"));
  std::filesystem::create_directories(FormerStorageFolder);
  const std::string former = FormerStorageFolder + "Settings.ini";
  // The stream is a temporary that closes at the end of the statement, so the text is on disk
  // before the next load. Each call replaces the whole file.
  const auto write = [&](const std::string& text) { std::ofstream(former, std::ios::binary) << text; };
  write("[General]\r\nTargetWidth=321\r\n");

  TSettings first;
  first.LoadStored();
  EXPECT_EQ(first.TargetWidth, 321) << "read from the former place";
  EXPECT_EQ(first.SettingsFileName(), StorageFolder + "Settings.ini");
  // The test creates only the former folder, so success here also means the missing directories of
  // the new one were made along the way.
  ASSERT_TRUE(first.SaveToFile(first.SettingsFileName()));  // as the window does when it closes
  EXPECT_NE(TTempFolder::Read(StorageFolder + "Settings.ini").find("TargetWidth=321"), std::string::npos);

  // From now on the new file counts, whatever the old one says.
  write("[General]\r\nTargetWidth=5\r\n");
  // A fresh object holds nothing from the first load, so 321 can only come from the new file; 5
  // would mean that the former one still won.
  TSettings second;
  second.LoadStored();
  EXPECT_EQ(second.TargetWidth, 321);
  EXPECT_TRUE(std::filesystem::exists(former)) << "the user's file is left where it was";
}
