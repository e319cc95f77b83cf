#pragma once

#include <string>

namespace vantrel {

// printf-style formatting into a std::string; messages keep their %s / %d form.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace vantrel
