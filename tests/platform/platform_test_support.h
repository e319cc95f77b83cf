#pragma once

#include "support/ScratchFolder.h"

namespace vantrel::testing {

using TScratchDir = TScratchFolder;

}  // namespace vantrel::testing
