#pragma once

#include <QString>

#include "platform/ResourceString.h"

namespace vantrel {

// A module text as the windows show it.
inline QString QtText(const TResourceString& text) {
  return QString::fromStdString(text.Text());
}

}  // namespace vantrel
