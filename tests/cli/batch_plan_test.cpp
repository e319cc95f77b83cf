// vantrel-batch's dry run against its real run on files whose plan is easy to get wrong: the
// same targets, sizes and memory estimates in both reports, and the outputs where planned.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "cli/batch_test_support.h"
#include "support/PlanFixtures.h"

namespace vantrel {
namespace {

using nlohmann::json;
using testing::ReadAll;
using testing::RunBatch;
using testing::TRunResult;
using testing::TScratchFolder;

// The file lines of a report by source.
std::map<std::string, json> FileLines(const std::string& text) {
  std::map<std::string, json> files;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // A blank or malformed line makes the parse throw, which fails the calling test instead of
    // being skipped.
    const json value = json::parse(line);
    // Lines of other types are passed over; if a source appears twice, its later line replaces the
    // earlier one.
    if (value.at("type") == "file") files[value.at("source").get<std::string>()] = value;
  }
  return files;
}

TEST(BatchPlan, TheDryRunReportsWhatTheRunDoes) {
  TScratchFolder dir;
  const auto fixtures = testing::WritePlanFixtures(dir);
  // With no fixtures the comparison loop below would have nothing to check and pass.
  ASSERT_FALSE(fixtures.empty()) << "the independent tools could not make the fixtures";
  std::vector<std::string> sources;
  for (const auto& fixture : fixtures) sources.push_back(dir.File(fixture.Name));
  const std::string pattern = dir.File("out/%FILE%-%WIDTH%x%HEIGHT%");
  std::map<std::string, json> reports[2];
  // The dry run goes first, so its plan is made before the real run has written any outputs.
  for (const bool dry : {true, false}) {
    SCOPED_TRACE(dry ? "dry run" : "run");
    const std::string report = dir.File(dry ? "dry.jsonl" : "run.jsonl");
    std::vector<std::string> arguments = {"--width", "12", "--height", "12", "-j", "3", "--pattern", pattern,
                                          "--report", report};
    if (dry) arguments.push_back("--dry-run");
    arguments.insert(arguments.end(), sources.begin(), sources.end());
    const TRunResult run = RunBatch(dir, arguments);
    ASSERT_EQ(run.Code, 0) << run.Err;
    // Slot 0 holds the plan and slot 1 the real run, whichever order the loop takes.
    reports[dry ? 0 : 1] = FileLines(ReadAll(report));
  }
  for (const std::string& source : sources) {
    SCOPED_TRACE(source);
    // Reports must name each source exactly as it was passed; operator[] on a missing key would
    // insert a null value, on which at() throws.
    ASSERT_TRUE(reports[0].count(source) && reports[1].count(source));
    const json& planned = reports[0][source];
    const json& done = reports[1][source];
    EXPECT_EQ(planned.at("result"), "planned");
    EXPECT_EQ(done.at("result"), "processed") << done.dump();
    // Values are compared as JSON, so one loop serves both text and numbers; a field absent from
    // either report throws.
    for (const char* field :
         {"target", "source_width", "source_height", "output_width", "output_height", "memory_estimate_bytes"})
      EXPECT_EQ(planned.at(field), done.at(field)) << field;
    // Equality alone would also hold if both reports gave an estimate of zero.
    EXPECT_GT(done.at("memory_estimate_bytes").get<int64_t>(), 0);
    EXPECT_TRUE(std::filesystem::exists(done.at("target").get<std::string>()));
  }
}

}  // namespace
}  // namespace vantrel
