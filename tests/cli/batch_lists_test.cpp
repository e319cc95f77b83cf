// vantrel-batch driven by other tools: file lists (--files-from, -0), shards of one list
// (--shard) and the JSON report (--report), read back with a JSON library.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/batch_test_support.h"
#include "codecs/PortableNetworkGraphic.h"
#include "core/core_test_support.h"
#include "support/IndependentDecoder.h"

namespace vantrel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::FileBytes;
using testing::ReadAll;
using testing::RunBatch;
using testing::ShellQuote;
using testing::TRunResult;
using testing::TScratchFolder;
using testing::WritePng;

// Turns base64 back into bytes by collecting 6 bits per character and giving out a byte whenever 8
// are there. "TWE=" gives 19, 22, 4: after two characters 12 bits hold 1238, whose upper 8 are 77,
// 'M'; the 4 left and the next 6 give 97, 'a'.
std::string Base64Decode(const std::string& text) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  uint32_t group = 0;
  int bits = 0;
  for (const char c : text) {
    // Padding ends the data; the bits still waiting then are filler and are dropped.
    if (c == '=') break;
    const size_t value = alphabet.find(c);
    EXPECT_NE(value, std::string::npos) << text;
    // Old bits are not cleared: they move up and finally out of the 32 bits, and the mask below
    // keeps them out of the byte.
    group = (group << 6) | static_cast<uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((group >> bits) & 0xFF);
    }
  }
  return bytes;
}

// A text field of the report as the bytes it stands for: from its _base64 twin when it has one.
std::string TextField(const json& line, const std::string& name) {
  // The twin is there when the name is not valid UTF-8. The plain field must then show U+FFFD, the
  // three bytes looked for here, so a reader of that field alone can see that something was
  // replaced.
  if (line.contains(name + "_base64")) {
    EXPECT_NE(line[name].get<std::string>().find("\xEF\xBF\xBD"), std::string::npos) << line.dump();
    return Base64Decode(line[name + "_base64"].get<std::string>());
  }
  // Null reads as an empty string. The field itself must exist, as operator[] on a const json does
  // not allow a missing key.
  return line[name].is_null() ? std::string() : line[name].get<std::string>();
}

// Every line parsed as JSON (the parser rejects invalid UTF-8 and lone surrogates); the file
// lines and the one summary, which must come last.
struct TReport {
  // In the order of the report, which the list and shard tests rely on.
  std::vector<json> Files;
  // Stays null when the report has no summary line.
  json Summary;
};

// Reads a report line by line and checks its form on the way. The checks are EXPECTs, so the
// caller gets whatever could be read even after a failure.
TReport ParseReport(const std::string& text) {
  TReport report;
  std::istringstream in(text);
  bool summarySeen = false;
  for (std::string line; std::getline(in, line);) {
    SCOPED_TRACE(line);
    EXPECT_FALSE(summarySeen) << "a line after the summary";
    json value;
    try {
      value = json::parse(line);
    } catch (const json::exception& error) {
      ADD_FAILURE() << error.what();
      // A broken line is recorded as a failure and passed over, so the lines after it are still
      // checked.
      continue;
    }
    if (value.at("type") == "summary") {
      report.Summary = value;
      summarySeen = true;
    } else {
      EXPECT_EQ(value.at("type"), "file");
      report.Files.push_back(value);
    }
  }
  EXPECT_TRUE(summarySeen) << text;
  return report;
}

// A multiset, so a file reported twice does not compare equal to one reported once.
std::multiset<std::string> Sources(const TReport& report) {
  std::multiset<std::string> sources;
  for (const json& file : report.Files) sources.insert(TextField(file, "source"));
  return sources;
}

