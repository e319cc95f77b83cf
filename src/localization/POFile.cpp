/*
 * Turns the text of a PO catalogue into entries in memory and looks up translations in them,
 * falling back to the English text when none can be used. Loading reads the file whole, splits it
 * into lines, builds entries through a line-by-line state machine and keeps the usable ones in a
 * vector. Two hash maps hold positions in that vector, one by lower-cased identifier and one by
 * msgid, so the three are always rebuilt together. Lookup goes through those maps, then checks
 * flags and placeholders before handing out a translation. Refused identifiers are remembered
 * under a mutex, the one state that a const lookup changes.
 */
#include "localization/POFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "localization/PlaceholderCheck.h"

namespace vantrel {

std::string LowerCaseAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return result;
}

std::string UpperCaseAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return result;
}

// Only A to Z are folded; other bytes, including those of UTF-8 letters such as "É" and "é", must
// match exactly. The result does not depend on the process locale.
bool SameTextAscii(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string ReadTextFile(const std::string& fileName, std::size_t maxSize) {
  // O_NONBLOCK: a FIFO in the languages folder must not keep the program waiting for a writer.
  const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) throw EFileError("Unable to open file \"" + fileName + "\": " + std::strerror(errno));
  // Declared right after the open succeeded, so each later throw and the normal return close the
  // descriptor.
  struct Closer {
    int Fd;
    ~Closer() { ::close(Fd); }
  } closer{fd};
  struct stat info {};
  // Asks the open descriptor, not the path, so the type and size belong to the very file that is
  // read below even if the path is replaced meanwhile.
  if (::fstat(fd, &info) != 0) throw EFileError("Unable to open file \"" + fileName + "\": " + std::strerror(errno));
  if (S_ISDIR(info.st_mode)) throw EFileError("Unable to open file \"" + fileName + "\": Is a directory");
  if (!S_ISREG(info.st_mode)) throw EFileError("Unable to open file \"" + fileName + "\": Not a regular file");
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  const std::string tooLarge =
      "The file \"" + fileName + "\" is larger than " + std::to_string(maxSize >> 20) + " MiB and is not read";
  // Refuses a file already known to be too large before any of it is read; the loop below repeats
  // the check on the bytes that really arrive.
  if (static_cast<std::size_t>(info.st_size) > maxSize) throw EFileError(tooLarge);
  // Read up to one byte beyond the limit: a growing file has no trustworthy size.
  std::string content;
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count < 0) {
      // A signal interrupted the read before any data came; nothing is lost, so the read is
      // repeated.
      if (errno == EINTR) continue;
      throw EFileError("Unable to read file \"" + fileName + "\": " + std::strerror(errno));
    }
    if (count == 0) break;
    // Checked before appending, so the content never grows past maxSize; a file of exactly maxSize
    // bytes is still accepted.
    if (content.size() + static_cast<std::size_t>(count) > maxSize) throw EFileError(tooLarge);
    content.append(buffer, static_cast<std::size_t>(count));
  }
  return content;
}

// The views point into the given text, which must outlive them. Empty lines are kept, because the
// parser needs them as entry separators: "a\r\n\r\nb" gives "a", "" and "b".
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::string UnescapePOString(std::string_view text) {
  std::string result;
  result.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      result += text[i];
      continue;
    }
    // Stepping onto the escaped character consumes it together with its backslash. Two backslashes
    // followed by n therefore give one backslash and an n, not a line break.
    if (++i == text.size()) break;  // a lone backslash at the end is dropped
    switch (text[i]) {
      case 'n':
        result += "\r\n";
        break;
      case 't':
        result += '\t';
        break;
      default:  // \" \\ and any other character: the character itself
        result += text[i];
        break;
    }
  }
  return result;
}

// Escaping and unescaping again does not restore the kind of line break: a lone LF becomes \n here
// and comes back from UnescapePOString as CR LF.
std::string EscapePOString(std::string_view text) {
  std::string result;
  result.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '"':
        result += "\\\"";
        break;
      case '\\':
        result += "\\\\";
        break;
      case '\t':
        result += "\\t";
        break;
      case '\r':
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        result += "\\n";
        break;
      case '\n':
        result += "\\n";
        break;
      default:
        result += c;
        break;
    }
  }
  return result;
}

bool TPOEntry::HasFlag(std::string_view flag) const {
  std::size_t start = 0;
  // The comparison includes the end so that an empty piece after a final comma is still visited.
  // For "fuzzy, c-format" (15 characters) the pieces start at 0 and 6; the next start, 16, ends
  // the loop.
  while (start <= Flags.size()) {
    std::size_t end = Flags.find(',', start);
    if (end == std::string::npos) end = Flags.size();
    std::string_view item(Flags.data() + start, end - start);
    while (!item.empty() && static_cast<unsigned char>(item.front()) <= ' ') item.remove_prefix(1);
    while (!item.empty() && static_cast<unsigned char>(item.back()) <= ' ') item.remove_suffix(1);
    if (SameTextAscii(item, flag)) return true;
    start = end + 1;
  }
  return false;
}

