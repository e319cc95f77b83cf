#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Stream.h"

namespace vantrel {

// INI text as the settings file uses it, read with fixed rules:
// - lines end with LF, CR LF or CR; a leading UTF-8 byte order mark is skipped;
// - blanks (bytes up to 0x20, and DEL) around lines, keys and values are ignored;
// - "[name]" opens a section; lines starting with ";" or "#" are comments;
// - the first "=" separates key from value; a line without "=" is ignored;
// - section and key names are matched without regard to ASCII letter case;
// - keys before the first section belong to no section and cannot be read;
// - there are no continuation lines: a value may end with a backslash;
// - when a key occurs more than once in a section, the first occurrence counts.
class TIniReader {
public:
  explicit TIniReader(std::string_view text);
  static TIniReader FromStream(TStream& stream);

  // The value as found, or nullopt when the key is missing.
  std::optional<std::string> ReadValue(std::string_view section, std::string_view key) const;

  // Each read gives the default when the key is missing or its value is not of the kind.
  std::string ReadString(std::string_view section, std::string_view key, const std::string& defaultValue) const;
  // Optional sign and decimal digits only, in the range of int32.
  int32_t ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const;
  // A non-empty value is true exactly when its first character is "1".
  bool ReadBool(std::string_view section, std::string_view key, bool defaultValue) const;

private:
  struct TEntry {
    std::string Section;  // folded to lower case
    std::string Key;      // folded to lower case
    std::string Value;
  };
  std::vector<TEntry> FEntries;
};

// Writes INI text: every line ends with CR LF, no spaces around "=", values verbatim.
class TIniWriter {
public:
  explicit TIniWriter(TStream& stream) : FStream(stream) {}

  void WriteSection(std::string_view section);
  void WriteString(std::string_view key, std::string_view value);
  void WriteInteger(std::string_view key, int32_t value);
  void WriteBool(std::string_view key, bool value);

private:
  void WriteLine(std::initializer_list<std::string_view> pieces);
  TStream& FStream;
};

// Decimal int32 with an optional sign; nullopt for anything else or out of range.
std::optional<int32_t> ParseInt32(std::string_view text);

}  // namespace vantrel