// Puts the same awkward names through the four mixes of separator and list source, and expects
// each file once in the report, under its exact bytes.
TEST(BatchLists, FilesFromListsOfAnyNames) {
  // Blanks, a leading dash, bytes that are not UTF-8 (stray, a surrogate, an overlong form, past
  // U+10FFFF, cut short); a line end only where NUL separates.
  const std::vector<std::string> plainNames = {
      "with blank.png",          "-dash.png",           "bad\xFF\xFE name.png",
      "caf\xC3\xA9.png",         "sur\xED\xA0\x80.png", "over\xC0\xAF.png",
      "big\xF4\x90\x80\x80.png", "cut\xE2\x82.png",     "\xF0\x9F\x98\x80.png"};
  struct Case {
    const char* Name;
    bool Nul;
    bool FromStandardInput;
  };
  for (const Case c : {Case{"lines", false, false}, Case{"lines on stdin", false, true}, Case{"NUL", true, false},
                       Case{"NUL on stdin", true, true}}) {
    SCOPED_TRACE(c.Name);
    TScratchFolder dir;
    std::vector<std::string> names = plainNames;
    // A line list would read this name as two entries, so it is tested only with NUL.
    if (c.Nul) names.push_back("two\nlines.png");
    std::set<std::string> expected;
    std::string list;
    for (const std::string& name : names) {
      WritePng(dir.File(name), 20, 10);
      expected.insert(dir.File(name));
      // The separator is added as a char; as a C string the NUL would end the text and add
      // nothing.
      list += dir.File(name) + (c.Nul ? '\0' : '\n');
    }
    list += c.Nul ? std::string(1, '\0') : std::string("\n");  // an empty entry names nothing
    // A folder in the list is scanned, as on the command line; a path there comes first.
    fs::create_directory(dir.Path() / "folder");
    WritePng(dir.File("folder/inside.png"), 10, 10);
    // The last entry has no separator after it, so the list's end must close an entry too.
    list += dir.File("folder");
    expected.insert(dir.File("folder/inside.png"));
    WritePng(dir.File("first.png"), 10, 10);
    expected.insert(dir.File("first.png"));
    testing::WriteText(dir.File("list"), list);

    // One job makes the report follow the order of the input, which the check of the first record
    // needs.
    std::vector<std::string> args = {"--width",   "5",          "--height", "5",
                                     "--pattern", "out/%FILE%", "--report", dir.File("report.jsonl"),
                                     "--jobs",    "1"};
    if (c.Nul) args.push_back("-0");
    args.push_back("--files-from");
    args.push_back(c.FromStandardInput ? "-" : dir.File("list"));
    args.push_back(dir.File("first.png"));
    // The last argument is the file fed to standard input; a list read by name gets an empty one.
    const TRunResult run = RunBatch(dir, args, c.FromStandardInput ? dir.File("list") : "/dev/null");
    EXPECT_EQ(run.Code, 0) << run.Out << run.Err;
    const TReport report = ParseReport(ReadAll(dir.File("report.jsonl")));
    // The expected names are unique, so equality here rules out a missing file, an extra one and
    // one taken twice.
    EXPECT_EQ(Sources(report), std::multiset<std::string>(expected.begin(), expected.end()));
    ASSERT_FALSE(report.Files.empty());
    EXPECT_EQ(TextField(report.Files.front(), "source"), dir.File("first.png"));
    for (const json& file : report.Files) {
      EXPECT_EQ(file["result"], "processed") << file.dump();
      // The target carries the odd bytes of the source's name, so it too has to be decoded before
      // the file system is asked.
      EXPECT_TRUE(fs::is_regular_file(TextField(file, "target"))) << file.dump();
    }
  }
}

// The rows are a list that does not exist, -0 without a list, and shards out of range or
// malformed. Shards count from 0, so 3/3 is one past the last, 2/3.
TEST(BatchLists, ListAndShardMistakesAreUsageErrors) {
  TScratchFolder dir;
  WritePng(dir.File("a.png"), 4, 4);
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--files-from", dir.File("missing-list")},
                                               {"-0", dir.File("a.png")},
                                               {"--shard", "3/3", dir.File("a.png")},
                                               {"--shard", "-1/2", dir.File("a.png")},
                                               {"--shard", "0/0", dir.File("a.png")},
                                               {"--shard", "1", dir.File("a.png")},
                                               {"--shard", "a/b", dir.File("a.png")},
                                               {"--shard", "1/2/3", dir.File("a.png")}}) {
    const TRunResult run = RunBatch(dir, args);
    EXPECT_EQ(run.Code, 2) << args.front() << " " << args[1] << ": " << run.Err;
    EXPECT_NE(run.Err.find("vantrel-batch: "), std::string::npos);
  }
  // Resized is the default output folder; were a row to process its picture, it would appear.
  EXPECT_FALSE(fs::exists(dir.File("Resized")));
}

