#pragma once

#include <stdexcept>
#include <string>

namespace vantrel {

// Base of every error the program raises on purpose; carries a finished message.
class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

// Floating-point faults that C++ does not raise by itself ("Division by zero",
// "Invalid floating point operation"); raised explicitly where arithmetic could fault.
class EMathError : public Exception {
public:
  using Exception::Exception;
};

// ": " and the system's text for an errno value (": Permission denied"), to end a message
// that says what failed with why.
std::string SystemReason(int error);

// A stream could not be opened, read or written.
class EStreamError : public Exception {
public:
  using Exception::Exception;
};

}  // namespace vantrel
