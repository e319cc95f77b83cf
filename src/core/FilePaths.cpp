/*
 * Splits, tidies and relates paths as plain text; only AbsolutePath asks the system, for the
 * current folder. The Extract functions cut at two shared offsets, the start of the file name and
 * the start of its extension, so folder plus name, or name without extension plus extension, gives
 * back the same bytes. TidyPath and SubfolderBelow instead walk the segments between delimiters
 * and join those they keep.
 */
#include "core/FilePaths.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace vantrel {

namespace {
size_t FileNameStart(const std::string& path) {
  const size_t slash = path.rfind(PathDelimiter);
  return slash == std::string::npos ? 0 : slash + 1;
}

// A dot before the last delimiter belongs to a folder: "/a.b/c" has no extension, and the path's
// length is returned so that substr gives "".
size_t ExtensionStart(const std::string& path) {
  const size_t dot = path.rfind('.');
  return dot == std::string::npos || dot < FileNameStart(path) ? path.size() : dot;
}

// Control characters and the space; NUL is none, since no file name holds it and the naming
// code marks dots with it that are no steps through the folders.
bool IsBlank(char c) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 letters
  // at the ends would be trimmed as blanks.
  return c != '\0' && static_cast<unsigned char>(c) <= ' ';
}
}  // namespace

std::string ExtractFileName(const std::string& path) {
  return path.substr(FileNameStart(path));
}

std::string ExtractFileExt(const std::string& path) {
  return path.substr(ExtensionStart(path));
}

std::string ExtractFilePath(const std::string& path) {
  return path.substr(0, FileNameStart(path));
}

std::string ExtractFileDir(const std::string& path) {
  const size_t start = FileNameStart(path);
  if (start == 0) return {};
  if (start == 1) return path.substr(0, 1);  // the root keeps its delimiter
  return path.substr(0, start - 1);
}

std::string ExtractFileNameWithoutExt(const std::string& path) {
  const size_t start = FileNameStart(path);
  // The extension never starts before the name, so this length cannot wrap below zero.
  return path.substr(start, ExtensionStart(path) - start);
}

std::string TidyPath(const std::string& path) {
  size_t first = 0;
  size_t last = path.size();
  while (first < last && IsBlank(path[first])) ++first;
  while (last > first && IsBlank(path[last - 1])) --last;
  const std::string text = path.substr(first, last - first);
  if (text.empty()) return text;

  const bool absolute = text.front() == PathDelimiter;
  // A trailing delimiter names a folder; keep it so that the file-name part stays empty.
  const bool trailing = text.size() > 1 && text.back() == PathDelimiter;
  std::vector<std::string> segments;
  size_t position = 0;
  while (position <= text.size()) {
    size_t end = text.find(PathDelimiter, position);
    if (end == std::string::npos) end = text.size();
    std::string segment = text.substr(position, end - position);
    position = end + 1;
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      // A ".." kept earlier cannot be cancelled: "a/../../b" drops "a", keeps the second ".." and
      // gives "../b".
      if (!segments.empty() && segments.back() != "..") {
        segments.pop_back();
        continue;
      }
      if (absolute) continue;
    }
    segments.push_back(std::move(segment));
  }

  std::string result = absolute ? std::string(1, PathDelimiter) : std::string();
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) result += PathDelimiter;
    result += segments[i];
  }
  // With no segments left, a delimiter would turn "a/../" into the root, or double the root's own.
  if (trailing && !segments.empty()) result += PathDelimiter;
  return result;
}

std::string AbsolutePath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  if (error) return path;
  std::filesystem::path result;
  for (const std::filesystem::path& part : absolute)
    if (part != ".") result /= part;
  if (!absolute.has_filename()) result /= "";  // keep a trailing "/"
  return result.string();
}

std::string SubfolderBelow(const std::string& root, const std::string& fileName) {
  std::string prefix = root;
  while (prefix.size() > 1 && prefix.back() == PathDelimiter) prefix.pop_back();
  if (prefix.empty()) return {};
  if (prefix.back() != PathDelimiter) prefix += PathDelimiter;  // "/photos" is not the start of "/photos2/x"
  // Compared byte by byte, so both paths must be spelled alike; a fileName shorter than the prefix
  // simply differs.
  if (fileName.compare(0, prefix.size(), prefix) != 0) return {};
  const std::string below = fileName.substr(prefix.size());
  const size_t nameStart = below.rfind(PathDelimiter);
  if (nameStart == std::string::npos) return {};
  std::string result;
  size_t position = 0;
  while (position < nameStart) {
    size_t end = below.find(PathDelimiter, position);
    if (end == std::string::npos || end > nameStart) end = nameStart;
    const std::string segment = below.substr(position, end - position);
    position = end + 1;
    // A ".." is skipped without cancelling its predecessor: "a/../b/x.jpg" below root gives "a/b".
    if (segment.empty() || segment == "." || segment == "..") continue;
    if (!result.empty()) result += PathDelimiter;
    result += segment;
  }
  return result;
}

}  // namespace vantrel
