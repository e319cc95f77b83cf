#include "settings/Settings.h"

#include <span>

#include "core/ImageNameTags.h"
#include "platform/AtomicFileWriter.h"
#include "platform/Directories.h"
#include "platform/Exception.h"
#include "settings/IniFile.h"
#include "settings/StorageFolder.h"

namespace vantrel {

namespace {
constexpr const char* DefaultFolderWord = "Resized";
constexpr const char* SectionGeneral = "General";
}  // namespace

const TResourceString sDefaultFolder{"usettings.sdefaultfolder", DefaultFolderWord};

std::string DefaultTargetPattern(const std::string& folderWord) {
  const std::string tag = ImageNameTagPlaceholders[ntFileName];
  return folderWord.empty() ? tag : folderWord + "/" + tag;
}

TSettings::TSettings()
    : TargetWidth(100),
      TargetHeight(100),
      ResizeFit(4),
      OutputFormat(0),
      BackgroundColor(clNone),
      TargetPattern(DefaultTargetPattern(DefaultFolderWord)),
      NoUpscale(false),
      ScanRecursively(false),
      JpegQuality(10),
      PercentageSize(false),
      ShowFinishedMessage(true),
      KeepCreatedDate(false),
      KeepModifiedDate(false) {}

void TSettings::LoadDefaults() {
  // The file name is where the settings live, not a setting: it survives.
  std::string fileName = std::move(FSettingsFileName);
  *this = TSettings();
  FSettingsFileName = std::move(fileName);
  TargetPattern = DefaultTargetPattern(sDefaultFolder.Text());
}

void TSettings::LoadFromFile(const std::string& fileName) {
  if (!FileExists(fileName)) return;
  std::vector<uint8_t> bytes;
  try {
    bytes = ReadFileBytes(fileName);
  } catch (const EStreamError&) {
    // An unreadable file is treated like a missing one: the current values stand.
    return;
  }
  TBytesViewStream stream(bytes);
  LoadFromStream(stream);
}

void TSettings::LoadFromStream(TStream& stream) {
  const TIniReader ini = TIniReader::FromStream(stream);
  const char* s = SectionGeneral;
  TargetWidth = ini.ReadInteger(s, "TargetWidth", TargetWidth);
  TargetHeight = ini.ReadInteger(s, "TargetHeight", TargetHeight);
  BackgroundColor = ini.ReadInteger(s, "BackgroundColor", BackgroundColor);
  OutputFormat = ini.ReadInteger(s, "OutputFormat", OutputFormat);
  ResizeFit = ini.ReadInteger(s, "ResizeFit", ResizeFit);
  TargetPattern = ini.ReadString(s, "TargetPattern", TargetPattern);
  NoUpscale = ini.ReadBool(s, "NoUpscale", NoUpscale);
  ScanRecursively = ini.ReadBool(s, "ScanRecursively", ScanRecursively);
  JpegQuality = static_cast<uint8_t>(ini.ReadInteger(s, "JpegQuality", JpegQuality) & 0xFF);
  PercentageSize = ini.ReadBool(s, "PercentageSize", PercentageSize);
  ShowFinishedMessage = ini.ReadBool(s, "ShowFinishedMessage", ShowFinishedMessage);
  KeepCreatedDate = ini.ReadBool(s, "KeepCreatedDate", KeepCreatedDate);
  KeepModifiedDate = ini.ReadBool(s, "KeepModifiedDate", KeepModifiedDate);
  LanguageCode = ini.ReadString(s, "LanguageCode", LanguageCode);
  BiDiCode = ini.ReadString(s, "BiDiCode", BiDiCode);
}

void TSettings::SaveToStream(TStream& stream) const {
  TIniWriter ini(stream);
  ini.WriteSection(SectionGeneral);
  ini.WriteInteger("TargetWidth", TargetWidth);
  ini.WriteInteger("TargetHeight", TargetHeight);
  ini.WriteInteger("BackgroundColor", BackgroundColor);
  ini.WriteInteger("OutputFormat", OutputFormat);
  ini.WriteInteger("ResizeFit", ResizeFit);
  ini.WriteString("TargetPattern", TargetPattern);
  ini.WriteBool("NoUpscale", NoUpscale);
  ini.WriteBool("ScanRecursively", ScanRecursively);
  ini.WriteInteger("JpegQuality", JpegQuality);
  ini.WriteBool("PercentageSize", PercentageSize);
  ini.WriteBool("ShowFinishedMessage", ShowFinishedMessage);
  ini.WriteBool("KeepCreatedDate", KeepCreatedDate);
  ini.WriteBool("KeepModifiedDate", KeepModifiedDate);
  ini.WriteString("LanguageCode", LanguageCode);
  ini.WriteString("BiDiCode", BiDiCode);
}

bool TSettings::SaveToFile(const std::string& fileName) const {
  const size_t slash = fileName.find_last_of('/');
  // Its result is not looked at: a folder that is missing shows as a file that cannot be created.
  if (slash != std::string::npos && slash > 0) ForceDirectories(fileName.substr(0, slash));
  try {
    // The old file stays whole until the new one is complete on the disk.
    TAtomicFileWriter writer(fileName);
    SaveToStream(writer.Stream());
    writer.Commit();
    return true;
  } catch (const std::exception&) {
    return false;
  }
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
