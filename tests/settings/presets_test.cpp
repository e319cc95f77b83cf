/*
 * Exercises the preset store against a scratch folder on disk, where a preset is an ini file named
 * after it in a Presets folder. The first test follows options through saving, the text on disk
 * and loading back; the second walks one store through listing, renaming and removal, so its steps
 * build on each other. The last feeds it names and files it must refuse. Failures are expected as
 * EPresetError, in part with their exact message.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "core/ImageFormats.h"
#include "settings/Presets.h"
#include "settings/Settings.h"

using namespace vantrel;

namespace {

TImageOptions WebOptions() {
  TImageOptions options;
  options.TargetWidth = 1600;
  options.TargetHeight = 1200;
  options.ResizeFit = ifOutsideCrop;
  options.OutputFormat = ImageFormatWebP;
  options.JpegQuality = 7;
  options.BackgroundColor = 0x00112233;
  options.TargetPattern = "/web/%SUBDIR%/%FILE%-%TWIDTH%";
  options.NoUpscale = true;
  options.PercentageSize = false;
  options.KeepModifiedDate = true;
  options.AutoOrient = false;
  options.KeepMetadata = false;
  return options;
}

TEST(Presets, SavedOptionsComeBackWholeInTheSettingsFormWithoutTheWindowsChoices) {
  const TTempFolder dir;
  const TPresetStore store(dir.Folder() + "Presets/");
  store.Save("Web 1600", WebOptions());
  EXPECT_EQ(store.Load("Web 1600"), WebOptions());
  const std::string text = TTempFolder::Read(dir.Path("Presets/Web 1600.ini"));
  EXPECT_EQ(text.rfind("[General]", 0), 0u) << text;
  EXPECT_NE(text.find("TargetWidth=1600"), std::string::npos) << text;
  for (const char* windowKey : {"ScanRecursively", "ShowFinishedMessage", "LanguageCode", "ProcessInParallel"})
    EXPECT_EQ(text.find(windowKey), std::string::npos) << windowKey;
  // A Settings.ini read as a preset gives its options; keys it lacks keep the defaults.
  dir.Write("Presets/partial.ini", "[General]\nTargetWidth=320\nOutputFormat=999\nScanRecursively=1\n");
  // LoadDefaults supplies the values for the absent keys, and the assignment takes just the image
  // options out of the settings. OutputFormat stays at its default here because 999 is not kept.
  TImageOptions expected;
  TSettings defaults;
  defaults.LoadDefaults();
  expected = defaults;
  expected.TargetWidth = 320;  // the unknown format comes into range
  EXPECT_EQ(store.Load("partial"), expected);
}

TEST(Presets, NamesAreListedInNameOrderRenamedAndRemoved) {
  const TTempFolder dir;
  const TPresetStore store(dir.Folder() + "Presets/");
  EXPECT_TRUE(store.Names().empty());  // no folder yet
  for (const char* name : {"thumb 10", "Thumb 9", "A4", "édition"}) store.Save(name, TImageOptions());
  dir.Write("Presets/notes.txt", "not a preset");
  dir.Write("Presets/.hidden.ini", "[General]\n");
  std::filesystem::create_directory(dir.Path("Presets/folder.ini"));
  // The text file, the dot file and the folder ending in .ini are left out. Byte order would put
  // "édition" last; here it stands between A and T, and 9 comes before 10.
  EXPECT_EQ(store.Names(), (std::vector<std::string>{"A4", "édition", "Thumb 9", "thumb 10"}));

  store.Rename("A4", "Print A4");
  EXPECT_FALSE(store.Exists("A4"));
  EXPECT_TRUE(store.Exists("Print A4"));
  store.Rename("Print A4", "Print A4");  // the same name: nothing to do
  // ADD_FAILURE does not throw, so a missing error is recorded and the test goes on.
  const auto fails = [](const std::function<void()>& action, const std::string& message) {
    try {
      action();
      ADD_FAILURE() << "no error, expected: " << message;
    } catch (const EPresetError& error) {
      EXPECT_EQ(std::string(error.what()), message);
    }
  };
  // A refused rename must leave both presets in place: "Print A4" is still listed below, and
  // "Thumb 9" can still be removed.
  fails([&] { store.Rename("Print A4", "Thumb 9"); }, "A preset \"Thumb 9\" exists already");
  fails([&] { store.Rename("missing", "x"); },
        "There is no preset \"missing\" (" + dir.Folder() + "Presets/missing.ini)");
  store.Remove("Thumb 9");
  EXPECT_EQ(store.Names(), (std::vector<std::string>{"édition", "Print A4", "thumb 10"}));
  fails([&] { store.Remove("Thumb 9"); }, "There is no preset \"Thumb 9\" (" + dir.Folder() + "Presets/Thumb 9.ini)");
}

TEST(Presets, ANameIsOneFileOfTheFolder) {
  const TTempFolder dir;
  const TPresetStore store(dir.Folder() + "Presets/");
  for (const std::string& name : std::vector<std::string>{"", "../Settings", "a/b", ".", "..", ".hidden", "tab\there"}) {
    EXPECT_THROW(store.Save(name, TImageOptions()), EPresetError) << name;
    EXPECT_THROW(store.Load(name), EPresetError) << name;
    EXPECT_FALSE(store.Exists(name)) << name;
  }
  // Refused names leave no trace, not even the Presets folder itself.
  EXPECT_EQ(dir.Entries(), std::set<std::string>{});
  // Unreadable: a folder where the file should be, a file that is not read.
  std::filesystem::create_directories(dir.Path("Presets/odd.ini"));
  EXPECT_THROW(store.Load("odd"), EPresetError);
  EXPECT_THROW(store.Save("odd", TImageOptions()), EPresetError);
}

}  // namespace
