#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/Exception.h"

namespace vantrel {

// A translation or header file that cannot be opened, is too large or cannot be read.
class EFileError : public Exception {
 public:
  using Exception::Exception;
};

// Translation files are small text files; anything larger is refused before it is
// parsed, so that a stray file in the languages folder can neither exhaust memory
// nor keep start-up busy.
inline constexpr std::size_t MaxTranslationFileSize = std::size_t{16} << 20;

// The whole content of a regular file of at most maxSize bytes. Raises EFileError with
// "Unable to open file "<name>": <reason>" (a FIFO, a device or a folder too, at once) or
// "The file "<name>" is larger than 16 MiB".
std::string ReadTextFile(const std::string& fileName, std::size_t maxSize = MaxTranslationFileSize);

// Splits text into lines; CR, LF and CR LF each end a line. A last line without
// a line break counts; an empty text has no lines.
std::vector<std::string_view> SplitLines(std::string_view text);

// Unescapes the text of one quoted PO string: \" gives ", \\ gives \, \n gives
// CR LF, \t gives a tab; a backslash before any other character is dropped and
// the character kept.
std::string UnescapePOString(std::string_view text);
// The inverse for writing templates: line breaks (CR LF, LF or CR) become \n.
std::string EscapePOString(std::string_view text);

// One entry of a catalogue.
struct TPOEntry {
  std::string Identifier;  // the reference comment, ':' read as '.'
  std::string Context;     // msgctxt
  std::string MsgId;
  std::string MsgStr;
  std::string Flags;  // the flags comment as written, e.g. "fuzzy, c-format"
  bool HasFlag(std::string_view flag) const;
};

// Every entry of a PO text as written, the header and unusable ones included
// (for checking translation files).
std::vector<TPOEntry> ParsePOEntries(std::string_view text);

// A gettext PO catalogue read by the rules of the program's translator: only
// entries with a reference comment and a non-empty msgstr are kept; the header
// entry (empty msgid) is no translation.
class TPOFile {
 public:
  TPOFile() = default;
  // Reads the file (at most MaxTranslationFileSize bytes); raises EFileError.
  explicit TPOFile(const std::string& fileName);

  void LoadFromText(std::string_view text);

  // The translation of a text: the entry whose identifier equals the given one
  // without regard to case, else the entry whose msgid equals the English text
  // exactly, else, for a caption with a mnemonic ("&File"), the entry whose msgid is the
  // caption without it ("File"). No entry, or an entry flagged "fuzzy" or "badformat": the
  // English text.
  // A translation whose placeholders differ from the English text's (KeepsPlaceholders)
  // is not used either: the English text stands, with one note on standard error.
  std::string Translate(const std::string& identifier, const std::string& english) const;

  const std::vector<TPOEntry>& Entries() const { return FEntries; }
  // The file the catalogue was read from; empty for one loaded from a text.
  const std::string& FileName() const { return FFileName; }

 private:
  void NoteRefusedTranslation(const std::string& identifier) const;

  std::string FFileName;
  std::vector<TPOEntry> FEntries;
  mutable std::mutex FNotedMutex;
  mutable std::unordered_set<std::string> FNoted;              // lower-case identifiers already noted
  std::unordered_map<std::string, std::size_t> FByIdentifier;  // lower-case identifier -> first entry
  std::unordered_map<std::string, std::size_t> FByMsgId;       // msgid -> first entry
};

// A caption without its mnemonic marker: "&File" gives "File", "&&" one "&".
std::string WithoutMnemonic(std::string_view caption);

// ASCII lower and upper case; identifiers, codes and keys are ASCII.
std::string LowerCaseAscii(std::string_view text);
std::string UpperCaseAscii(std::string_view text);
bool SameTextAscii(std::string_view a, std::string_view b);

}  // namespace vantrel
