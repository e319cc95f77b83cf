// vantrel-batch speaks the language of --lang, LANG or the locale, with the
// translations shipped beside it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "codecs/PortableNetworkGraphic.h"
#include "core/core_test_support.h"
#include "localization/POFile.h"
#include "platform/Format.h"

namespace vantrel {
namespace {

// Every test of this program runs in English unless it asks otherwise, whatever
// the locale of the machine that runs it.
const bool EnglishEnvironment = [] {
  ::setenv("LANG", "C", 1);
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  // The constant exists for its initializer, which changes the environment that programs started
  // later inherit. LC_ALL and LC_MESSAGES are removed because either would outrank LANG in the
  // locale lookup. The value gives a test something to assert.
  return true;
}();

// Makes one shell word of any text. Nothing is special inside single quotes except the quote
// itself, which is written by closing the string, adding an escaped quote and opening it again:
// it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Standard output of vantrel-batch run with the environment assignments and arguments.
std::string RunInLanguage(const testing::TScratchFolder& dir, const std::string& environment,
                          const std::vector<std::string>& arguments) {
  std::string command = "env ";
  // Left unquoted on purpose: the shell must split "LANG=C LC_ALL=de_DE.UTF-8" into two
  // assignments for env. The program and its arguments are quoted, since paths may hold blanks.
  command += environment;
  command += ' ';
  command += Quote(VANTREL_BIN_DIR "/vantrel-batch");
  for (const std::string& argument : arguments) {
    command += ' ';
    command += Quote(argument);
  }
  // Standard output goes through a file in the scratch folder, removed after reading so that it
  // does not stay among the test's files. Standard error is dropped, so notes printed there do not
  // disturb comparisons of the whole text.
  const std::string out = dir.File(".out");
  command += " </dev/null >" + Quote(out) + " 2>/dev/null";
  const int status = std::system(command.c_str());
  // Only a normal end is required. The exit code is not looked at, so callers judge a run by its
  // text.
  EXPECT_TRUE(WIFEXITED(status)) << command;
  const std::vector<uint8_t> bytes = testing::FileBytes(out);
  std::filesystem::remove(out);
  return std::string(bytes.begin(), bytes.end());
}

// The shipped translation of a text, checked to differ from the English one.
std::string Shipped(const char* code, const char* identifier, const char* english) {
  // Reads the translation from the folder beside the tested program, so the expected text follows
  // the shipped file and a reworded translation needs no change here.
  const TPOFile po(std::string(VANTREL_BIN_DIR "/Languages/Vantrel.") + code + ".po");
  const std::string text = po.Translate(identifier, english);
  // If both texts were equal, a program that ignored the language would pass the tests too.
  EXPECT_NE(text, english) << identifier << " is translated into " << code;
  return text;
}

// A PO text with the msgstr of one identifier replaced.
std::string WithTranslation(std::string po, const std::string& identifier, const std::string& msgstr) {
  // The line end is part of the search so that an identifier that merely begins with the wanted
  // one does not match.
  const size_t entry = po.find("#: " + identifier + "\n");
  EXPECT_NE(entry, std::string::npos) << identifier;
  // The search starts at the newline before msgstr, and the + 1 steps over it, so the replacement
  // covers the line from its first letter up to, but not including, its own line end. A msgstr
  // continued on further lines would keep those lines, and the new text must already be escaped
  // for a PO file.
  const size_t start = po.find("\nmsgstr \"", entry) + 1;
  const size_t end = po.find('\n', start);
  return po.replace(start, end - start, "msgstr \"" + msgstr + "\"");
}

}  // namespace

TEST(BatchLanguage, SummaryAndMessagesFollowLangLangAndTheLocale) {
  ASSERT_TRUE(EnglishEnvironment);
  testing::TScratchFolder dir;
  // A run over an empty folder prints a single line, so the whole output can be compared and not
  // just searched.
  std::filesystem::create_directories(dir.File("empty"));
  const std::string none = "No images to process.";
  const std::string german = Shipped("de", "fmain.snoimagestoprocess", none.c_str());
  const std::string french = Shipped("fr", "fmain.snoimagestoprocess", none.c_str());
  // The rows show the order of precedence: --lang, in either case, beats LANG, and LANG=C leaves
  // the choice to the locale. A code without a file, such as xx, ends in English.
  const struct {
    const char* Environment;
    std::vector<std::string> Options;
    std::string Expected;
  } cases[] = {
      {"LANG=C", {}, none},
      {"LANG=C", {"--lang", "de"}, german},
      {"LANG=fr_FR.UTF-8", {}, french},
      {"LANG=fr_FR.UTF-8", {"--LANG", "de"}, german},
      {"LANG=C LC_ALL=de_DE.UTF-8", {}, german},  // through the system locale
      {"LANG=de_AT.UTF-8", {}, german},           // de_AT has no file: the fallback de
      {"LANG=C", {"--lang", "xx"}, none},
  };
  for (const auto& item : cases) {
    std::vector<std::string> arguments = item.Options;
    arguments.push_back(dir.File("empty"));
    EXPECT_EQ(RunInLanguage(dir, item.Environment, arguments), item.Expected + "\n") << item.Environment;
  }
}

TEST(BatchLanguage, RunSummaryInGerman) {
  testing::TScratchFolder dir;
  testing::WriteImageFile<TPortableNetworkGraphic>(dir.File("a.png"),
                                                   testing::MakeImage(4, 4, TPixelLayout::Rgba8, [](int, int) {
                                                     return std::array<uint8_t, 4>{10, 20, 30, 255};
                                                   }));
  const std::string out = RunInLanguage(dir, "LANG=de_DE.UTF-8", {dir.File("a.png")});
  const std::string finished = Shipped("de", "fmain.sfinishedprocessing", "Finished processing images.");
  // The translation still holds its %s directive; Format puts the count 1 in its place, as the
  // program does for its one file.
  const std::string processed = Format(Shipped("de", "fmain.sfilesprocessed", "%s file(s) processed.").c_str(), "1");
  EXPECT_NE(out.find(finished + "\n\n" + processed + "\n"), std::string::npos) << out;
  // The lines of each file keep their English words, for scripts.
  EXPECT_EQ(out.rfind("processed: ", 0), 0u) << out;
}

TEST(BatchLanguage, ATranslationWhoseDirectivesDifferIsNotUsedAndTheSummaryStands) {
  // A copy of the program beside a German file whose summary line reads eight arguments.
  testing::TScratchFolder dir;
  // The copied program reads the Languages folder beside itself, so the altered translation
  // affects this test and leaves the shipped files untouched.
  const std::string program = dir.File("program/vantrel-batch");
  std::filesystem::create_directories(dir.File("program/Languages"));
  std::filesystem::copy_file(VANTREL_BIN_DIR "/vantrel-batch", program);
  const std::vector<uint8_t> shipped = testing::FileBytes(VANTREL_BIN_DIR "/Languages/Vantrel.de.po");
  // The English line has one %s and gets one argument. Used as it is, this translation would ask
  // for seven more that nobody passed.
  testing::WriteText(
      dir.File("program/Languages/Vantrel.de.po"),
      WithTranslation(std::string(shipped.begin(), shipped.end()), "fmain.sfilesprocessed", "%s %s %s %s %s %s %s %s"));
  testing::WriteImageFile<TPortableNetworkGraphic>(dir.File("a.png"),
                                                   testing::MakeImage(4, 4, TPixelLayout::Rgba8, [](int, int) {
                                                     return std::array<uint8_t, 4>{10, 20, 30, 255};
                                                   }));
  // Built by hand because RunInLanguage runs the program in its shipped place and discards
  // standard error, which this test has to read.
  const std::string command = "env LANG=de_DE.UTF-8 " + Quote(program) + " " + Quote(dir.File("a.png")) +
                              " </dev/null >" + Quote(dir.File("out")) + " 2>" + Quote(dir.File("err"));
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::vector<uint8_t> outBytes = testing::FileBytes(dir.File("out")),
                             errBytes = testing::FileBytes(dir.File("err"));
  const std::string out(outBytes.begin(), outBytes.end()), err(errBytes.begin(), errBytes.end());
  const std::string finished = Shipped("de", "fmain.sfinishedprocessing", "Finished processing images.");
  // The fallback is per text: the heading is still German, and just the summary line with the
  // unusable translation appears in English.
  EXPECT_NE(out.find(finished + "\n\n1 file(s) processed.\n"), std::string::npos) << out;
  EXPECT_NE(err.find("\"fmain.sfilesprocessed\""), std::string::npos) << err;
  // Counting line ends shows that the rejected text is reported once and that nothing else was
  // written to standard error.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one note:\n" << err;
}

}  // namespace vantrel
