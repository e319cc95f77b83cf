#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

#include "localization/Translator.h"
#include "platform/ResourceString.h"

namespace vantrel::testing {

// A fresh folder of the test's own under the temporary folder, removed with its content.
class TScratchFolder {
 public:
  TScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-l10n-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    FPath = pattern;
  }
  ~TScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(FPath, ignored);
  }
  TScratchFolder(const TScratchFolder&) = delete;
  TScratchFolder& operator=(const TScratchFolder&) = delete;

  std::string Path(const std::string& relative = "") const { return (FPath / relative).string(); }
  // Writes a file (folders created) and gives its full path.
  std::string Write(const std::string& relative, const std::string& content) const {
    const std::filesystem::path path = FPath / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << content;
    return path.string();
  }

 private:
  std::filesystem::path FPath;
};

// A PO header entry with the given header lines, each in its own quoted string.
inline std::string POHeader(std::initializer_list<std::string> fields) {
  std::string text = "msgid \"\"\nmsgstr \"\"\n";
  for (const std::string& field : fields) text += "\"" + field + "\\n\"\n";
  return text + "\n";
}

// An entry with a reference comment.
inline std::string POEntry(const std::string& identifier, const std::string& msgid, const std::string& msgstr,
                           const std::string& flags = "") {
  std::string text;
  if (!identifier.empty()) text += "#: " + identifier + "\n";
  if (!flags.empty()) text += "#, " + flags + "\n";
  return text + "msgid \"" + msgid + "\"\nmsgstr \"" + msgstr + "\"\n\n";
}

// Leaves no translation behind for the next test of the same process.
inline void ResetTranslations() {
  SetTranslator(nullptr);
  for (const TResourceString* item : AllResourceStrings()) item->ResetText();
}

}  // namespace vantrel::testing