TEST(BatchLists, LineListsDropCarriageReturnsAndBlankLinesAndRefuseNulBytes) {
  TScratchFolder dir;
  WritePng(dir.File("a.png"), 8, 8);
  // Both halves of the NUL line below are names of real pictures, so the refusal cannot come from
  // a file that is missing.
  WritePng(dir.File("a.jpg"), 8, 8);
  WritePng(dir.File("b.png"), 8, 8);
  // A list written with CRLF line ends and a line of blanks.
  testing::WriteText(dir.File("crlf"), dir.File("a.png") + "\r\n   \r\n\t\n" + dir.File("b.png") + "\r\n");
  const TRunResult run = RunBatch(dir, {"--pattern", "out/%FILE%", "--report", dir.File("report.jsonl"),
                                        "--files-from", dir.File("crlf")});
  EXPECT_EQ(run.Code, 0) << run.Out << run.Err;
  const TReport report = ParseReport(ReadAll(dir.File("report.jsonl")));
  // A carriage return left on a name would show here as a different source, and a line of blanks
  // as an extra one.
  EXPECT_EQ(Sources(report), (std::multiset<std::string>{dir.File("a.png"), dir.File("b.png")}));

  // A NUL inside a line would join two names into one: an error naming the line, nothing written.
  testing::WriteText(dir.File("nul-list"), dir.File("b.png") + "\n" + dir.File("a.png") + std::string(1, '\0') +
                                          dir.File("a.jpg") + "\n");
  const TRunResult nul = RunBatch(dir, {"--pattern", "nul/%FILE%", "--files-from", dir.File("nul-list")});
  EXPECT_EQ(nul.Code, 2) << nul.Out << nul.Err;
  EXPECT_NE(nul.Err.find("line 2 of the file list"), std::string::npos) << nul.Err;
  EXPECT_NE(nul.Err.find("use -0"), std::string::npos) << nul.Err;
  EXPECT_FALSE(fs::exists(dir.Path() / "nul"));
}

// Each row points an output of the tool at something it also reads, or two outputs at one stream.
// Opening such a file for writing would empty the input, so the run has to end with a usage error
// first.
TEST(BatchLists, AReportOrSettingsFileThatIsAnInputIsRefusedBeforeAnythingIsWritten) {
  TScratchFolder dir;
  WritePng(dir.File("a.png"), 8, 8);
  WritePng(dir.File("b.png"), 8, 8);
  testing::WriteText(dir.File("list"), dir.File("b.png") + "\n");
  testing::WriteText(dir.File("my.ini"), "[General]\r\nTargetWidth=4\r\n");
  // A second name for a.png: a report written through the link would overwrite the picture.
  fs::create_symlink(dir.File("a.png"), dir.File("link.png"));
  // The contents before the runs, compared after each row to show that the inputs were left alone.
  const std::string photo = ReadAll(dir.File("a.png")), list = ReadAll(dir.File("list")),
                    ini = ReadAll(dir.File("my.ini"));
  const struct {
    std::vector<std::string> Args;
    // The part of the message that tells which clash was found.
    const char* Says;
  } cases[] = {
      {{"--report", dir.File("a.png"), dir.File("a.png"), dir.File("b.png")}, "one of the images to process"},
      {{"--report", dir.File("link.png"), dir.Path().string()}, "one of the images to process"},  // found by the scan
      {{"--save-settings", dir.File("b.png"), "--files-from", dir.File("list")}, "one of the images to process"},
      {{"--report", dir.File("list"), "--files-from", dir.File("list")}, "the --files-from list"},
      {{"--save-settings", dir.File("my.ini"), "--settings", dir.File("my.ini"), dir.File("a.png")},
       "the --settings file"},
      {{"--report", "-", "--save-settings", "-", dir.File("a.png")}, "standard output"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Args.front() + " " + c.Args[1]);
    const TRunResult run = RunBatch(dir, c.Args);
    EXPECT_EQ(run.Code, 2) << run.Out << run.Err;
    EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
    EXPECT_EQ(ReadAll(dir.File("a.png")), photo);
    EXPECT_EQ(ReadAll(dir.File("list")), list);
    EXPECT_EQ(ReadAll(dir.File("my.ini")), ini);
    EXPECT_FALSE(fs::exists(dir.Path() / "Resized"));
  }

  // The settings on standard output; the lines for people then go to standard error.
  const TRunResult run = RunBatch(dir, {"--width", "4", "--save-settings", "-", dir.File("a.png")});
  EXPECT_EQ(run.Code, 0) << run.Err;
  // The settings must be the first thing on the stream, with nothing before the section header, so
  // that the output can be saved as a settings file.
  EXPECT_TRUE(run.Out.starts_with("[General]\r\nTargetWidth=4\r\n")) << run.Out;
  EXPECT_EQ(run.Out.find("processed"), std::string::npos) << run.Out;
  EXPECT_NE(run.Err.find("1 file(s) processed."), std::string::npos) << run.Err;
}

