#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Exception.h"

namespace vantrel {

// A check that did not hold; its message says what was found.
class EAssertionFailedError : public Exception {
 public:
  using Exception::Exception;
};

// Raised by a case to mark itself ignored; counted apart from the failures.
class EIgnoredTest : public EAssertionFailedError {
 public:
  using EAssertionFailedError::EAssertionFailedError;
};

class TTestCase;
class TTestResult;
class TTestSuite;

// A case or a suite of them.
class TTest {
 public:
  explicit TTest(std::string name) : FTestName(std::move(name)) {}
  virtual ~TTest() = default;
  TTest(const TTest&) = delete;
  TTest& operator=(const TTest&) = delete;

  const std::string& TestName() const { return FTestName; }
  virtual int CountTestCases() const = 0;
  virtual void Run(TTestResult& result) = 0;

 private:
  std::string FTestName;
};

// One case: a named body that throws EAssertionFailedError when its check fails.
class TTestCase : public TTest {
 public:
  TTestCase(std::string name, std::function<void()> body) : TTest(std::move(name)), FBody(std::move(body)) {}

  int CountTestCases() const override { return 1; }
  void Run(TTestResult& result) override;
  void RunTest() const { FBody(); }

 private:
  std::function<void()> FBody;
};

// Owns its parts and runs them in the order they were added.
class TTestSuite : public TTest {
 public:
  using TTest::TTest;

  void AddTest(std::unique_ptr<TTest> test) { FTests.push_back(std::move(test)); }
  void AddTestCase(std::string name, std::function<void()> body);
  const std::vector<std::unique_ptr<TTest>>& Tests() const { return FTests; }

  int CountTestCases() const override;
  void Run(TTestResult& result) override;

 private:
  std::vector<std::unique_ptr<TTest>> FTests;
};

// A failure or an error of one case. The kind is the error's class name, for example
// "EAssertionFailedError" or "EImageError".
struct TTestFailure {
  const TTestCase* FailedTest = nullptr;
  std::string ExceptionClassName;
  std::string ExceptionMessage;
  bool IsIgnoredTest = false;
};

// Told about a run as it goes: a suite is started, its parts run, then it is ended;
// a case is started, run (failed or errored at most once) and ended.
class ITestListener {
 public:
  virtual ~ITestListener() = default;
  virtual void SuiteStarted(const TTestSuite& suite) = 0;
  virtual void SuiteEnded(const TTestSuite& suite) = 0;
  virtual void TestStarted(const TTestCase& test) = 0;
  virtual void TestEnded(const TTestCase& test) = 0;
  virtual void TestFailed(const TTestCase& test, const TTestFailure& failure) = 0;
  virtual void TestErrored(const TTestCase& test, const TTestFailure& error) = 0;
};

// The counters of one run; notifies its listeners (not owned) in the order they were added.
class TTestResult {
 public:
  void AddListener(ITestListener* listener) { FListeners.push_back(listener); }
  // A case on this list is not run and counts as skipped.
  void AddToSkipList(const TTestCase* test) { FSkipList.insert(test); }

  int RunTests() const { return FRunTests; }
  const std::vector<TTestFailure>& Failures() const { return FFailures; }
  const std::vector<TTestFailure>& Errors() const { return FErrors; }
  const std::vector<TTestFailure>& IgnoredTests() const { return FIgnoredTests; }
  int NumberOfSkippedTests() const { return FSkippedTests; }
  bool WasSuccessful() const { return FFailures.empty() && FErrors.empty(); }

  // Runs one case; whatever leaves it is caught, counted and reported.
  void Run(TTestCase& test);
  void StartTestSuite(const TTestSuite& suite);
  void EndTestSuite(const TTestSuite& suite);

 private:
  void Notify(const std::function<void(ITestListener&)>& call);

  std::vector<ITestListener*> FListeners;
  std::set<const TTestCase*> FSkipList;
  int FRunTests = 0;
  std::vector<TTestFailure> FFailures;
  std::vector<TTestFailure> FErrors;
  std::vector<TTestFailure> FIgnoredTests;
  int FSkippedTests = 0;
};

// The class name of the exception being handled, as the program names it ("EImageError",
// "std::bad_alloc"). Only meaningful inside a catch block.
std::string CurrentExceptionClassName();

}  // namespace vantrel
