#pragma once

#include <string>

namespace vantrel {

// The text a window shows for one of its properties: the installed
// translator's entry for the identifier (for example
// "TFORMMAIN.ACTIONADDFILES.CAPTION"), else the English text. Windows call
// this for every text while they are built, before they add texts of their own.
std::string TranslateWindowText(const std::string& identifier, const std::string& english);

}  // namespace vantrel