// A dry run gives the order of the whole list; three shards are then run for real and held against
// it. Sources come from both a scanned tree and a list file, so the split must be made over the
// joined list.
TEST(BatchLists, ShardsCoverTheListExactlyOnce) {
  TScratchFolder dir;
  fs::create_directories(dir.Path() / "photos/sub");
  std::vector<std::string> listed;
  for (int i = 0; i < 11; ++i) WritePng(dir.File("photos/p" + std::to_string(i) + ".png"), 8 + i, 8);
  for (int i = 0; i < 3; ++i) WritePng(dir.File("photos/sub/s" + std::to_string(i) + ".png"), 8, 8);
  for (int i = 0; i < 3; ++i) {
    WritePng(dir.File("listed" + std::to_string(i) + ".png"), 8, 8);
    listed.push_back(dir.File("listed" + std::to_string(i) + ".png"));
  }
  testing::WriteText(dir.File("list"), listed[0] + "\n" + listed[1] + "\n" + listed[2] + "\n");
  // Outputs outside the scanned folder: under it, a later shard would meet the earlier ones'.
  const std::vector<std::string> common = {
      "-r", "--jobs", "1", "--pattern", dir.File("out/%FILE%"), "--files-from", dir.File("list"), dir.File("photos")};

  // The whole list, in its order: a dry run reports the files as it meets them.
  std::vector<std::string> whole = {"--dry-run", "--report", dir.File("whole.jsonl")};
  whole.insert(whole.end(), common.begin(), common.end());
  ASSERT_EQ(RunBatch(dir, whole).Code, 0);
  const TReport all = ParseReport(ReadAll(dir.File("whole.jsonl")));
  // 11 in photos, 3 in photos/sub and 3 from the list.
  ASSERT_EQ(all.Files.size(), 17u);

  std::multiset<std::string> covered;
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    const std::string reportName = dir.File("shard" + std::to_string(k) + ".jsonl");
    std::vector<std::string> args = {"--shard", std::to_string(k) + "/3", "--report", reportName};
    args.insert(args.end(), common.begin(), common.end());
    const TRunResult run = RunBatch(dir, args);
    EXPECT_EQ(run.Code, 0) << run.Err;
    const TReport shard = ParseReport(ReadAll(reportName));
    std::vector<std::string> expected;
    // Shard k takes every third file from place k on: shard 0 has places 0, 3, up to 15, six
    // files; shard 1 also six, up to 16; shard 2 five, up to 14.
    for (size_t i = static_cast<size_t>(k); i < all.Files.size(); i += 3)
      expected.push_back(TextField(all.Files[i], "source"));
    std::vector<std::string> got;
    for (const json& file : shard.Files) {
      got.push_back(TextField(file, "source"));
      EXPECT_EQ(file["result"], "processed");
    }
    // Compared as vectors, so the order counts as well as the choice; --jobs 1 keeps it steady.
    EXPECT_EQ(got, expected);
    EXPECT_EQ(shard.Summary["shard"], std::to_string(k) + "/3");
    // The total is that of the shard, 6 or 5 here, not the 17 of the list.
    EXPECT_EQ(shard.Summary["total"], expected.size());
    covered.insert(got.begin(), got.end());
  }
  EXPECT_EQ(covered, Sources(all));
  // The base names differ, so 17 entries in out mean that no shard wrote over another's output.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path() / "out"), fs::directory_iterator()), 17);
  EXPECT_EQ(std::set<std::string>(covered.begin(), covered.end()).size(), covered.size());
}