namespace {

bool StartsWith(std::string_view line, std::string_view prefix) {
  return line.substr(0, prefix.size()) == prefix;
}

// The text of the quoted string on a line, from behind its first double quote to
// its last one (or to the end of the line when it is not closed), unescaped.
std::string QuotedText(std::string_view line) {
  const std::size_t open = line.find('"');
  if (open == std::string_view::npos) return {};
  std::string_view rest = line.substr(open + 1);
  const std::size_t close = rest.rfind('"');
  // A closing quote escaped by a backslash is no closing quote.
  if (close != std::string_view::npos) {
    // An even run of backslashes consists of escaped backslashes and leaves the quote a real one;
    // an odd run escapes it. With one backslash before the last quote the string counts as
    // unclosed and the quote stays in the text; with two, the quote closes it.
    std::size_t backslashes = 0;
    for (std::size_t i = close; i > 0 && rest[i - 1] == '\\'; --i) ++backslashes;
    if (backslashes % 2 == 0) rest = rest.substr(0, close);
  }
  return UnescapePOString(rest);
}

// Whether a keyword stands at the start of the line, followed by a space, a tab or a quote.
bool IsKeyword(std::string_view line, std::string_view keyword) {
  // Requiring a separator behind the keyword keeps "msgid" from matching a "msgid_plural" line, so
  // the order in which the parser tests the two does not matter.
  if (!StartsWith(line, keyword) || line.size() == keyword.size()) return false;
  const char next = line[keyword.size()];
  return next == ' ' || next == '\t' || next == '"';
}

}  // namespace

TPOFile::TPOFile(const std::string& fileName) : FFileName(fileName) {
  LoadFromText(ReadTextFile(fileName));
}

void TPOFile::LoadFromText(std::string_view text) {
  FEntries.clear();
  FByIdentifier.clear();
  FByMsgId.clear();
  for (TPOEntry& entry : ParsePOEntries(text)) {
    if (entry.Identifier.empty() || entry.MsgId.empty() || entry.MsgStr.empty()) continue;
    // The maps store positions, not pointers, since the vector may move its entries as it grows.
    // The position is taken before the push, and the entry is moved only after both keys were read
    // from it.
    const std::size_t index = FEntries.size();
    // try_emplace leaves an existing key alone, so among duplicates the first entry wins; later
    // ones stay in FEntries.
    FByIdentifier.try_emplace(LowerCaseAscii(entry.Identifier), index);
    FByMsgId.try_emplace(entry.MsgId, index);
    FEntries.push_back(std::move(entry));
  }
}

