/*
 * Drives small suites of passing, failing, throwing, ignored and skipped cases through TTestResult
 * and TTestReporter. A suite's Run hands each case to the result, which sorts the outcome by the
 * kind of exception and notifies its listeners; the reporter turns this into counters and a log.
 * The first tests look at the result and the order of its events, the later ones at the finished
 * report, at repeated runs and at the path built from the stack of open suites.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/ImageError.h"
#include "selfcheck/TestReporter.h"
#include "selfcheck/TestRunner.h"

namespace vantrel {
namespace {

// Writes every notification down as one word and the name it concerns.
class TRecordingListener : public ITestListener {
 public:
  std::vector<std::string> Events;
  void SuiteStarted(const TTestSuite& suite) override { Events.push_back("SuiteStarted " + suite.TestName()); }
  void SuiteEnded(const TTestSuite& suite) override { Events.push_back("SuiteEnded " + suite.TestName()); }
  void TestStarted(const TTestCase& test) override { Events.push_back("TestStarted " + test.TestName()); }
  void TestEnded(const TTestCase& test) override { Events.push_back("TestEnded " + test.TestName()); }
  void TestFailed(const TTestCase& test, const TTestFailure& f) override {
    // An ignored case also arrives as TestFailed, so a listener has to look at IsIgnoredTest to
    // tell it from a real failure.
    Events.push_back("TestFailed " + test.TestName() + " " + f.ExceptionClassName +
                     (f.IsIgnoredTest ? " ignored" : ""));
  }
  void TestErrored(const TTestCase& test, const TTestFailure& e) override {
    Events.push_back("TestErrored " + test.TestName() + " " + e.ExceptionClassName);
  }
};

// Root -> Inner -> Pass, Fail, Boom (errors), Ignore, Skip (on the skip list).
struct MixedRun {
  TTestSuite root{"Root"};
  TTestCase* skipped = nullptr;
  MixedRun() {
    auto inner = std::make_unique<TTestSuite>("Inner");
    inner->AddTestCase("Pass", [] {});
    inner->AddTestCase("Fail", [] { throw EAssertionFailedError("expected 2, got 3"); });
    inner->AddTestCase("Boom", [] { throw EImageError("Unknown image fit (0)"); });
    inner->AddTestCase("Ignore", [] { throw EIgnoredTest("not on this system"); });
    // If the skip list were not honoured, this exception would be counted as an error and logged.
    auto skip = std::make_unique<TTestCase>("Skip", [] { throw std::logic_error("a skipped case must not run"); });
    // The raw pointer is taken before the move. It stays valid because the suite then owns the
    // case for as long as root lives.
    skipped = skip.get();
    inner->AddTest(std::move(skip));
    root.AddTest(std::move(inner));
  }
};

TEST(TestResult, NotifiesInOrderAndCountsEachOutcome) {
  MixedRun run;
  TRecordingListener listener;
  TTestResult result;
  result.AddListener(&listener);
  // Cases are skipped by address, and the list must be filled before the run starts.
  result.AddToSkipList(run.skipped);
  run.root.Run(result);

  // TestEnded follows every outcome, after the failure or error event. The skipped case leaves no
  // event at all.
  const std::vector<std::string> expected = {
      "SuiteStarted Root", "SuiteStarted Inner", "TestStarted Pass",
      "TestEnded Pass",    "TestStarted Fail",   "TestFailed Fail EAssertionFailedError",
      "TestEnded Fail",    "TestStarted Boom",   "TestErrored Boom EImageError",
      "TestEnded Boom",    "TestStarted Ignore", "TestFailed Ignore EIgnoredTest ignored",
      "TestEnded Ignore",  "SuiteEnded Inner",   "SuiteEnded Root",
  };
  EXPECT_EQ(listener.Events, expected);
  // This counts the cases in the tree, the skipped one included, while RunTests counts the four
  // that were started.
  EXPECT_EQ(run.root.CountTestCases(), 5);
  EXPECT_EQ(result.RunTests(), 4);
  ASSERT_EQ(result.Failures().size(), 1u);
  EXPECT_EQ(result.Failures()[0].FailedTest->TestName(), "Fail");
  EXPECT_EQ(result.Failures()[0].ExceptionMessage, "expected 2, got 3");
  ASSERT_EQ(result.Errors().size(), 1u);
  EXPECT_EQ(result.Errors()[0].ExceptionMessage, "Unknown image fit (0)");
  // The ignored case has its own list and is missing from Failures, although it was announced
  // through TestFailed.
  EXPECT_EQ(result.IgnoredTests().size(), 1u);
  EXPECT_EQ(result.NumberOfSkippedTests(), 1);
  EXPECT_FALSE(result.WasSuccessful());
}

// The body may throw anything. What derives from std::exception gives its message, while a thrown
// int has only a type name and leaves the message empty.
TEST(TestResult, NamesTheKindOfAnyError) {
  struct Case {
    std::function<void()> body;
    const char* kind;
    const char* message;
  };
  const std::vector<Case> cases = {
      {[] { throw EImageError("Unknown image fit (9)"); }, "EImageError", "Unknown image fit (9)"},
      {[] { throw EMathError("Division by zero"); }, "EMathError", "Division by zero"},
      {[] { throw std::out_of_range("index 4"); }, "std::out_of_range", "index 4"},
      {[] { throw 42; }, "int", ""},
  };
  for (const Case& c : cases) {
    TTestCase test("Case", c.body);
    TTestResult result;
    // A case can run without a suite around it. The result is new for each row, so exactly one
    // error is expected.
    test.Run(result);
    ASSERT_EQ(result.Errors().size(), 1u) << c.kind;
    EXPECT_EQ(result.Errors()[0].ExceptionClassName, c.kind);
    EXPECT_EQ(result.Errors()[0].ExceptionMessage, c.message);
    EXPECT_TRUE(result.Failures().empty());
  }
}

TEST(TestReporter, ReportsVerdictCountersAndLog) {
  MixedRun run;
  TTestReporter reporter;
  // The skip list belongs to the result, which Run creates anew: skip through a wrapper suite.
  struct SkippingSuite : TTestSuite {
    TTestSuite& inner;
    const TTestCase* skip;
    SkippingSuite(TTestSuite& s, const TTestCase* k) : TTestSuite("Wrapper"), inner(s), skip(k) {}
    // The wrapper sends no suite events of its own. Root is therefore still the outermost suite,
    // and the paths start at Inner.
    void Run(TTestResult& result) override {
      result.AddToSkipList(skip);
      inner.Run(result);
    }
  } wrapper(run.root, run.skipped);
  reporter.Run(wrapper);

  std::string report;
  reporter.GetReport(report);
  // Line breaks stand between the cases and not after the last one, so the text ends without one.
  EXPECT_EQ(report,
            "FAILED\r\n\r\nTests: 4\r\nFailures: 1\r\nErrors: 1\r\nIgnored: 1\r\nSkipped: 1\r\n\r\n"
            "Inner.Pass ... OK\r\n"
            "Inner.Fail ... Failed (EAssertionFailedError)\r\n>expected 2, got 3\r\n"
            "Inner.Boom ... Error (EImageError)\r\n>Unknown image fit (0)\r\n"
            "Inner.Ignore ... Ignored (EIgnoredTest)\r\n>not on this system");
  EXPECT_FALSE(reporter.WasSuccessful());
  // Each started suite was ended again, even though cases inside it failed.
  EXPECT_TRUE(reporter.SuiteStack().empty());
}

TEST(TestReporter, IgnoredCaseStillSucceedsAndEachRunStartsAfresh) {
  TTestSuite root("Root");
  auto inner = std::make_unique<TTestSuite>("Inner");
  inner->AddTestCase("Pass", [] {});
  inner->AddTestCase("Ignore", [] { throw EIgnoredTest("later"); });
  root.AddTest(std::move(inner));

  TTestReporter reporter;
  // The old text shows that GetReport replaces the string instead of appending to it.
  std::string report = "stale";
  reporter.GetReport(report);
  EXPECT_EQ(report, "");  // no run made yet
  EXPECT_FALSE(reporter.WasSuccessful());

  reporter.Run(root);
  reporter.Run(root);  // a second run starts from an empty log
  reporter.GetReport(report);
  // Two runs of two cases still report Tests: 2, and each case is logged once.
  EXPECT_EQ(report,
            "SUCCESS\r\n\r\nTests: 2\r\nFailures: 0\r\nErrors: 0\r\nIgnored: 1\r\nSkipped: 0\r\n\r\n"
            "Inner.Pass ... OK\r\nInner.Ignore ... Ignored (EIgnoredTest)\r\n>later");
  EXPECT_TRUE(reporter.WasSuccessful());
}

TEST(TestReporter, PathSkipsTheOutermostAndUnnamedSuites) {
  TTestReporter reporter;
  TTestSuite outer("Outer");
  TTestSuite unnamed("");
  TTestSuite named("Named");
  TTestSuite deeper("Deeper");
  TTestCase test("Case", [] {});
  EXPECT_EQ(reporter.GetTestPath(test), "Case");
  // The first suite on the stack is left out of the path even though it has a name.
  reporter.SuiteStarted(outer);
  EXPECT_EQ(reporter.GetTestPath(test), "Case");
  reporter.SuiteStarted(unnamed);
  reporter.SuiteStarted(named);
  reporter.SuiteStarted(deeper);
  // The unnamed suite adds neither a name nor an extra dot.
  EXPECT_EQ(reporter.GetTestPath(test), "Named.Deeper.Case");
  reporter.SuiteEnded(deeper);
  EXPECT_EQ(reporter.GetTestPath(test), "Named.Case");
  // Three started suites have not ended yet, so the last of the four calls is one too many.
  for (int i = 0; i < 4; ++i) reporter.SuiteEnded(outer);  // more ends than starts leave an empty stack
  EXPECT_TRUE(reporter.SuiteStack().empty());
}

}  // namespace
}  // namespace vantrel