// One run meets the outcomes processed, skipped and failed, the last in two ways: contents that do
// not match a known extension, and an extension that is not known.
TEST(BatchLists, TheReportRecordsEveryFileAndTheSummary) {
  TScratchFolder dir;
  WritePng(dir.File("ok.png"), 40, 20);
  // Two bytes that are not UTF-8, then quotes and a backslash, which JSON must escape.
  const std::string oddName = dir.File("odd\x80\xC0 \"quoted\"\\.png");
  WritePng(oddName, 30, 30);
  testing::WriteText(dir.File("broken.png"), "not a picture");
  const std::string unknown = dir.File("notes\xFF.txt");  // its message holds the name
  testing::WriteText(unknown, "not a picture");
  WritePng(dir.File("exists.png"), 20, 20);
  fs::create_directory(dir.Path() / "Resized");
  testing::WriteText(dir.File("Resized/exists.png"), "old");
  const std::vector<std::string> sources = {dir.File("ok.png"), oddName, dir.File("broken.png"), dir.File("exists.png"),
                                            unknown};

  // To a file, beside the usual lines; then to standard output, where it stands alone.
  for (const bool toStandardOutput : {false, true}) {
    SCOPED_TRACE(toStandardOutput ? "-" : "file");
    // The first round leaves outputs behind, and with --skip-existing the second would report them
    // as skipped; the folder is therefore made anew with just the one old file.
    fs::remove_all(dir.Path() / "Resized");
    fs::create_directory(dir.Path() / "Resized");
    testing::WriteText(dir.File("Resized/exists.png"), "old");
    std::vector<std::string> args = {"--width",
                                     "10",
                                     "--height",
                                     "10",
                                     "--skip-existing",
                                     "--jobs",
                                     "2",
                                     "--report",
                                     toStandardOutput ? "-" : dir.File("report.jsonl")};
    args.insert(args.end(), sources.begin(), sources.end());
    const TRunResult run = RunBatch(dir, args);
    // Failed files give 1 even though others were processed.
    EXPECT_EQ(run.Code, 1) << run.Err;
    // The lines for people move to standard error when the report takes standard output.
    const std::string people = toStandardOutput ? run.Err : run.Out;
    EXPECT_NE(people.find("processed: " + dir.File("ok.png") + " -> " + dir.File("Resized/ok.png")), std::string::npos)
        << people;
    EXPECT_NE(people.find("2 file(s) failed!"), std::string::npos) << people;
    const TReport report = ParseReport(toStandardOutput ? run.Out : ReadAll(dir.File("report.jsonl")));

    // With two jobs the records may come in another order than the sources, so they are looked up
    // by name.
    std::map<std::string, json> bySource;
    for (const json& file : report.Files) {
      // The fields have to be there for failed and skipped files too, as null where there is
      // nothing to tell.
      for (const char* field : {"source", "target", "result", "message", "source_width", "source_height",
                                "output_width", "output_height", "output_bytes", "milliseconds", "notes"})
        EXPECT_TRUE(file.contains(field)) << field << " in " << file.dump();
      EXPECT_TRUE(file["milliseconds"].is_number());
      EXPECT_GE(file["milliseconds"].get<double>(), 0);
      EXPECT_TRUE(file["notes"].is_array());
      bySource[TextField(file, "source")] = file;
    }
    ASSERT_EQ(bySource.size(), 5u);

    const json& ok = bySource[dir.File("ok.png")];
    EXPECT_EQ(ok["result"], "processed");
    EXPECT_TRUE(ok["message"].is_null());
    EXPECT_EQ(ok["source_width"], 40);
    EXPECT_EQ(ok["source_height"], 20);
    EXPECT_EQ(ok["output_width"], 10);
    // 40x20 is fitted into 10x10: the width sets the scale of a quarter, and 20 becomes 5.
    EXPECT_EQ(ok["output_height"], 5);
    EXPECT_EQ(ok["output_bytes"], fs::file_size(dir.File("Resized/ok.png")));

    const json& odd = bySource[oddName];
    EXPECT_EQ(odd["result"], "processed");
    EXPECT_TRUE(odd.contains("source_base64"));
    // The target's name keeps the same bytes as the source's.
    EXPECT_EQ(TextField(odd, "target"), dir.File("Resized/odd\x80\xC0 \"quoted\"\\.png"));
    EXPECT_EQ(odd["output_bytes"], fs::file_size(TextField(odd, "target")));

    const json& broken = bySource[dir.File("broken.png")];
    EXPECT_EQ(broken["result"], "failed");
    // The extension is known here, so the failure comes from the contents.
    EXPECT_EQ(broken["message"], "Wrong image format");
    EXPECT_TRUE(broken["target"].is_null());
    EXPECT_TRUE(broken["source_width"].is_null());
    EXPECT_TRUE(broken["output_bytes"].is_null());

    const json& notes = bySource[unknown];
    EXPECT_EQ(notes["result"], "failed");
    // The message quotes the path with its stray byte, so it also needs the base64 twin to be
    // compared exactly.
    EXPECT_EQ(TextField(notes, "message"), "Unknown image format: " + unknown);

    const json& exists = bySource[dir.File("exists.png")];
    EXPECT_EQ(exists["result"], "skipped");
    EXPECT_EQ(exists["target"], dir.File("Resized/exists.png"));
    EXPECT_TRUE(exists["output_bytes"].is_null());
    // The skipped file still has its old text, so it was not rewritten.
    EXPECT_EQ(ReadAll(dir.File("Resized/exists.png")), "old");

    const json& summary = report.Summary;
    EXPECT_EQ(summary["total"], 5);
    EXPECT_EQ(summary["processed"], 2);
    EXPECT_EQ(summary["skipped"], 1);
    EXPECT_EQ(summary["failed"], 2);
    EXPECT_EQ(summary["dry_run"], false);
    EXPECT_EQ(summary["interrupted"], false);
    EXPECT_TRUE(summary["shard"].is_null());
    EXPECT_TRUE(summary["milliseconds"].is_number());
  }

  // A dry run plans: sizes, no bytes.
  const TRunResult dry =
      RunBatch(dir, {"--dry-run", "--overwrite", "--width", "10", "--height", "10", "--report", "-", sources[0]});
  // The last round of the loop left Resized/ok.png, so this plan needs --overwrite; the run after
  // it leaves the switch out and gets skipped for the same source.
  EXPECT_EQ(dry.Code, 0) << dry.Err;
  const TReport planned = ParseReport(dry.Out);
  ASSERT_EQ(planned.Files.size(), 1u);
  EXPECT_EQ(planned.Files[0]["result"], "planned");
  EXPECT_EQ(planned.Files[0]["output_width"], 10);
  EXPECT_TRUE(planned.Files[0]["output_bytes"].is_null());
  EXPECT_EQ(planned.Summary["planned"], 1);
  EXPECT_EQ(planned.Summary["dry_run"], true);
  // An output a run would keep is reported as skipped.
  const TRunResult kept = RunBatch(dir, {"--dry-run", "--report", "-", sources[0]});
  EXPECT_EQ(kept.Code, 0) << kept.Err;
  const TReport keptReport = ParseReport(kept.Out);
  ASSERT_EQ(keptReport.Files.size(), 1u);
  EXPECT_EQ(keptReport.Files[0]["result"], "skipped");
  EXPECT_EQ(keptReport.Summary["planned"], 0);

  // A report that cannot be created stops the run before it starts.
  const TRunResult unwritable = RunBatch(dir, {"--report", dir.File("no/such/folder/r.jsonl"), sources[0]});
  // Code 1, not the 2 of a usage error: the arguments are well formed, but the folder for the
  // report does not exist.
  EXPECT_EQ(unwritable.Code, 1);
  EXPECT_NE(unwritable.Err.find("cannot write the report file"), std::string::npos) << unwritable.Err;
}

