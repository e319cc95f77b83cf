// The translations shipped in data/Languages: complete, current and well-formed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "localization/Languages.h"
#include "localization/POFile.h"
#include "localization/PlaceholderCheck.h"
#include "localization_test_support.h"

using namespace vantrel;

namespace {

const std::filesystem::path LanguagesFolder = std::filesystem::path(VANTREL_FIXTURES_DIR) / "../../data/Languages";

// The printf conversions of a text in their order ("%s", "%d", "%lld" ...; "%%" is none).
std::vector<std::string> Placeholders(const std::string& text) {
  std::vector<std::string> result;
  // The bound i + 1 leaves room for the character after the sign, so a lone "%" at the end is
  // ignored.
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '%') continue;
    // Steps over both signs. Otherwise the second one in "100%% done" would be read with the space
    // as a flag, giving "% d".
    if (text[i + 1] == '%') {
      ++i;
      continue;
    }
    // j runs over flags, width, precision and length modifiers to the conversion letter. For
    // "%lld" at i = 0 it stops at 3, and substr(0, 4) takes the whole directive. Where no such
    // letter follows, as in "%FILE%", nothing is recorded.
    std::size_t j = i + 1;
    while (j < text.size() && std::strchr("-+ #0123456789.hlLzjt", text[j])) ++j;
    if (j < text.size() && std::strchr("diouxXeEfgGcsp", text[j])) {
      result.push_back(text.substr(i, j + 1 - i));
      i = j;
    }
  }
  return result;
}

// Indexes the template by identifier in lower case, without the header. emplace leaves an existing
// key alone, so the first of two entries with the same identifier counts. The entry is moved from
// only inside emplace, after its key has been made.
std::map<std::string, TPOEntry> TemplateEntries(const std::filesystem::path& file) {
  std::map<std::string, TPOEntry> entries;
  for (TPOEntry& entry : ParsePOEntries(ReadTextFile(file.string())))
    if (!entry.MsgId.empty()) entries.emplace(LowerCaseAscii(entry.Identifier), std::move(entry));
  return entries;
}

// Every problem of one translation against its template, one line each.
std::vector<std::string> Problems(const std::filesystem::path& translation, const std::filesystem::path& templ,
                                  bool programFile) {
  // Faults are collected as text and not asserted, so the same check can run on shipped files,
  // where the list must be empty, and on a faulty sample, where certain lines must appear.
  std::vector<std::string> problems;
  const std::string text = ReadTextFile(translation.string());
  const std::string code = TLanguages::GetLanguageCodeFromFileName(translation.string());
  if (code.empty()) problems.push_back("no language code in the file name");

  std::vector<std::string> header;
  if (!TLanguages::ReadPOHeaderFromText(text, header)) problems.push_back("no header entry");
  TLanguageInfo info;
  // These fields are asked for only in the program's own translations; for Qt's texts the caller
  // passes false.
  if (programFile && TLanguages::ReadLanguageInfo(translation.string(), info)) {
    const std::pair<const char*, const std::string*> fields[] = {{"Language", &info.Language},
                                                                 {"X-Language-Name", &info.LanguageName},
                                                                 {"X-Language-Name-Native", &info.LanguageNameNative},
                                                                 {"X-Country", &info.Country},
                                                                 {"X-Country-Name", &info.CountryName},
                                                                 {"X-Translators", &info.Translators}};
    for (const auto& [name, value] : fields)
      if (value->empty()) problems.push_back(std::string("header field ") + name + " is empty or missing");
    if (info.Language != code) problems.push_back("header Language \"" + info.Language + "\" is not " + code);
  }

  const auto expected = TemplateEntries(templ);
  std::set<std::string> translated;
  for (const TPOEntry& entry : ParsePOEntries(text)) {
    if (entry.MsgId.empty()) continue;  // the header
    const std::string where = entry.Identifier.empty() ? "\"" + entry.MsgId + "\"" : entry.Identifier;
    const auto it = expected.find(LowerCaseAscii(entry.Identifier));
    if (it == expected.end()) {
      problems.push_back(where + ": stale, not in the template");
      continue;
    }
    // insert reports false for an identifier already seen. The key is the lower-case one from the
    // template, so spellings that differ only in case count as the same.
    if (!translated.insert(it->first).second) problems.push_back(where + ": translated twice");
    if (entry.MsgId != it->second.MsgId) problems.push_back(where + ": stale, the English text changed");
    if (entry.MsgStr.empty()) problems.push_back(where + ": untranslated");
    if (entry.HasFlag("fuzzy")) problems.push_back(where + ": fuzzy");
    // The program's own rule too: a translation it would refuse at start-up is a fault here.
    if (!entry.MsgStr.empty() && (Placeholders(entry.MsgStr) != Placeholders(entry.MsgId) ||
                                  !KeepsPlaceholders(entry.Identifier, entry.MsgId, entry.MsgStr)))
      problems.push_back(where + ": placeholders differ from the English text");
  }
  // The loop above sees only what the translation contains, so template entries it does not
  // mention are found in this second pass.
  for (const auto& [identifier, entry] : expected)
    if (!translated.count(identifier)) problems.push_back(entry.Identifier + ": untranslated (missing)");
  return problems;
}

