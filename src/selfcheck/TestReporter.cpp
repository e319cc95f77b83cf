/*
 * Turns the events of a test run into a text log and a verdict. Run attaches the reporter to a
 * fresh TTestResult and starts the test; the suite events keep a stack of entered suites, from
 * which each case's path is built, and the case events write the log. GetReport then puts the
 * counters ahead of that log.
 */
#include "selfcheck/TestReporter.h"

#include "platform/Format.h"

namespace vantrel {

void TTestReporter::Run(TTest& test) {
  FLog.clear();
  FSuiteStack.clear();
  FTestResult = std::make_unique<TTestResult>();
  FTestResult->AddListener(this);
  test.Run(*FTestResult);
}

void TTestReporter::GetReport(std::string& text) const {
  text.clear();
  if (!FTestResult) return;
  text = Format("%s\r\n\r\nTests: %d\r\nFailures: %d\r\nErrors: %d\r\nIgnored: %d\r\nSkipped: %d",
                WasSuccessful() ? "SUCCESS" : "FAILED", FTestResult->RunTests(),
                static_cast<int>(FTestResult->Failures().size()), static_cast<int>(FTestResult->Errors().size()),
                static_cast<int>(FTestResult->IgnoredTests().size()), FTestResult->NumberOfSkippedTests());
  text += "\r\n\r\n";
  text += FLog;
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.pop_back();
}

bool TTestReporter::WasSuccessful() const {
  return FTestResult && FTestResult->WasSuccessful();
}

// With "All Tests" and TTestImageRefit entered, Test1 gives "TTestImageRefit.Test1".
std::string TTestReporter::GetTestPath(const TTest& test) const {
  std::string path;
  // The outermost suite is the list of all suites; its name says nothing about the case.
  for (size_t i = 1; i < FSuiteStack.size(); ++i) {
    const std::string& name = FSuiteStack[i]->TestName();
    if (!name.empty()) path += name + ".";
  }
  return path + test.TestName();
}

void TTestReporter::SuiteStarted(const TTestSuite& suite) {
  FSuiteStack.push_back(&suite);
}

void TTestReporter::SuiteEnded(const TTestSuite&) {
  if (!FSuiteStack.empty()) FSuiteStack.pop_back();
}

void TTestReporter::TestStarted(const TTestCase& test) {
  FLastTestOK = true;
  // No line break here: the verdict from TestEnded or AddFailureLines finishes the same line.
  AddText(GetTestPath(test) + " ... ");
}

// This event also follows a failure or an error, so OK is written when nothing has cleared the
// flag since TestStarted.
void TTestReporter::TestEnded(const TTestCase&) {
  if (FLastTestOK) AddLine("OK");
}

void TTestReporter::TestFailed(const TTestCase&, const TTestFailure& failure) {
  // Ignored cases arrive here too, since TTestResult reports them through TestFailed.
  AddFailureLines(failure.IsIgnoredTest ? "Ignored" : "Failed", failure);
}

void TTestReporter::TestErrored(const TTestCase&, const TTestFailure& error) {
  AddFailureLines("Error", error);
}

void TTestReporter::AddFailureLines(const char* verdict, const TTestFailure& failure) {
  FLastTestOK = false;
  AddLine(Format("%s (%s)", verdict, failure.ExceptionClassName.c_str()));
  AddLine(">" + failure.ExceptionMessage);
}

}  // namespace vantrel