// Follows one loss of metadata from the encoder to both places that must tell it: the notes of the
// file's record and the lines on standard error.
TEST(BatchLists, TheReportCarriesWhatTheOutputLeftOut) {
  TScratchFolder dir;
  // An XMP packet larger than a JPEG segment, made by the independent encoder.
  const std::string source = dir.File("xmp.png");
  // The packet has more than 70000 bytes, while the 16-bit length of a JPEG segment, which counts
  // its own 2 bytes, leaves room for 65533.
  const std::string script =
      "from PIL import Image, PngImagePlugin\n"
      "info = PngImagePlugin.PngInfo()\n"
      "info.add_itxt('XML:com.adobe.xmp', '<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">' + 'x' * 70000 + '</x:xmpmeta>')\n"
      "Image.new('RGB', (20, 10)).save('" +
      source + "', pnginfo=info)\n";
  testing::WriteText(dir.File("make.py"), script);
  ASSERT_EQ(std::system(("/usr/bin/python3 " + ShellQuote(dir.File("make.py"))).c_str()), 0);
  const TRunResult run = RunBatch(dir, {"--format", "jpg", "--report", "-", source});
  // Leaving metadata out is not a failure: the file counts as processed and the run ends with 0.
  EXPECT_EQ(run.Code, 0) << run.Err;
  const TReport report = ParseReport(run.Out);
  ASSERT_EQ(report.Files.size(), 1u);
  const json& notes = report.Files[0]["notes"];
  ASSERT_EQ(notes.size(), 1u) << report.Files[0].dump();
  EXPECT_NE(notes[0].get<std::string>().find("XMP packet"), std::string::npos) << notes.dump();
  // The report is on standard output, so the note for people is looked for on standard error, in
  // the same words.
  EXPECT_NE(run.Err.find(notes[0].get<std::string>()), std::string::npos) << run.Err;
}

}  // namespace
}  // namespace vantrel
