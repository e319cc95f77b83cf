#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// Whether a translation keeps the placeholders of the English text it replaces, so that
// the program may use it wherever it uses the English one. Qt's own texts (identifiers
// "lclstrconsts.*") carry Qt's markers ("%1", "%L2", "%n"), in any order; every other text
// with a directive is a printf format to the program: the same directives in the same order,
// no "%n". A text without one is no format, and any translation of it keeps its placeholders.
bool KeepsPlaceholders(std::string_view identifier, std::string_view english, std::string_view translation);

// Qt's markers in one text are those of the other, each as often.
bool SameQtPlaceholders(std::string_view original, std::string_view translation);

}  // namespace vantrel
