/*
 * Reads and writes INI text. The reader's constructor parses everything at once into a flat list
 * of entries with folded names and trimmed values; every later read goes through ReadValue, which
 * folds the wanted names the same way and searches that list from the front. The typed reads
 * convert the text found or fall back to the default. The writer sends each line straight to its
 * stream, so the section header has to be written before its keys.
 */
#include "settings/IniFile.h"

#include <charconv>
#include <initializer_list>
#include <string>

namespace vantrel {

namespace {

bool IsBlank(char c) {
  // Without the unsigned cast, bytes of UTF-8 text from 0x80 up could be negative and pass as
  // blanks.
  const auto byte = static_cast<unsigned char>(c);
  return byte <= 0x20 || byte == 0x7F;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string FoldCase(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return result;
}

}  // namespace

// "+5" gives 5, while "+-5" keeps its plus and is refused by from_chars.
std::optional<int32_t> ParseInt32(std::string_view text) {
  // from_chars takes a leading "-" but not "+".
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') text.remove_prefix(1);
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  // The end check refuses trailing text, so "12px" is no number.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

TIniReader::TIniReader(std::string_view text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // Unset until a header is met, which differs from "[]", a section with an empty name.
  std::optional<std::string> section;
  while (!text.empty()) {
    // CR LF needs no special case: CR ends the line and LF then yields an empty one, which is
    // skipped.
    const size_t end = text.find_first_of("\r\n");
    const std::string_view line = Trim(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      // A broken header ("[General") is skipped and leaves the current section as it is.
      if (line.back() == ']') section = FoldCase(Trim(line.substr(1, line.size() - 2)));
      continue;
    }
    const size_t equals = line.find('=');
    if (!section || equals == std::string_view::npos) continue;
    const std::string_view key = Trim(line.substr(0, equals));
    if (key.empty()) continue;
    // The entry owns copies, since the text may be gone after construction, as in FromStream.
    // "a=b=c" gives key "a" and value "b=c".
    FEntries.push_back({*section, FoldCase(key), std::string(Trim(line.substr(equals + 1)))});
  }
}

TIniReader TIniReader::FromStream(TStream& stream) {
  const std::vector<uint8_t> bytes = stream.ReadRemaining();
  return TIniReader(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::optional<std::string> TIniReader::ReadValue(std::string_view section, std::string_view key) const {
  const std::string foldedSection = FoldCase(section);
  const std::string foldedKey = FoldCase(key);
  for (const TEntry& entry : FEntries)
    if (entry.Section == foldedSection && entry.Key == foldedKey) return entry.Value;
  return std::nullopt;
}

std::string TIniReader::ReadString(std::string_view section, std::string_view key,
                                   const std::string& defaultValue) const {
  // A key that is present with an empty value gives empty text, not the default.
  return ReadValue(section, key).value_or(defaultValue);
}

int32_t TIniReader::ReadInteger(std::string_view section, std::string_view key, int32_t defaultValue) const {
  const std::optional<std::string> value = ReadValue(section, key);
  if (!value) return defaultValue;
  return ParseInt32(*value).value_or(defaultValue);
}

bool TIniReader::ReadBool(std::string_view section, std::string_view key, bool defaultValue) const {
  const std::optional<std::string> value = ReadValue(section, key);
  if (!value || value->empty()) return defaultValue;
  return value->front() == '1';
}

void TIniWriter::WriteLine(std::initializer_list<std::string_view> pieces) {
  std::string line;
  for (std::string_view piece : pieces) line.append(piece);
  line.append("\r\n");
  FStream.Write(line.data(), line.size());
}

void TIniWriter::WriteSection(std::string_view section) { WriteLine({"[", section, "]"}); }

void TIniWriter::WriteString(std::string_view key, std::string_view value) { WriteLine({key, "=", value}); }

void TIniWriter::WriteInteger(std::string_view key, int32_t value) { WriteString(key, std::to_string(value)); }

void TIniWriter::WriteBool(std::string_view key, bool value) { WriteString(key, value ? "1" : "0"); }

}  // namespace vantrel
