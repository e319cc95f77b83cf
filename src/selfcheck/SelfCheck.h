#pragma once

#include <string>

#include "selfcheck/TestRunner.h"

namespace vantrel {

// The program's list of self-check suites, built on first use; TTestImageRefit is its
// only suite. Main thread only.
TTestSuite& SelfCheckSuites();

// Runs every self-check suite; report gets the reporter's text. True when all passed.
bool RunSelfCheck(std::string& report);

}  // namespace vantrel
