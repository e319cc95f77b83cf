// libFuzzer harness for the settings file reader (TSettings::LoadFromStream, TIniReader).
// Built as a CMake target with -DVANTREL_FUZZERS=ON (clang); seeds in seeds/settings_ini/.
//
// Beyond not crashing: what the settings write must read back to the same
// settings, so the text written after loading the input is written again
// unchanged after loading it back.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Stream.h"
#include "settings/IniFile.h"
#include "settings/Settings.h"

namespace {

std::vector<uint8_t> Saved(const vantrel::TSettings& settings) {
  vantrel::TMemoryStream out;
  settings.SaveToStream(out);
  return out.Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes(data, data + size);
  vantrel::TSettings settings;
  vantrel::TMemoryStream in(bytes);
  settings.LoadFromStream(in);
  const std::vector<uint8_t> first = Saved(settings);

  vantrel::TSettings again;
  vantrel::TMemoryStream back(first);
  again.LoadFromStream(back);
  if (Saved(again) != first) std::abort();

  // The reader's typed reads on keys that any section of the input may hold.
  const vantrel::TIniReader reader(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const char* key : {"TargetWidth", "TargetPattern", "NoUpscale", "x"}) {
    reader.ReadInteger("General", key, 0);
    reader.ReadBool("General", key, false);
    reader.ReadString("general", key, "");
  }
  return 0;
}
