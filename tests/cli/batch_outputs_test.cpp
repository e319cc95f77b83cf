// vantrel-batch writing beside another root: the scanned tree kept by %SUBDIR%.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "cli/batch_test_support.h"
#include "codecs/PortableNetworkGraphic.h"
#include "core/core_test_support.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using testing::RunBatch;
using testing::TRunResult;
using testing::TScratchFolder;

void WritePng(const std::string& path, int width, int height) {
  fs::create_directories(fs::path(path).parent_path());
  testing::WriteImageFile<TPortableNetworkGraphic>(
      path, testing::MakeImage(width, height, TPixelLayout::Rgb8, [](int x, int y) {
        return std::array<uint8_t, 4>{uint8_t(x * 5), uint8_t(y * 3), 77, 255};
      }));
}

// Every regular file below folder, as paths relative to it.
std::set<std::string> FilesBelow(const std::string& folder) {
  std::set<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), folder).string());
  return files;
}

TEST(BatchOutputs, SubfolderMirrorsAScannedTreeAndIsEmptyForAFileByItself) {
  const TScratchFolder dir;
  const std::set<std::string> tree = {"top.png", "2024/a.png", "2024/trip/b.png", "2024/trip/day1/c.png",
                                      "2023/d.png"};
  for (const std::string& file : tree) WritePng(dir.File("photos/" + file), 8, 6);
  WritePng(dir.File("loose/single.png"), 8, 6);

  const TRunResult run = RunBatch(dir, {"-r", "--width", "4", "--height", "4", "--pattern",
                                        dir.File("web") + "/%SUBDIR%/%FILE%", dir.File("photos"),
                                        dir.File("loose/single.png")});
  ASSERT_EQ(run.Code, 0) << run.Out << run.Err;
  std::set<std::string> expected = tree;
  expected.insert("single.png");
  EXPECT_EQ(FilesBelow(dir.File("web")), expected);

  // A folder given with "." and a trailing "/" is the same root.
  const TRunResult again = RunBatch(dir, {"-r", "--width", "4", "--height", "4", "--pattern",
                                          dir.File("web2") + "/%SUBDIR%/%FILE%", dir.File("photos/./2024/")});
  ASSERT_EQ(again.Code, 0) << again.Out << again.Err;
  EXPECT_EQ(FilesBelow(dir.File("web2")), (std::set<std::string>{"a.png", "trip/b.png", "trip/day1/c.png"}));
}

}  // namespace
}  // namespace vantrel
