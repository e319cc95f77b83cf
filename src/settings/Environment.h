#pragma once

#include <functional>
#include <string>

namespace vantrel {

// Looks up an environment variable; empty text when it is not set or set to
// nothing. Tests pass their own table in place of the process environment.
using TEnvironment = std::function<std::string(const std::string& name)>;

// The process environment (getenv).
std::string ProcessEnvironment(const std::string& name);

// Replaces every %NAME% whose variable has a non-empty value by that value,
// scanning left to right; an inserted value is never scanned again. A name
// without a value, an empty name ("%%") and an unpaired "%" stay in place, or
// with dropUnresolved a %NAME% pair without a value is deleted.
std::string ExpandEnvVars(const std::string& text, bool dropUnresolved);
std::string ExpandEnvVars(const std::string& text, bool dropUnresolved, const TEnvironment& environment);

}  // namespace vantrel
