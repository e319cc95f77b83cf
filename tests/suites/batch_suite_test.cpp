// The invalid files of the suites through the console program: each is reported
// with its decoder's message and the run ends with exit status 1.
#include <sys/wait.h>

#include <set>

#include "suites/suite_support.h"
#include "support/ScratchFolder.h"

using namespace vantrel::testing;

TEST(BatchSuite, InvalidFilesFailWithExitStatusOneAndTheirMessage) {
  const std::string suites = SuitesDir();
  std::vector<std::string> files;
  for (const auto& path : FilesIn(suites + "/png/pngsuite", ".png"))
    if (BaseName(path)[0] == 'x') files.push_back(path);
  for (const char* name : {"badrle", "badrle4bis", "pal8badindex", "badpalettesize", "shortfile"})
    files.push_back(suites + "/bmp/bmpsuite/b/" + name + ".bmp");
  files.push_back(suites + "/jpeg/libjpeg-turbo/monkey12.jpg");
  files.push_back(suites + "/tiff/libtiff/testfax3_bug_513.tiff");

  // A real run (a dry run reads only the headers); whatever did decode would go to the scratch folder.
  const TScratchFolder outputs;
  std::string command =
      ShellQuote(VANTREL_BIN_DIR "/vantrel-batch") + " --skip-existing --pattern " + ShellQuote(outputs.File("%FILE%"));
  for (const auto& path : files) command += " " + ShellQuote(path);
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  ASSERT_TRUE(pipe);
  std::string output;
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
  const int status = ::pclose(pipe);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 1) << output;
  for (const auto& path : files) {
    SCOPED_TRACE(path);
    const TOurDecode ours = DecodeWithOurs(path);
    ASSERT_FALSE(ours.Image);
    EXPECT_NE(output.find("failed: " + path + ": " + ours.Error), std::string::npos) << output;
  }
  EXPECT_NE(output.find(std::to_string(files.size()) + " file(s) failed!"), std::string::npos) << output;
}