std::vector<TPOEntry> ParsePOEntries(std::string_view text) {
  std::vector<TPOEntry> entries;

  enum class TField { None, Context, MsgId, MsgIdPlural, MsgStr, MsgStrOther };
  TPOEntry entry;
  bool hasMsgId = false;
  bool hasMsgStr = false;
  TField field = TField::None;

  auto flush = [&] {
    // An entry lacking its msgid or msgstr is dropped. The reset that follows is needed in both
    // cases, as the next entry is collected in the same variable.
    if (hasMsgId && hasMsgStr) entries.push_back(std::move(entry));
    entry = TPOEntry{};
    hasMsgId = hasMsgStr = false;
    field = TField::None;
  };

  for (std::string_view line : SplitLines(text)) {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (line.empty()) {
      // Without a msgid nothing is flushed, so a reference or flags comment separated from its
      // msgid by a blank line still belongs to that entry.
      if (hasMsgId) flush();
      field = TField::None;
      continue;
    }
    if (line.front() == '"') {
      // A continuation line extends the field opened last. Those of plural msgids and further
      // plural forms are read over, which keeps them out of MsgId and MsgStr.
      switch (field) {
        case TField::Context:
          entry.Context += QuotedText(line);
          break;
        case TField::MsgId:
          entry.MsgId += QuotedText(line);
          break;
        case TField::MsgStr:
          entry.MsgStr += QuotedText(line);
          break;
        default:
          break;
      }
      continue;
    }
    if (line.front() == '#') {
      // A comment after a complete entry begins the next one.
      if (hasMsgId) flush();
      field = TField::None;
      if (StartsWith(line, "#: ")) {
        // Only the first reference line names the entry, and it is taken whole: "#: unit1:title"
        // gives "unit1.title".
        if (entry.Identifier.empty()) {
          std::string_view reference = line.substr(3);
          while (!reference.empty() && static_cast<unsigned char>(reference.front()) <= ' ') reference.remove_prefix(1);
          while (!reference.empty() && static_cast<unsigned char>(reference.back()) <= ' ') reference.remove_suffix(1);
          entry.Identifier.assign(reference);
          for (char& c : entry.Identifier)
            if (c == ':') c = '.';
        }
      } else if (StartsWith(line, "#, ")) {
        // Several flags lines are joined with a comma, the separator HasFlag splits on.
        if (!entry.Flags.empty()) entry.Flags += ", ";
        entry.Flags.append(line.substr(3));
      }
      continue;
    }
    if (IsKeyword(line, "msgctxt")) {
      if (hasMsgId) flush();
      entry.Context = QuotedText(line.substr(7));
      field = TField::Context;
    } else if (IsKeyword(line, "msgid")) {
      if (hasMsgId) flush();
      hasMsgId = true;
      entry.MsgId = QuotedText(line.substr(5));
      field = TField::MsgId;
    } else if (IsKeyword(line, "msgid_plural")) {
      field = TField::MsgIdPlural;
    } else if (IsKeyword(line, "msgstr") || StartsWith(line, "msgstr[0]")) {
      if (!hasMsgId) {
        field = TField::None;
        continue;
      }
      // A second msgstr of one entry adds nothing: only the first counts.
      if (hasMsgStr) {
        // Leaving the MsgStr state matters here: otherwise the continuation lines of the ignored
        // msgstr would be appended to the first one.
        field = TField::MsgStrOther;
        continue;
      }
      hasMsgStr = true;
      // The text starts behind "msgstr[0]" (9 characters) or "msgstr" (6). Index 6 exists, because
      // IsKeyword demands a character after the keyword.
      entry.MsgStr = QuotedText(line.substr(line[6] == '[' ? 9 : 6));
      field = TField::MsgStr;
    } else if (StartsWith(line, "msgstr[")) {
      field = TField::MsgStrOther;
    } else {
      field = TField::None;
    }
  }
  // The last entry may have no blank line or comment behind it to end it.
  flush();
  return entries;
}

std::string WithoutMnemonic(std::string_view caption) {
  std::string text;
  text.reserve(caption.size());
  for (size_t i = 0; i < caption.size(); ++i) {
    // A marker at the very end has no letter to mark and is kept: "Save &" stays as it is.
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;  // "&&" stands for one "&"
    text += caption[i];
  }
  return text;
}

std::string TPOFile::Translate(const std::string& identifier, const std::string& english) const {
  const TPOEntry* found = nullptr;
  if (!identifier.empty()) {
    auto it = FByIdentifier.find(LowerCaseAscii(identifier));
    if (it != FByIdentifier.end()) found = &FEntries[it->second];
  }
  if (!found) {
    auto it = FByMsgId.find(english);
    if (it != FByMsgId.end()) found = &FEntries[it->second];
  }
  if (!found) {
    // A catalogue written for the captions without their mnemonics ("File" for "&File"); the
    // window then gives the translation a letter of its own.
    const std::string bare = WithoutMnemonic(english);
    // When the caption has no marker, the same msgid has just been looked up in vain, so the
    // search is not repeated.
    auto it = bare != english ? FByMsgId.find(bare) : FByMsgId.end();
    if (it != FByMsgId.end()) found = &FEntries[it->second];
  }
  // A flagged entry ends the lookup: one found by its identifier yields English even if another
  // entry with the same msgid would be usable.
  if (!found || found->HasFlag("fuzzy") || found->HasFlag("badformat")) return english;
  // The program formats the text with the English text's arguments: another set of
  // directives would read what was never passed.
  const std::string& key = identifier.empty() ? found->Identifier : identifier;
  if (!KeepsPlaceholders(key, english, found->MsgStr)) {
    NoteRefusedTranslation(key);
    return english;
  }
  return found->MsgStr;
}

void TPOFile::NoteRefusedTranslation(const std::string& identifier) const {
  {
    const std::lock_guard lock(FNotedMutex);
    // insert reports whether the identifier is new, so repeated lookups of one text, in whatever
    // letter case, print a single note. The lock ends with this block and is not held while
    // printing.
    if (!FNoted.insert(LowerCaseAscii(identifier)).second) return;
  }
  std::fprintf(stderr,
               "Vantrel: the translation of \"%s\"%s%s%s differs from the English text in its placeholders; the "
               "English text is used.\n",
               identifier.c_str(), FFileName.empty() ? "" : " in \"", FFileName.c_str(), FFileName.empty() ? "" : "\"");
}

}  // namespace vantrel
