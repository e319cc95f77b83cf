#pragma once

#include <string>

namespace vantrel::testing {

// The report of a run in which all fifteen fit cases pass, written out from its rules.
inline std::string PassingFitReport() {
  std::string report = "SUCCESS\r\n\r\nTests: 15\r\nFailures: 0\r\nErrors: 0\r\nIgnored: 0\r\nSkipped: 0\r\n\r\n";
  for (int i = 1; i <= 15; ++i) {
    if (i > 1) report += "\r\n";
    report += "TTestImageRefit.Test" + std::to_string(i) + " ... OK";
  }
  return report;
}

}  // namespace vantrel::testing
