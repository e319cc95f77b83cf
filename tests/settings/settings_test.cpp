/*
 * Checks how settings are read from and written to ini text, first in memory and then through real
 * files in a scratch folder. LoadText and SavedText carry text through memory streams, and
 * Describe turns a settings object into text so that two of them can be compared with a readable
 * difference. The file tests cover creating folders, replacing an older file, and failures that
 * must leave both the values in memory and the file on disk as they were. Some tests change state
 * of the whole process, such as the default folder word, the storage folder, a signal handler and
 * the file size limit, and put it back before they end.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "TempFolder.h"
#include "platform/Exception.h"
#include "platform/Stream.h"
#include "core/ImageOptions.h"
#include "settings/Settings.h"
#include "settings/StorageFolder.h"

using namespace vantrel;

namespace {

// Every field by name, so that a failed comparison shows which one differs.
std::string Describe(const TSettings& s) {
  // The int() casts are needed for JpegQuality, a byte that a stream would print as a character,
  // and for the encoder choices, which are scoped enums without an output operator. Text fields
  // stand in brackets so that blanks at their ends show up.
  std::ostringstream out;
  out << "TargetWidth " << s.TargetWidth << "\nTargetHeight " << s.TargetHeight << "\nResizeFit " << s.ResizeFit
      << "\nOutputFormat " << s.OutputFormat << "\nBackgroundColor " << s.BackgroundColor << "\nTargetPattern ["
      << s.TargetPattern << "]\nNoUpscale " << s.NoUpscale << "\nScanRecursively " << s.ScanRecursively
      << "\nJpegQuality " << int(s.JpegQuality) << "\nPercentageSize " << s.PercentageSize << "\nShowFinishedMessage "
      << s.ShowFinishedMessage << "\nKeepCreatedDate " << s.KeepCreatedDate << "\nKeepModifiedDate "
      << s.KeepModifiedDate << "\nLanguageCode [" << s.LanguageCode << "]\nBiDiCode [" << s.BiDiCode << "]\nAutoOrient "
      << s.AutoOrient << "\nKeepMetadata " << s.KeepMetadata << "\nProcessInParallel " << s.ProcessInParallel
      << "\nKeepLocation " << s.KeepLocation
      << "\nJpegProgressive " << int(s.JpegProgressive) << "\nJpegSubsampling " << int(s.JpegSubsampling)
      << "\nPngCompression " << int(s.PngCompression) << "\nTiffCompression " << int(s.TiffCompression)
      << "\nWebPLossless " << s.WebPLossless << "\nMaxFileSize " << s.MaxFileSize
      << "\nShowThumbnails " << s.ShowThumbnails << "\nShowDetails " << s.ShowDetails << "\nShowPreview "
      << s.ShowPreview << "\nPreviewWidth " << s.PreviewWidth << "\nPreviewLayout " << s.PreviewLayout << "\n";
  out << "ResampleFilter " << s.ResampleFilter << "\nAlphaWeighted " << s.AlphaWeighted << "\nLinearLight "
      << s.LinearLight << "\nDraftDecode " << s.DraftDecode << "\n";
  out << "KeepAnimation " << s.KeepAnimation << "\nCheckedPresets [" << s.CheckedPresets << "]\n";
  return out.str();
}

// Reads into the object it is given without resetting it first, so the caller decides which values
// the missing keys fall back on.
void LoadText(TSettings& settings, const std::string& text) {
  TMemoryStream stream(std::vector<uint8_t>(text.begin(), text.end()));
  settings.LoadFromStream(stream);
}

std::string SavedText(const TSettings& settings) {
  TMemoryStream stream;
  settings.SaveToStream(stream);
  return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

// Compared byte for byte, so key order, CRLF line ends and the spelling of numbers all count. A
// new setting needs its line here at the place where it is written. BackgroundColor 536870911 is
// 0x1FFFFFFF, the value of clNone, and "Resized" is the default folder word.
const char* const DefaultFile =
    "[General]\r\n"
    "TargetWidth=100\r\n"
    "TargetHeight=100\r\n"
    "BackgroundColor=536870911\r\n"
    "OutputFormat=0\r\n"
    "ResizeFit=4\r\n"
    "TargetPattern=Resized/%FILE%\r\n"
    "NoUpscale=0\r\n"
    "ScanRecursively=0\r\n"
    "JpegQuality=10\r\n"
    "PercentageSize=0\r\n"
    "ShowFinishedMessage=1\r\n"
    "KeepCreatedDate=0\r\n"
    "KeepModifiedDate=0\r\n"
    "LanguageCode=\r\n"
    "BiDiCode=\r\n"
    "AutoOrient=1\r\n"
    "KeepMetadata=1\r\n"
    "ProcessInParallel=1\r\n"
    "JpegQualityPercent=0\r\n"
    "KeepLocation=1\r\n"
    "JpegProgressive=0\r\n"
    "JpegSubsampling=0\r\n"
    "PngCompression=0\r\n"
    "TiffCompression=0\r\n"
    "WebPLossless=0\r\n"
    "MaxFileSize=0\r\n"
    "ShowThumbnails=0\r\n"
    "ShowDetails=0\r\n"
    "ShowPreview=0\r\n"
    "PreviewWidth=0\r\n"
    "PreviewLayout=0\r\n"
    "ResampleFilter=0\r\nAlphaWeighted=1\r\nLinearLight=0\r\nDraftDecode=0\r\n"
    "KeepAnimation=1\r\n"
    "CheckedPresets=\r\n";

struct TReadCase {
  const char* Name;
  std::string Text;
  std::function<void(TSettings&)> Expect;  // applied to the defaults
};

}  // namespace

TEST(Settings, DefaultsOfAFirstStart) {
  TSettings settings;
  // Two fields are moved off their defaults first, so that the comparison shows LoadDefaults
  // really resets a used object.
  settings.TargetWidth = 1;
  settings.TargetPattern = "x";
  settings.LoadDefaults();
  EXPECT_EQ(Describe(settings), Describe(TSettings()));
  EXPECT_EQ(settings.TargetWidth, 100);
  EXPECT_EQ(settings.TargetHeight, 100);
  EXPECT_EQ(settings.ResizeFit, 4);
  EXPECT_EQ(settings.OutputFormat, 0);
  EXPECT_EQ(settings.JpegQuality, 10);
  EXPECT_EQ(settings.BackgroundColor, clNone);
  EXPECT_EQ(settings.TargetPattern, "Resized/%FILE%");
  EXPECT_TRUE(settings.ShowFinishedMessage);
}

TEST(Settings, DefaultPatternTakesTheFolderWordAsItReadsNow) {
  struct {
    const char* Word;
    const char* Pattern;
  } const cases[] = {{"Verkleinert", "Verkleinert/%FILE%"}, {"", "%FILE%"}};
  // The lookup by name must return the very object that is changed below. This is asserted before
  // the first change, so stopping here leaves the word untouched.
  ASSERT_EQ(FindResourceString("usettings.sdefaultfolder"), &sDefaultFolder);
  for (const auto& c : cases) {
    // With the word "Verkleinert" the pattern becomes "Verkleinert/%FILE%". With an empty word the
    // slash goes as well, since "/%FILE%" would be a path from the root.
    sDefaultFolder.SetText(c.Word);
    TSettings settings;
    EXPECT_EQ(settings.TargetPattern, "Resized/%FILE%") << "the constructor does not read the string";
    settings.LoadDefaults();
    EXPECT_EQ(settings.TargetPattern, c.Pattern) << c.Word;
  }
  // The word is shared by the whole process; left empty, it would make later tests that expect
  // "Resized/%FILE%" after LoadDefaults fail.
  sDefaultFolder.ResetText();
}

TEST(Settings, ReadsValuesByTheRulesOfEachKind) {
  // A rejected value leaves the field as it was, while an empty value does so for booleans and
  // integers but clears a text. Booleans count as true for "1" and "1x" and as false for "true"
  // and "yes". JpegQuality is cut to a byte: 266 - 256 gives 10, and -1 gives 255.
  const TReadCase cases[] = {
      {"empty file", "", [](TSettings&) {}},
      {"booleans", "[General]\r\nNoUpscale=1\r\nScanRecursively=1x\r\nShowFinishedMessage=true\r\n",
       [](TSettings& s) { s.NoUpscale = s.ScanRecursively = true, s.ShowFinishedMessage = false; }},
      {"yes is false", "[General]\nShowFinishedMessage=yes\nPercentageSize=0\n",
       [](TSettings& s) { s.ShowFinishedMessage = false; }},
      {"empty boolean keeps", "[General]\nShowFinishedMessage=\nKeepModifiedDate=1\n",
       [](TSettings& s) { s.KeepModifiedDate = true; }},
      {"not an integer keeps",
       "[General]\nTargetWidth=abc\nTargetHeight=12 34\nResizeFit=0x10\nOutputFormat=\nBackgroundColor=+-1\n",
       [](TSettings&) {}},
      {"signed integers", "[General]\nTargetWidth=-5\nTargetHeight=+7\nBackgroundColor=-2147483648\nResizeFit=007\n",
       [](TSettings& s) {
         // -2147483648 is the lowest int32 and is still accepted, whereas one less is refused in
         // the next case. Leading zeros do no harm: 007 is 7, the number of ifOutsideCrop.
         s.TargetWidth = -5, s.TargetHeight = 7, s.BackgroundColor = INT_MIN, s.ResizeFit = ifOutsideCrop;
       }},
      {"out of int32 keeps", "[General]\nTargetWidth=2147483648\nTargetHeight=-2147483649\nOutputFormat=2147483647\n",
       [](TSettings& s) { s.OutputFormat = INT_MAX; }},
      {"quality keeps the low 8 bits", "[General]\nJpegQuality=266\n", [](TSettings& s) { s.JpegQuality = 10; }},
      {"quality of -1", "[General]\nJpegQuality=-1\n", [](TSettings& s) { s.JpegQuality = 255; }},
      {"names without letter case", "[general]\ntargetwidth=640\nTARGETHEIGHT=480\n",
       [](TSettings& s) { s.TargetWidth = 640, s.TargetHeight = 480; }},
      {"blanks around lines, keys and values", " \t[ General ] \r\n\t TargetPattern \t=  out/%FILE% \t\r\n",
       [](TSettings& s) { s.TargetPattern = "out/%FILE%"; }},
      {"control characters are blanks", "[General]\x01\nLanguageCode=\x02 de \x1F\n",
       [](TSettings& s) { s.LanguageCode = "de"; }},
      {"first equals sign splits", "[General]\nTargetPattern=a=b\nBiDiCode = rtl\n",
       [](TSettings& s) { s.TargetPattern = "a=b", s.BiDiCode = "rtl"; }},
      {"empty text value gives empty text", "[General]\r\nTargetPattern=\r\n",
       [](TSettings& s) { s.TargetPattern = ""; }},
      {"pattern ending in a backslash", "[General]\r\nTargetPattern=out\\\r\nTargetWidth=5\r\n",
       [](TSettings& s) { s.TargetPattern = "out\\", s.TargetWidth = 5; }},
      {"LF only", "[General]\nTargetWidth=1\nTargetHeight=2\n",
       [](TSettings& s) { s.TargetWidth = 1, s.TargetHeight = 2; }},
      {"CR only", "[General]\rTargetWidth=1\rTargetHeight=2",
       [](TSettings& s) { s.TargetWidth = 1, s.TargetHeight = 2; }},
      {"key outside any section", "TargetWidth=5\r\n[General]\r\nTargetHeight=6\r\n",
       [](TSettings& s) { s.TargetHeight = 6; }},
      {"other sections ignored", "[General]\nTargetWidth=5\n[Other]\nTargetHeight=6\n[General]\nResizeFit=2\n",
       [](TSettings& s) { s.TargetWidth = 5, s.ResizeFit = ifWidth; }},
      {"comments", "[General]\n;TargetWidth=5\n#TargetHeight=6\nnot a key line\n=7\n", [](TSettings&) {}},
      {"first of repeated keys", "[General]\nTargetWidth=5\nTargetWidth=6\n", [](TSettings& s) { s.TargetWidth = 5; }},
      {"byte order mark", "\xEF\xBB\xBF[General]\r\nTargetWidth=5\r\n", [](TSettings& s) { s.TargetWidth = 5; }},
      {"UTF-8 text kept", "[General]\nTargetPattern=Größe/%FILE%\n",
       [](TSettings& s) { s.TargetPattern = "Größe/%FILE%"; }},
  };
  // Both objects start from the constructor's values, so a field that a case does not mention must
  // still hold its default. That is how a value that should have been ignored is noticed.
  for (const TReadCase& c : cases) {
    TSettings actual;
    LoadText(actual, c.Text);
    TSettings expected;
    c.Expect(expected);
    EXPECT_EQ(Describe(actual), Describe(expected)) << c.Name;
  }
}

// The three fields set beforehand differ from the defaults, so falling back to defaults for
// missing keys would be caught as well as losing the values.
TEST(Settings, MissingKeysKeepTheCurrentValues) {
  TSettings settings;
  settings.TargetWidth = 33;
  settings.LanguageCode = "fr";
  settings.JpegQuality = 3;
  LoadText(settings, "[General]\nTargetHeight=44\n");
  EXPECT_EQ(settings.TargetWidth, 33);
  EXPECT_EQ(settings.TargetHeight, 44);
  EXPECT_EQ(settings.LanguageCode, "fr");
  EXPECT_EQ(settings.JpegQuality, 3);
}

TEST(Settings, FirstSaveWritesTheHeaderAndEveryKeyInOrder) {
  TTempFolder temp;
  // Neither "new" nor "deeper" exists yet, so saving has to create both levels. The list of
  // entries below also shows that no temporary file stays behind.
  const std::string fileName = temp.Path("new/deeper/Settings.ini");
  TSettings settings;
  settings.LoadDefaults();
  ASSERT_TRUE(settings.SaveToFile(fileName));
  EXPECT_EQ(TTempFolder::Read(fileName), DefaultFile);
  EXPECT_EQ(temp.Entries(), (std::set<std::string>{"new", "new/deeper", "new/deeper/Settings.ini"}));
}

// Each field gets a value other than the one in DefaultFile, so a key that is not written, or not
// read back, shows up as a difference. A new setting should be added here with a value that is not
// its default.
TEST(Settings, EveryFieldRoundTrips) {
  TSettings settings;
  settings.TargetWidth = -1;
  settings.TargetHeight = 2147483647;
  settings.ResizeFit = ifOutsideCrop;
  settings.OutputFormat = 5;
  settings.BackgroundColor = 0x00123456;
  // Combines what could upset a line-based format: a blank in front, an equals sign inside the
  // value, and a backslash right before the line end.
  settings.TargetPattern = " %PARENT%\\x=y\\";
  settings.NoUpscale = true;
  settings.ScanRecursively = true;
  // 200 lies above the range of a signed byte, so it would come back negative if the quality were
  // handled as signed.
  settings.JpegQuality = 200;
  settings.PercentageSize = true;
  settings.ShowFinishedMessage = false;
  settings.KeepCreatedDate = true;
  settings.KeepModifiedDate = true;
  settings.LanguageCode = "pt_BR";
  settings.BiDiCode = "1";
  settings.AutoOrient = false;
  settings.KeepMetadata = false;
  settings.ProcessInParallel = false;
  settings.JpegQualityPercent = 85;
  settings.KeepLocation = false;
  settings.JpegProgressive = TJpegProgressive::Never;
  settings.JpegSubsampling = TJpegSubsampling::Yuv444;
  settings.PngCompression = TPngCompression::Small;
  settings.TiffCompression = TTiffCompression::Deflate;
  settings.WebPLossless = true;
  settings.MaxFileSize = 204800;
  settings.ShowThumbnails = true;
  settings.ShowDetails = true;
  settings.ShowPreview = true;
  settings.PreviewWidth = 321;
  settings.PreviewLayout = 1;
  settings.ResampleFilter = rfNearest;
  settings.AlphaWeighted = false;
  settings.LinearLight = true;
  settings.DraftDecode = true;
  settings.KeepAnimation = false;
  settings.CheckedPresets = "Web 1600/Thumb/";
  // Numbers are written in decimal, so 0x00123456 appears as 1193046, and enum values appear as
  // their number, for example 7 for ifOutsideCrop and 5 for rfNearest. The pattern is written with
  // its leading blank, which is dropped on reading, not on saving.
  EXPECT_EQ(SavedText(settings),
            "[General]\r\nTargetWidth=-1\r\nTargetHeight=2147483647\r\nBackgroundColor=1193046\r\nOutputFormat=5\r\n"
            "ResizeFit=7\r\nTargetPattern= %PARENT%\\x=y\\\r\nNoUpscale=1\r\nScanRecursively=1\r\nJpegQuality=200\r\n"
            "PercentageSize=1\r\nShowFinishedMessage=0\r\nKeepCreatedDate=1\r\nKeepModifiedDate=1\r\n"
            "LanguageCode=pt_BR\r\nBiDiCode=1\r\nAutoOrient=0\r\nKeepMetadata=0\r\nProcessInParallel=0\r\n"
            "JpegQualityPercent=85\r\nKeepLocation=0\r\n"
            "JpegProgressive=2\r\nJpegSubsampling=1\r\nPngCompression=1\r\nTiffCompression=2\r\nWebPLossless=1\r\n"
            "MaxFileSize=204800\r\n"
            "ShowThumbnails=1\r\nShowDetails=1\r\nShowPreview=1\r\nPreviewWidth=321\r\nPreviewLayout=1\r\n"
            "ResampleFilter=5\r\nAlphaWeighted=0\r\nLinearLight=1\r\nDraftDecode=1\r\n"
            "KeepAnimation=0\r\nCheckedPresets=Web 1600/Thumb/\r\n");
  TSettings loaded;
  LoadText(loaded, SavedText(settings));
  settings.TargetPattern = "%PARENT%\\x=y\\";  // the leading blank is not kept
  EXPECT_EQ(Describe(loaded), Describe(settings));
}

TEST(Settings, SaveReplacesAnOlderFileWhole) {
  TTempFolder temp;
  const std::string fileName = temp.Path("Settings.ini");
  // The one known key holds its default of 100, so the saved result must equal DefaultFile. The
  // [Window] section and the Obsolete key have to vanish, and the lower-case section name is
  // replaced by the usual spelling.
  temp.Write("Settings.ini", "[Window]\r\nLeft=10\r\n[general]\r\nTargetWidth=100\r\nObsolete=1\r\n");
  ::chmod(fileName.c_str(), 0640);
  TSettings settings;
  settings.LoadFromFile(fileName);
  ASSERT_TRUE(settings.SaveToFile(fileName));
  EXPECT_EQ(TTempFolder::Read(fileName), DefaultFile);
  EXPECT_EQ(temp.Entries(), std::set<std::string>{"Settings.ini"});
  struct stat info {};
  ASSERT_EQ(::stat(fileName.c_str(), &info), 0);
  // The replaced file must keep the permissions of the old one. The mask 07777 removes the file
  // type bits from st_mode and leaves the permission bits, including setuid, setgid and sticky.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(Settings, LoadFromFileWithoutAReadableFileKeepsTheValues) {
  TTempFolder temp;
  std::filesystem::create_directory(temp.Path("folder.ini"));
  // Exists as a regular file, but every read fails with EIO.
  const std::string unreadable = "/proc/self/mem";
  // Endless, and readable values followed by more than any settings file holds: neither is read whole.
  std::filesystem::create_symlink("/dev/zero", temp.Path("zero.ini"));
  temp.Write("huge.ini", "[General]\r\nTargetWidth=9\r\n");
  // Growing the file fills it with zero bytes up to one byte over the limit. The valid
  // TargetWidth=9 at its start must not get through, which would happen if the first part were
  // parsed before the size was checked.
  std::filesystem::resize_file(temp.Path("huge.ini"), MaxConfigurationFileBytes + 1);
  // A FIFO without a writer: opening it for reading as a plain file would wait for ever.
  ASSERT_EQ(::mkfifo(temp.Path("fifo.ini").c_str(), 0600), 0);
  for (const std::string& fileName : {temp.Path("missing.ini"), temp.Path("folder.ini"), unreadable,
                                      temp.Path("zero.ini"), temp.Path("huge.ini"), temp.Path("fifo.ini")}) {
    TSettings settings;
    // 7 is neither the default of 100 nor the 9 in huge.ini, so a reset and a partial read would
    // both be seen.
    settings.TargetWidth = 7;
    EXPECT_NO_THROW(settings.LoadFromFile(fileName)) << fileName;
    EXPECT_EQ(settings.TargetWidth, 7) << fileName;
    // Read on request, each is an error that names the file.
    try {
      // The two ways of loading differ in how they report trouble: LoadFromFile stays silent,
      // while ReadFromFile throws EStreamError. The values must survive both, which is why the
      // width is checked again after the throw.
      settings.ReadFromFile(fileName);
      ADD_FAILURE() << fileName << " was read";
    } catch (const EStreamError& error) {
      EXPECT_NE(std::string(error.what()).find(fileName), std::string::npos) << error.what();
    }
    EXPECT_EQ(settings.TargetWidth, 7) << fileName;
  }
}

TEST(Settings, SaveIntoAFolderThatCannotBeMadeFailsAndChangesNothing) {
  TTempFolder temp;
  temp.Write("plain-file", "data");
  TSettings settings;
  // The folder's parent is a regular file, which stops even root.
  EXPECT_FALSE(settings.SaveToFile(temp.Path("plain-file/sub/Settings.ini")));
  // Here the regular file is the direct parent, so there is no folder to create and it is the
  // writing of the file itself that has to fail.
  EXPECT_FALSE(settings.SaveToFile(temp.Path("plain-file/Settings.ini")));
  EXPECT_EQ(temp.Entries(), std::set<std::string>{"plain-file"});
  EXPECT_EQ(TTempFolder::Read(temp.Path("plain-file")), "data");
}

TEST(Settings, FailedRenameLeavesNoTemporaryFile) {
  TTempFolder temp;
  // A folder in the way of the settings file: everything but the final rename succeeds.
  std::filesystem::create_directories(temp.Path("Settings.ini/inside"));
  TSettings settings;
  // A regular file cannot be renamed over a folder. The temporary file has been written by then,
  // so saving must remove it again before it returns false.
  EXPECT_FALSE(settings.SaveToFile(temp.Path("Settings.ini")));
  EXPECT_EQ(temp.Entries(), (std::set<std::string>{"Settings.ini", "Settings.ini/inside"}));
}

TEST(Settings, SaveThatFailsMidwayKeepsTheOldFile) {
  TTempFolder temp;
  const std::string old = "[General]\r\nTargetWidth=321\r\n";
  temp.Write("Settings.ini", old);

  // A file size limit makes writes fail part of the way through, as a full disk would.
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Going over the limit raises SIGXFSZ, which by default ends the process. With the signal
  // ignored, the write fails with an error instead, and that is the path this test needs.
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  // Starts from the saved limits so that the hard limit stays as it is; an unprivileged process
  // could not raise it again afterwards.
  struct rlimit limited = saved;
  // The header and the first two keys of the default settings take 11 + 17 + 18 = 46 bytes, so 40
  // is reached inside the third line. The old file has 28 bytes and fits.
  limited.rlim_cur = 40;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
  TSettings settings;
  // The result is kept and checked later, because the limit holds for the whole process and would
  // also hit a log file that the test framework writes to.
  const bool saved_ok = settings.SaveToFile(temp.Path("Settings.ini"));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  // The handler comes back after the limit has been lifted; the other way round, a write in
  // between could end the process.
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_FALSE(saved_ok);
  EXPECT_EQ(TTempFolder::Read(temp.Path("Settings.ini")), old);
  EXPECT_EQ(temp.Entries(), std::set<std::string>{"Settings.ini"});
}

// The name is built from StorageFolder at the first call and then kept by the object, so neither a
// later change of the folder nor LoadDefaults moves the file. The global is restored at the end,
// and since EXPECT failures do not leave the test, that line is still reached after one.
TEST(Settings, SettingsFileNameIsFixedOnFirstUse) {
  const std::string previous = StorageFolder;
  StorageFolder = "/srv/store/";
  TSettings settings;
  EXPECT_EQ(settings.SettingsFileName(), "/srv/store/Settings.ini");
  StorageFolder = "/elsewhere/";
  settings.LoadDefaults();
  EXPECT_EQ(settings.SettingsFileName(), "/srv/store/Settings.ini");
  StorageFolder = previous;
}

namespace vantrel {
namespace {

// A stored encoder choice the program does not know comes to its default, wherever the number
// lies: a number beyond a byte is not read as its low byte (257 would be the second choice).
TEST(Settings, UnknownEncoderChoicesComeToTheirDefaults) {
  // Several of these would pass for a valid choice if cut to a byte: 256 becomes 0, 257, 65537 and
  // -255 become 1, and 258 becomes 2. 3 lies just past the highest TIFF choice used here.
  for (const char* number : {"3", "255", "256", "257", "258", "-1", "-255", "65537"}) {
    SCOPED_TRACE(number);
    TSettings settings;
    LoadText(settings, std::string("[General]\r\nJpegProgressive=") + number + "\r\nJpegSubsampling=" + number +
                           "\r\nPngCompression=" + number + "\r\nTiffCompression=" + number + "\r\n");
    // The defaults are promised once this call has run, so code that loads settings needs it
    // before it relies on the choices.
    BringIntoRange(settings);
    EXPECT_EQ(settings.JpegProgressive, TJpegProgressive::Source);
    EXPECT_EQ(settings.JpegSubsampling, TJpegSubsampling::Yuv420);
    EXPECT_EQ(settings.PngCompression, TPngCompression::Fast);
    EXPECT_EQ(settings.TiffCompression, TTiffCompression::None);
  }
  // The counterpart: numbers that stand for a known choice are kept, so the loop above does not
  // pass merely because stored choices are ignored.
  TSettings known;
  LoadText(known, "[General]\r\nJpegProgressive=2\r\nTiffCompression=1\r\n");
  EXPECT_EQ(known.JpegProgressive, TJpegProgressive::Never);
  EXPECT_EQ(known.TiffCompression, TTiffCompression::Lzw);
}

}  // namespace
}  // namespace vantrel
