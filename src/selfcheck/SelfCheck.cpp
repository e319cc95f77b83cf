#include "selfcheck/SelfCheck.h"

#include <memory>

#include "selfcheck/ImageToolsTests.h"
#include "selfcheck/TestReporter.h"

namespace vantrel {

TTestSuite& SelfCheckSuites() {
  // Built on first use rather than by a static registrar, which the linker could drop
  // from a static library.
  static const std::unique_ptr<TTestSuite> root = [] {
    auto suite = std::make_unique<TTestSuite>("All Tests");
    suite->AddTest(std::make_unique<TTestImageRefit>());
    return suite;
  }();
  return *root;
}

bool RunSelfCheck(std::string& report) {
  TTestReporter reporter;
  reporter.Run(SelfCheckSuites());
  reporter.GetReport(report);
  return reporter.WasSuccessful();
}

}  // namespace vantrel
