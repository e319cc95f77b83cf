#pragma once

#include <string>
#include <vector>

namespace vantrel {

// The paths of a --files-from list, in order: separated by line ends, or by NUL bytes when
// nulSeparated (so that any name, one holding a line end included, can be listed). The bytes of
// each name are kept as they are (no trimming, no decoding); empty entries name nothing and are
// dropped. In a list of lines, a CR before the line end is dropped (CRLF lists), a line of
// blanks only is dropped, and a NUL byte is an error naming its line. "-" reads standard input
// to its end. Throws EUsageError when the list cannot be read or holds a NUL in a line.
std::vector<std::string> ReadFileList(const std::string& listName, bool nulSeparated);

}  // namespace vantrel
