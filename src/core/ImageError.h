#pragma once

#include "platform/Exception.h"

namespace vantrel {

// Errors of the image core: "Unknown image format: %s", "No class for image
// format tag (%d)", "Unknown image fit (%d)", "Unknown image name tag (%d)".
class EImageError : public Exception {
public:
  using Exception::Exception;
};

}  // namespace vantrel
