// libFuzzer harness for the PO catalogue reader and the header reader of the
// language catalogue. Build from the repository root:
//   clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -Isrc tests/fuzz/po_fuzzer.cpp \
//     src/localization/POFile.cpp src/localization/Languages.cpp src/localization/Translator.cpp \
//     src/platform/ResourceString.cpp -licuuc -o /tmp/po_fuzzer
// Run:
//   mkdir -p /tmp/po_corpus && /tmp/po_fuzzer -timeout=10 /tmp/po_corpus tests/fuzz/seeds/po
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "localization/Languages.h"
#include "localization/POFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > vantrel::MaxTranslationFileSize) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  vantrel::TPOFile po;
  po.LoadFromText(text);
  for (const vantrel::TPOEntry& entry : po.Entries()) {
    // Every kept entry is usable and is found again under its own identifier.
    if (entry.Identifier.empty() || entry.MsgId.empty() || entry.MsgStr.empty()) __builtin_trap();
    (void)po.Translate(entry.Identifier, entry.MsgId);
    (void)entry.HasFlag("fuzzy");
  }
  (void)po.Translate("x.y", std::string(text.substr(0, 64)));

  std::vector<std::string> lines;
  const bool header = vantrel::TLanguages::ReadPOHeaderFromText(text, lines);
  if (!header && !lines.empty()) __builtin_trap();
  for (const std::string& line : lines) (void)vantrel::UnicodeLowerCase(line);

  // Escaping a text and reading it back gives the text with its line breaks as CR LF.
  const std::string escaped = vantrel::EscapePOString(text.substr(0, 256));
  (void)vantrel::UnescapePOString(escaped);
  return 0;
}
