#pragma once

#include <string>

namespace vantrel {

// File-name parts of the image core. On Linux "/" is the only folder delimiter and
// there are no drives: "\" and ":" are ordinary characters of a name.
inline constexpr char PathDelimiter = '/';

// The text after the last delimiter.
std::string ExtractFileName(const std::string& path);
// The text from the last "." of the file name to the end, dot included; "" without one.
std::string ExtractFileExt(const std::string& path);
// The path up to and including the last delimiter; "" without one.
std::string ExtractFilePath(const std::string& path);
// The folder without its trailing delimiter, except for the root, which keeps its "/".
std::string ExtractFileDir(const std::string& path);
// The file name without its last extension (my.photo.jpg -> my.photo, .jpg -> "").
std::string ExtractFileNameWithoutExt(const std::string& path);

// Removes leading and trailing blanks, drops "." segments, lets each ".." cancel the
// segment before it and collapses doubled delimiters. A ".." right below the root is
// dropped (the root's parent is the root); leading ".." of a relative path stay.
std::string TidyPath(const std::string& path);

// The path made absolute against the current folder, bytes kept and "." segments dropped;
// ".." stays, since behind a link it leads elsewhere than to the folder above in the text.
// A trailing "/" is kept. The path as given when the current folder cannot be read.
std::string AbsolutePath(const std::string& path);

// The folder of fileName below root, as text ("2024/trip" for /photos/2024/trip/x.jpg below
// /photos): "" when root is empty, when the file lies right in it, or when fileName is not
// below root. "." and ".." segments are left out, so the result never leads above root.
std::string SubfolderBelow(const std::string& root, const std::string& fileName);

}  // namespace vantrel
