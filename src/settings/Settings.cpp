#include "settings/Settings.h"

#include <type_traits>
#include <variant>
#include <vector>

#include "platform/AtomicFileWriter.h"
#include "platform/Directories.h"
#include "platform/Exception.h"
#include "settings/IniFile.h"
#include "settings/StorageFolder.h"

namespace vantrel {

namespace {
constexpr const char* SectionGeneral = "General";
}  // namespace

const TResourceString sDefaultFolder{"usettings.sdefaultfolder", DefaultTargetFolderWord};

namespace {

// One key of the file: its name and the field it fills (of the options or of the settings).
template <typename T>
struct TKey {
  const char* Name;
  T TSettings::*Field;
};
using TSettingsKey = std::variant<TKey<int32_t>, TKey<uint8_t>, TKey<bool>, TKey<std::string>, TKey<TImageFit>,
                                  TKey<TJpegProgressive>, TKey<TJpegSubsampling>, TKey<TPngCompression>,
                                  TKey<TTiffCompression>>;

// Every key of the file, in the order it is written. A new setting needs one line here;
// its default is beside its field.
const std::vector<TSettingsKey>& SettingsKeys() {
  static const std::vector<TSettingsKey> keys{
      TKey<int32_t>{"TargetWidth", &TSettings::TargetWidth},
      TKey<int32_t>{"TargetHeight", &TSettings::TargetHeight},
      TKey<int32_t>{"BackgroundColor", &TSettings::BackgroundColor},
      TKey<int32_t>{"OutputFormat", &TSettings::OutputFormat},
      TKey<TImageFit>{"ResizeFit", &TSettings::ResizeFit},
      TKey<std::string>{"TargetPattern", &TSettings::TargetPattern},
      TKey<bool>{"NoUpscale", &TSettings::NoUpscale},
      TKey<bool>{"ScanRecursively", &TSettings::ScanRecursively},
      TKey<uint8_t>{"JpegQuality", &TSettings::JpegQuality},
      TKey<bool>{"PercentageSize", &TSettings::PercentageSize},
      TKey<bool>{"ShowFinishedMessage", &TSettings::ShowFinishedMessage},
      TKey<bool>{"KeepCreatedDate", &TSettings::KeepCreatedDate},
      TKey<bool>{"KeepModifiedDate", &TSettings::KeepModifiedDate},
      TKey<std::string>{"LanguageCode", &TSettings::LanguageCode},
      TKey<std::string>{"BiDiCode", &TSettings::BiDiCode},
      TKey<bool>{"AutoOrient", &TSettings::AutoOrient},
      TKey<bool>{"KeepMetadata", &TSettings::KeepMetadata},
      TKey<bool>{"ProcessInParallel", &TSettings::ProcessInParallel},
      TKey<int32_t>{"JpegQualityPercent", &TSettings::JpegQualityPercent},
      TKey<bool>{"KeepLocation", &TSettings::KeepLocation},
      TKey<TJpegProgressive>{"JpegProgressive", &TSettings::JpegProgressive},
      TKey<TJpegSubsampling>{"JpegSubsampling", &TSettings::JpegSubsampling},
      TKey<TPngCompression>{"PngCompression", &TSettings::PngCompression},
      TKey<TTiffCompression>{"TiffCompression", &TSettings::TiffCompression},
      TKey<bool>{"WebPLossless", &TSettings::WebPLossless},
      TKey<int32_t>{"MaxFileSize", &TSettings::MaxFileSize},
      TKey<bool>{"ShowThumbnails", &TSettings::ShowThumbnails},
      TKey<bool>{"ShowDetails", &TSettings::ShowDetails},
      TKey<bool>{"ShowPreview", &TSettings::ShowPreview},
      TKey<int32_t>{"PreviewWidth", &TSettings::PreviewWidth},
      TKey<int32_t>{"PreviewLayout", &TSettings::PreviewLayout},
      TKey<int32_t>{"ResampleFilter", &TSettings::ResampleFilter},
      TKey<bool>{"AlphaWeighted", &TSettings::AlphaWeighted},
      TKey<bool>{"LinearLight", &TSettings::LinearLight},
      TKey<bool>{"DraftDecode", &TSettings::DraftDecode},
      TKey<bool>{"KeepAnimation", &TSettings::KeepAnimation},
      TKey<std::string>{"CheckedPresets", &TSettings::CheckedPresets},
  };
  return keys;
}

void ReadKey(const TIniReader& ini, const char* name, int32_t& value) {
  value = ini.ReadInteger(SectionGeneral, name, value);
}
void ReadKey(const TIniReader& ini, const char* name, uint8_t& value) {
  value = static_cast<uint8_t>(ini.ReadInteger(SectionGeneral, name, value) & 0xFF);
}
// Any stored number is kept, also one that names no fit: the window then shows its first fit.
void ReadKey(const TIniReader& ini, const char* name, TImageFit& value) {
  value = static_cast<TImageFit>(ini.ReadInteger(SectionGeneral, name, value));
}
// An encoder choice is stored as its number; one the program does not know is kept as read
// and brought into range where the options are used (BringIntoRange).
template <typename T>
  requires std::is_enum_v<T>
void ReadKey(const TIniReader& ini, const char* name, T& value) {
  // A number beyond the type is unknown as a whole, not its low byte: 257 is no 1.
  const int32_t number = ini.ReadInteger(SectionGeneral, name, static_cast<int32_t>(value));
  value = static_cast<T>(number >= 0 && number <= 0xFF ? number : 0xFF);
}
void ReadKey(const TIniReader& ini, const char* name, bool& value) {
  value = ini.ReadBool(SectionGeneral, name, value);
}
void ReadKey(const TIniReader& ini, const char* name, std::string& value) {
  value = ini.ReadString(SectionGeneral, name, value);
}

void WriteKey(TIniWriter& ini, const char* name, int32_t value) {
  ini.WriteInteger(name, value);
}
void WriteKey(TIniWriter& ini, const char* name, uint8_t value) {
  ini.WriteInteger(name, value);
}
void WriteKey(TIniWriter& ini, const char* name, TImageFit value) {
  ini.WriteInteger(name, value);
}
template <typename T>
  requires std::is_enum_v<T>
void WriteKey(TIniWriter& ini, const char* name, T value) {
  ini.WriteInteger(name, static_cast<int32_t>(value));
}
void WriteKey(TIniWriter& ini, const char* name, bool value) {
  ini.WriteBool(name, value);
}
void WriteKey(TIniWriter& ini, const char* name, const std::string& value) {
  ini.WriteString(name, value);
}

template <typename T>
void ChangeValue(T& value) {
  if constexpr (std::is_same_v<T, bool>)
    value = !value;
  else if constexpr (std::is_same_v<T, std::string>)
    value += "?";
  else if constexpr (std::is_enum_v<T>)
    value = static_cast<T>(static_cast<std::underlying_type_t<T>>(value) + 1);
  else
    value = static_cast<T>(value + 1);
}

// Whether a key's field is one of the run's options (of TImageOptions, which a preset holds),
// not of the window's own: a change to it is carried by a copy of the options part alone.
template <typename T>
bool IsRunOption(const TKey<T>& key) {
  TSettings changed;
  ChangeValue(changed.*key.Field);
  TSettings copy;
  static_cast<TImageOptions&>(copy) = static_cast<const TImageOptions&>(changed);
  return copy.*key.Field == changed.*key.Field;
}

// Creates the missing folders and replaces the file atomically with what write puts in it.
template <typename F>
bool WriteSettingsFile(const std::string& fileName, F write) {
  const size_t slash = fileName.find_last_of('/');
  // Its result is not looked at: a folder that is missing shows as a file that cannot be created.
  if (slash != std::string::npos && slash > 0) ForceDirectories(fileName.substr(0, slash));
  try {
    // The old file stays whole until the new one is complete on the disk.
    TAtomicFileWriter writer(fileName);
    write(writer.Stream());
    writer.Commit();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

void TSettings::LoadDefaults() {
  // The file name is where the settings live, not a setting: it survives.
  std::string fileName = std::move(FSettingsFileName);
  *this = TSettings();
  FSettingsFileName = std::move(fileName);
  TargetPattern = DefaultTargetPattern(sDefaultFolder.Text());
}

void TSettings::LoadFromFile(const std::string& fileName) {
  if (!FileExists(fileName)) return;
  try {
    ReadFromFile(fileName);
  } catch (const EStreamError&) {
    // An unreadable file is treated like a missing one: the current values stand.
  }
}

void TSettings::LoadStored() {
  const std::string& fileName = SettingsFileName();
  const std::string former = FormerStorageFolder.empty() ? std::string() : FormerStorageFolder + "Settings.ini";
  LoadFromFile(!FileExists(fileName) && !former.empty() && FileExists(former) ? former : fileName);
}

void TSettings::ReadFromFile(const std::string& fileName) {
  const std::vector<uint8_t> bytes = ReadFileBytes(fileName, MaxConfigurationFileBytes);
  TBytesViewStream stream(bytes);
  LoadFromStream(stream);
}

void TSettings::LoadFromStream(TStream& stream) {
  const TIniReader ini = TIniReader::FromStream(stream);
  for (const TSettingsKey& key : SettingsKeys())
    std::visit([&](const auto& k) { ReadKey(ini, k.Name, this->*k.Field); }, key);
}

void TSettings::SaveToStream(TStream& stream) const {
  TIniWriter ini(stream);
  ini.WriteSection(SectionGeneral);
  for (const TSettingsKey& key : SettingsKeys())
    std::visit([&](const auto& k) { WriteKey(ini, k.Name, this->*k.Field); }, key);
}

bool TSettings::SaveToFile(const std::string& fileName) const {
  return WriteSettingsFile(fileName, [this](TStream& stream) { SaveToStream(stream); });
}

void TSettings::SaveOptionsToStream(TStream& stream) const {
  TIniWriter ini(stream);
  ini.WriteSection(SectionGeneral);
  for (const TSettingsKey& key : SettingsKeys())
    std::visit(
        [&](const auto& k) {
          if (IsRunOption(k)) WriteKey(ini, k.Name, this->*k.Field);
        },
        key);
}

bool TSettings::SaveOptionsToFile(const std::string& fileName) const {
  return WriteSettingsFile(fileName, [this](TStream& stream) { SaveOptionsToStream(stream); });
}

const std::string& TSettings::SettingsFileName() {
  if (FSettingsFileName.empty()) FSettingsFileName = StorageFolder + "Settings.ini";
  return FSettingsFileName;
}

TSettings& Settings() {
  static TSettings instance;
  return instance;
}

}  // namespace vantrel
