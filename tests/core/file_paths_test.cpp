/*
 * Checks the path helpers purely through strings: the paths are made up and no test creates them
 * on disk. Each test walks a table of inputs and expected results, and a failure names the input
 * it came from. The tables cover splitting one name into its parts, finding the folders between a
 * root and a file, and reducing a path to its shortest form.
 */
#include <gtest/gtest.h>

#include "core/FilePaths.h"

namespace vantrel {
namespace {

TEST(FilePaths, PartsOfAName) {
  // The folder path keeps its closing slash and the folder drops it, except at the root, where
  // both are "/". The extension starts at the last dot after the last slash, so "my.photo.jpg"
  // gives ".jpg" and "/my.photos/image" gives none.
  const struct {
    const char* path;
    const char* name;
    const char* extension;
    const char* folderPath;
    const char* folder;
    const char* bareName;
  } cases[] = {
      {"/Photos/Trip/beach.JPG", "beach.JPG", ".JPG", "/Photos/Trip/", "/Photos/Trip", "beach"},
      {"/Photos/Trip/my.photo.jpg", "my.photo.jpg", ".jpg", "/Photos/Trip/", "/Photos/Trip", "my.photo"},
      {"/a.png", "a.png", ".png", "/", "/", "a"},
      {"/my.photos/image", "image", "", "/my.photos/", "/my.photos", "image"},
      {"/p/.jpg", ".jpg", ".jpg", "/p/", "/p", ""},
      {"beach", "beach", "", "", "", "beach"},
      {"/p/shot 12:30.png", "shot 12:30.png", ".png", "/p/", "/p", "shot 12:30"},
      {"/p/a\\b.x", "a\\b.x", ".x", "/p/", "/p", "a\\b"},
      {"/p/folder/", "", "", "/p/folder/", "/p/folder", ""},
      {"", "", "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ExtractFileName(c.path), c.name);
    EXPECT_EQ(ExtractFileExt(c.path), c.extension);
    EXPECT_EQ(ExtractFilePath(c.path), c.folderPath);
    EXPECT_EQ(ExtractFileDir(c.path), c.folder);
    EXPECT_EQ(ExtractFileNameWithoutExt(c.path), c.bareName);
  }
}

TEST(FilePaths, SubfolderBelow) {
  // Root and file name are cut off and the folders between remain: "/photos/2024/trip/x.jpg" below
  // "/photos" leaves "2024/trip". An empty root, or a file outside it, gives an empty result.
  const struct {
    const char* root;
    const char* file;
    const char* expected;
  } cases[] = {
      {"/photos", "/photos/2024/trip/x.jpg", "2024/trip"},
      {"/photos/", "/photos/2024/trip/x.jpg", "2024/trip"},
      {"/photos", "/photos/x.jpg", ""},
      {"", "/photos/2024/x.jpg", ""},
      {"/photos", "/photos2/2024/x.jpg", ""},  // a name that only starts like the root
      {"/photos", "/elsewhere/a/x.jpg", ""},
      {"/", "/a/b/x.jpg", "a/b"},
      {"/photos", "/photos/../etc/x.jpg", "etc"},  // never climbs
      {"/photos", "/photos/./a//b/x.jpg", "a/b"},
      {"/p/../q", "/p/../q/sub/x.jpg", "sub"},
      {"/photos", "/photos/...", ""},
      {"/photos", "/photos/.../x.jpg", "..."},
  };
  for (const auto& c : cases) EXPECT_EQ(SubfolderBelow(c.root, c.file), c.expected) << c.root << " " << c.file;
}

TEST(FilePaths, TidyPath) {
  // A ".." cancels the segment before it: in "/a/b/../../c" the two cancel b and a, which leaves
  // "/c". A closing slash in the input is kept, and blanks around the path are dropped.
  const struct {
    const char* path;
    const char* tidy;
  } cases[] = {
      {"/Photos/Trip/../Trip-1.JPG", "/Photos/Trip-1.JPG"},
      {"/a/./b/./c", "/a/b/c"},
      {"//a///b//c", "/a/b/c"},
      {"/a/b/../../c", "/c"},
      {"/a/../../../c", "/c"},  // nothing above the root
      {"/..", "/"},
      {"a/../../b", "../b"},  // a relative path keeps what it cannot cancel
      {"../../x", "../../x"},
      {"  /a/b.png \t", "/a/b.png"},
      {"/a/b/", "/a/b/"},
      {"/a/b/..", "/a"},
      {"/a/..b/c.", "/a/..b/c."},  // only whole segments count
      {"/", "/"},
      {"", ""},
      {"   ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TidyPath(c.path), c.tidy) << c.path;
}

}  // namespace
}  // namespace vantrel
