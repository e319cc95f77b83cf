/*
 * Runs a tree of suites and cases and collects what goes wrong. A suite passes the TTestResult
 * down to its parts, a case hands itself back to TTestResult::Run, and there the body is executed,
 * its exceptions are sorted into failures, ignored cases and errors, and the listeners are told.
 * The recorded entries point at their cases and do not own them.
 */
#include "selfcheck/TestRunner.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <typeinfo>

namespace vantrel {

void TTestCase::Run(TTestResult& result) {
  result.Run(*this);
}

void TTestSuite::AddTestCase(std::string name, std::function<void()> body) {
  AddTest(std::make_unique<TTestCase>(std::move(name), std::move(body)));
}

int TTestSuite::CountTestCases() const {
  int count = 0;
  for (const auto& test : FTests) count += test->CountTestCases();
  return count;
}

void TTestSuite::Run(TTestResult& result) {
  result.StartTestSuite(*this);
  for (const auto& test : FTests) test->Run(result);
  result.EndTestSuite(*this);
}

void TTestResult::Notify(const std::function<void(ITestListener&)>& call) {
  for (ITestListener* listener : FListeners) call(*listener);
}

void TTestResult::StartTestSuite(const TTestSuite& suite) {
  Notify([&](ITestListener& l) { l.SuiteStarted(suite); });
}

void TTestResult::EndTestSuite(const TTestSuite& suite) {
  Notify([&](ITestListener& l) { l.SuiteEnded(suite); });
}

void TTestResult::Run(TTestCase& test) {
  // A skipped case sends no events and is not part of FRunTests.
  if (FSkipList.count(&test) != 0) {
    ++FSkippedTests;
    return;
  }
  ++FRunTests;
  Notify([&](ITestListener& l) { l.TestStarted(test); });
  try {
    test.RunTest();
  } catch (const EAssertionFailedError& e) {
    // EIgnoredTest derives from EAssertionFailedError, so this handler receives both and the
    // dynamic type tells them apart.
    const bool ignored = dynamic_cast<const EIgnoredTest*>(&e) != nullptr;
    const TTestFailure failure{&test, CurrentExceptionClassName(), e.what(), ignored};
    (ignored ? FIgnoredTests : FFailures).push_back(failure);
    Notify([&](ITestListener& l) { l.TestFailed(test, failure); });
  } catch (...) {
    // Any other error is the case's error, and the run goes on.
    std::string message;
    // Rethrowing lets the message be read from a std::exception; anything else keeps an empty
    // message. Once the inner handler ends, the original exception is current again, so its class
    // name can still be taken below.
    try {
      throw;
    } catch (const std::exception& e) {
      message = e.what();
    } catch (...) {
    }
    const TTestFailure error{&test, CurrentExceptionClassName(), message, false};
    FErrors.push_back(error);
    Notify([&](ITestListener& l) { l.TestErrored(test, error); });
  }
  Notify([&](ITestListener& l) { l.TestEnded(test); });
}

std::string CurrentExceptionClassName() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (type == nullptr) return std::string();
  int status = 0;
  // __cxa_demangle allocates its result with malloc, hence std::free as the deleter.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                   std::free);
  std::string name = status == 0 && demangled ? demangled.get() : type->name();
  // The program's own classes are known without their namespace.
  const std::string ownNamespace = "vantrel::";
  if (name.starts_with(ownNamespace)) name.erase(0, ownNamespace.size());
  return name;
}

}  // namespace vantrel