// directory_iterator does not descend, so the LCLStrConsts subfolder needs a call of its own. The
// ".pot" templates are left out by their extension.
std::vector<std::filesystem::path> Files(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> files;
  for (const auto& item : std::filesystem::directory_iterator(folder))
    if (item.path().extension() == ".po") files.push_back(item.path());
  return files;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n  " + line;
  return text;
}

}  // namespace

TEST(TranslationFiles, PlaceholdersInOrder) {
  EXPECT_EQ(Placeholders("%d of %s, 100%% done, %lld bytes"), (std::vector<std::string>{"%d", "%s", "%lld"}));
  EXPECT_TRUE(Placeholders("%FILE% and %COUNTER%").empty());
}

TEST(TranslationFiles, TheCheckFindsEachKindOfFault) {
  vantrel::testing::TScratchFolder folder;
  const auto write = [&](const std::string& name, const std::string& text) {
    return std::filesystem::path(folder.Write(name, text));
  };
  const auto templ = write("T.pot",
                           "msgid \"\"\nmsgstr \"\"\n\n#: a.one\nmsgid \"One %s\"\nmsgstr \"\"\n\n"
                           "#: a.two\nmsgid \"Two\"\nmsgstr \"\"\n\n#: a.three\nmsgid \"Three\"\nmsgstr \"\"\n\n"
                           "#: a.four\nmsgid \"Four\"\nmsgstr \"\"\n");
  // Each entry carries one fault: "%d" for "%s", the fuzzy flag, a changed msgid, an identifier
  // the template lacks. a.four is left out, the header has no X-Translators, and its Language "yy"
  // disagrees with the "xx" of the file name.
  const auto po = write("T.xx.po",
                        "msgid \"\"\nmsgstr \"Language: yy\\n\"\n\n#: a.one\nmsgid \"One %s\"\nmsgstr \"Eins %d\"\n\n"
                        "#: a.two\n#, fuzzy\nmsgid \"Two\"\nmsgstr \"Zwei\"\n\n"
                        "#: a.three\nmsgid \"Three!\"\nmsgstr \"Drei\"\n\n#: a.gone\nmsgid \"Gone\"\nmsgstr \"Weg\"\n");
  const std::string problems = Joined(Problems(po, templ, true));
  // The faults are looked up as parts of the joined text, so further lines, such as those for the
  // other missing header fields, do no harm.
  for (const char* fault : {"a.one: placeholders differ", "a.two: fuzzy", "a.three: stale, the English text changed",
                            "a.gone: stale, not in the template", "a.four: untranslated (missing)",
                            "X-Translators is empty or missing", "header Language \"yy\" is not xx"})
    EXPECT_NE(problems.find(fault), std::string::npos) << fault << " in" << problems;
}

TEST(TranslationFiles, ShippedTranslationsAreCompleteAndCurrent) {
  std::set<std::string> codes;
  for (const auto& file : Files(LanguagesFolder)) {
    codes.insert(TLanguages::GetLanguageCodeFromFileName(file.string()));
    const auto problems = Problems(file, LanguagesFolder / "Vantrel.pot", true);
    EXPECT_TRUE(problems.empty()) << file.filename() << ":" << Joined(problems);
  }
  EXPECT_TRUE(codes.count("de") && codes.count("fr")) << "German and French are shipped";

  std::set<std::string> platformCodes;
  for (const auto& file : Files(LanguagesFolder / "LCLStrConsts")) {
    platformCodes.insert(TLanguages::GetLanguageCodeFromFileName(file.string()));
    const auto problems = Problems(file, LanguagesFolder / "LCLStrConsts" / "lclstrconsts.pot", false);
    EXPECT_TRUE(problems.empty()) << file.filename() << ":" << Joined(problems);
  }
  // The sets are compared whole, so a code found on one side only is a failure in either
  // direction.
  EXPECT_EQ(platformCodes, codes) << "each translation has its file of Qt's texts";
}

TEST(TranslationFiles, GettextAcceptsTheShippedFiles) {
  // Without gettext the test is skipped, not failed: "command -v" returns a non-zero status when
  // msgfmt is not found.
  if (std::system("command -v msgfmt >/dev/null 2>&1") != 0) GTEST_SKIP() << "msgfmt (gettext) is not installed";
  std::vector<std::filesystem::path> files = Files(LanguagesFolder);
  for (const auto& file : Files(LanguagesFolder / "LCLStrConsts")) files.push_back(file);
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(files.empty());
  // msgfmt's exit status decides the result, and its output file is discarded. The backslash keeps
  // the shell from taking the "&" of the accelerator option as its own operator.
  for (const auto& file : files) {
    // --check: formats, header and domain; the placeholders are checked by gettext's own rules too.
    const std::string command = "msgfmt --check --check-accelerators=\\& -o /dev/null '" + file.string() + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
  }
}
