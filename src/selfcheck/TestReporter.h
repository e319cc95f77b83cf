#pragma once

#include <memory>
#include <string>
#include <vector>

#include "selfcheck/TestRunner.h"

namespace vantrel {

// Runs a suite, listens to the run and keeps a per-case log for the report.
// Log lines end with CR LF.
class TTestReporter : public ITestListener {
 public:
  // Forgets the previous run, then runs test with fresh counters.
  void Run(TTest& test);
  // Empty before any run; otherwise the verdict, the counters and the log, without
  // trailing line breaks.
  void GetReport(std::string& text) const;
  // A run was made and had neither failures nor errors (ignored and skipped cases allowed).
  bool WasSuccessful() const;

  void AddText(const std::string& text) { FLog += text; }
  void AddLine(const std::string& text) { FLog += text + "\r\n"; }
  // The names of the entered suites but the outermost, each followed by ".", then the case's name.
  std::string GetTestPath(const TTest& test) const;

  const std::string& Log() const { return FLog; }
  bool LastTestOK() const { return FLastTestOK; }
  const TTestResult* TestResult() const { return FTestResult.get(); }
  const std::vector<const TTestSuite*>& SuiteStack() const { return FSuiteStack; }

  void SuiteStarted(const TTestSuite& suite) override;
  void SuiteEnded(const TTestSuite& suite) override;
  void TestStarted(const TTestCase& test) override;
  void TestEnded(const TTestCase& test) override;
  void TestFailed(const TTestCase& test, const TTestFailure& failure) override;
  void TestErrored(const TTestCase& test, const TTestFailure& error) override;

 private:
  void AddFailureLines(const char* verdict, const TTestFailure& failure);

  std::string FLog;
  bool FLastTestOK = false;
  std::unique_ptr<TTestResult> FTestResult;
  std::vector<const TTestSuite*> FSuiteStack;
};

}  // namespace vantrel
