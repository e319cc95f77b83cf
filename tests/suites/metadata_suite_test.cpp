// Every conformance file through the console program with both metadata options on and
// with both off: a file that carries no orientation, profile, EXIF, XMP, IPTC or
// resolution gives the same bytes either way; only files that carry some may differ.
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <set>

#include "suites/suite_support.h"
#include "support/ScratchFolder.h"

using namespace vantrel;
using namespace vantrel::testing;

namespace {

int RunBatch(const std::string& arguments) {
  const int status =
      std::system((ShellQuote(VANTREL_BIN_DIR "/vantrel-batch") + " " + arguments + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MetadataSuite, FilesWithoutMetadataGiveTheSameBytesWithTheOptionsOnOrOff) {
  static const std::set<std::string> extensions = {".bmp", ".gif", ".png", ".jpg", ".jpeg", ".tif", ".tiff"};
  // One file per parent folder and name without extension, so that the outputs never collide.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(SuitesDir()))
    if (entry.is_regular_file() && extensions.count(entry.path().extension().string()))
      files.emplace(entry.path().parent_path().filename().string() + "/" + entry.path().stem().string(),
                    entry.path().string());
  ASSERT_GT(files.size(), 300u);
  TScratchFolder out;
  std::string list;
  for (const auto& [key, path] : files) list += " " + ShellQuote(path);
  for (const char* mode : {"yes", "no"}) {
    const std::string pattern = out.Folder() + mode + "/%PARENT%/%FILE%";
    // Exit status 1: the invalid files of the suites fail, as they must.
    EXPECT_LE(RunBatch(std::string("--width 37 --height 29 --overwrite --auto-orient=") + mode +
                       " --keep-metadata=" + mode + " --pattern " + ShellQuote(pattern) + list),
              1);
  }
  int same = 0, carrying = 0;
  for (const auto& [key, path] : files) {
    // The output has the extension of the source's format.
    const std::string extension = std::filesystem::path(path).extension().string();
    const std::string ending = extension == ".jpeg" ? ".jpg" : extension == ".tiff" ? ".tif" : extension;
    const std::string on = out.Folder() + "yes/" + key + ending, off = out.Folder() + "no/" + key + ending;
    if (!std::filesystem::exists(on) && !std::filesystem::exists(off)) continue;  // failed both times
    SCOPED_TRACE(path);
    ASSERT_TRUE(std::filesystem::exists(on) && std::filesystem::exists(off));
    if (ReadFileBytes(on) == ReadFileBytes(off)) {
      ++same;
      continue;
    }
    std::unique_ptr<TGraphic> graphic = GraphicForExtension(path);
    graphic->LoadFromBytes(ReadFileBytes(path));
    EXPECT_FALSE(graphic->EmbeddedMetadata.Empty()) << "differs, yet carries no metadata";
    ++carrying;
  }
  EXPECT_GT(same, 200);
  EXPECT_GT(carrying, 10);  // the suites do hold files with profiles, resolutions and EXIF
}

}  // namespace
