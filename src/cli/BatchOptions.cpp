/*
 * Turns the words of a command line into one checked TBatchOptions, and supplies the help and
 * version texts. ParseBatchOptions drives it in passes: SplitArguments sorts the words into
 * options and paths by the OptionSpecs table, the settings file is read, ApplyOption lays the
 * options over it in the order typed, and then the list of outputs is built and the combinations
 * are checked. The order of the passes matters, because later ones read what earlier ones stored
 * in the same object. A refused value ends the parse with EUsageError, so the caller gets no
 * half-filled result.
 */
#include "cli/BatchOptions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

#include "Version.h"
#include "cli/ColorNames.h"
#include "cli/SizeOption.h"
#include "core/FileSizeLimit.h"
#include "core/ImageFit.h"
#include "core/ImageFormats.h"
#include "core/ImageOptions.h"
#include "core/ImageError.h"
#include "core/MemoryBudget.h"
#include "core/OutputRecipes.h"
#include "platform/Directories.h"
#include "settings/Presets.h"

namespace vantrel {

namespace {

// Top of the range for --jobs: ApplyOption hands it to ParseInteger, so 1024 is accepted and 1025
// is a usage error.
constexpr int MaxJobs = 1024;

struct TFitName {
  const char* Name;
  TImageFit Fit;
};
// ParseFit lowers the typed word but not these names, so an entry must be in lower case to be
// found. The list in ParseFit's message and the one in the help text are typed out separately and
// have to follow a change here.
constexpr TFitName FitNames[] = {
    {"stretch", ifStretch},
    {"width", ifWidth},
    {"height", ifHeight},
    {"inside", ifInside},
    {"outside", ifOutside},
    {"inside-pad", ifInsidePad},
    {"outside-crop", ifOutsideCrop},
};

// Works on its own copy, byte by byte. The lambda takes unsigned char because std::tolower is
// undefined for negative values, which a plain char can give for bytes above 127.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Being [[noreturn]], it lets a parser end in this call without a return after it, and lets the
// code below a check use the value, as in *bytes, without a second test.
[[noreturn]] void BadValue(const std::string& option, const std::string& value, const std::string& expected) {
  throw EUsageError("invalid value '" + value + "' for " + option + " (expected " + expected + ")");
}

// Gives "1..1024" for a range from 1 to 1024. The error messages and the help text both use it, so
// the bounds they show follow the range constants.
std::string RangeText(TOptionRange range) {
  return std::to_string(range.Min) + ".." + std::to_string(range.Max);
}

// Reads a decimal number that must fill the whole value and lie within the range, both ends
// included. std::from_chars skips no blanks and takes no plus sign, so " 80" and "+80" are
// refused.
int32_t ParseInteger(const std::string& option, const std::string& value, TOptionRange range) {
  int32_t number = 0;
  const char* end = value.data() + value.size();
  const auto [stop, error] = std::from_chars(value.data(), end, number);
  // Each test catches a different input: "80px" yields 80 but stops at the p, "99999999999"
  // overflows int32_t and sets the error, and "abc" sets it as well. The range is tested last,
  // once the number is known to be complete.
  if (value.empty() || error != std::errc() || stop != end || !range.Contains(number))
    BadValue(option, value, "a whole number " + RangeText(range));
  return number;
}

// A switch without a value means yes. That differs from an empty value: "--percent=" holds an
// empty string, which matches neither list and is refused.
bool ParseSwitch(const std::string& option, const std::optional<std::string>& value) {
  if (!value) return true;
  const std::string v = Lower(*value);
  if (v == "yes" || v == "on" || v == "true" || v == "1") return true;
  if (v == "no" || v == "off" || v == "false" || v == "0") return false;
  BadValue(option, *value, "yes or no");
}

// Compares whole words with letter case ignored, so "Inside-Pad" is found and "pad" is not.
// Leaving the loop means that no name matched.
TImageFit ParseFit(const std::string& option, const std::string& value) {
  for (const TFitName& fit : FitNames)
    if (Lower(value) == fit.Name) return fit.Fit;
  BadValue(option, value, "stretch, width, height, inside, outside, inside-pad or outside-crop");
}

// A negative result from ResampleFilterFromWord is taken as an unknown word; zero and above are
// filter numbers.
int32_t ParseFilter(const std::string& option, const std::string& value) {
  const int32_t filter = ResampleFilterFromWord(Lower(value));
  if (filter < 0) BadValue(option, value, "area, lanczos, mitchell, bspline, linear or nearest");
  return filter;
}

// "original" has to be tested first. It returns ImageFormatNone, which is also the answer of
// FindByExtension that is refused below as an unknown format, so the early return keeps the two
// meanings apart.
int32_t ParseFormat(const std::string& option, const std::string& value) {
  if (Lower(value) == "original") return ImageFormatNone;
  // A leading dot is refused before the lookup, so the option takes "png" but not ".png". The test
  // for empty comes first because value[0] is then no real character.
  if (value.empty() || value[0] == '.')
    BadValue(option, value, "original, bmp, gif, png, jpg, tif, webp, avif, heic or jxl");
  const int32_t tag = KnownImageFormats().FindByExtension(value);
  if (tag == ImageFormatNone) BadValue(option, value, "original, bmp, gif, png, jpg, tif, webp, avif, heic or jxl");
  return tag;
}

// "K/N" with 0 <= K < N.
TShardOption ParseShard(const std::string& option, const std::string& value) {
  const std::string expected = "K/N with 0 <= K < N, such as 0/4";
  const size_t slash = value.find('/');
  if (slash == std::string::npos) BadValue(option, value, expected);
  // Reads one side of the slash but reports the whole value, so the message quotes "1/x" and not
  // just "x". As the split is at the first slash, "1/2/4" leaves "2/4" for the second number,
  // which stops at its slash and is refused.
  const auto number = [&](const std::string& text) {
    int result = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, result);
    if (text.empty() || error != std::errc() || stop != end || result < 0) BadValue(option, value, expected);
    return result;
  };
  const TShardOption shard{number(value.substr(0, slash)), number(value.substr(slash + 1))};
  // With N = 4 the shards 0/4 to 3/4 pass and 4/4 is refused, because positions count from 0. 0/0
  // is refused too.
  if (shard.Count < 1 || shard.Index >= shard.Count) BadValue(option, value, expected);
  return shard;
}

// One of a few words, each naming a value; letter case ignored.
template <typename T>
struct TChoice {
  // Must be in lower case, since ParseChoice lowers only the typed value before comparing.
  const char* Word;
  T Value;
};
// Takes the array by reference so that the compiler deduces its length N. The list for the message
// grows during the search and is complete just when no word matched, which is the one case that
// uses it.
template <typename T, size_t N>
T ParseChoice(const std::string& option, const std::string& value, const TChoice<T> (&choices)[N]) {
  std::string expected;
  for (size_t i = 0; i < N; ++i) {
    if (Lower(value) == choices[i].Word) return choices[i].Value;
    // For source, yes and no, the text grows from "source" to "source, yes" to "source, yes or
    // no"; with two words the second one gets the " or ", as in "420 or 444".
    expected += (i == 0 ? "" : i + 1 == N ? " or " : ", ") + std::string(choices[i].Word);
  }
  BadValue(option, value, expected);
}
// A choice of three, so it does not go through ParseSwitch: "on" and "true" are refused here, and
// the option needs a value where a switch can stand alone.
constexpr TChoice<TJpegProgressive> JpegProgressiveChoices[] = {
    {"source", TJpegProgressive::Source}, {"yes", TJpegProgressive::Always}, {"no", TJpegProgressive::Never}};
constexpr TChoice<TJpegSubsampling> JpegSubsamplingChoices[] = {{"420", TJpegSubsampling::Yuv420},
                                                                {"444", TJpegSubsampling::Yuv444}};
constexpr TChoice<TPngCompression> PngCompressionChoices[] = {{"fast", TPngCompression::Fast},
                                                              {"small", TPngCompression::Small}};
constexpr TChoice<TTiffCompression> TiffCompressionChoices[] = {
    {"none", TTiffCompression::None}, {"lzw", TTiffCompression::Lzw}, {"deflate", TTiffCompression::Deflate}};

// "200K", "1.5M", "300000": bytes, K and M counted in 1024s; "0" or "none" for no maximum.
int32_t ParseMaxFileSize(const std::string& option, const std::string& value) {
  // The plain name would find the two-parameter function being defined here, which hides the one
  // in the enclosing namespace; the qualified name reaches that one. An empty value is turned into
  // "no result" without calling it.
  const std::optional<int32_t> bytes = value.empty() ? std::nullopt : vantrel::ParseMaxFileSize(value);
  // Tests whether there is a result, not whether it is zero, so a parsed maximum of 0 is passed
  // on.
  if (!bytes) BadValue(option, value, "a size such as 200K or 1.5M, at most 2G - 1 byte, or 0 for none");
  return *bytes;
}

// One option as SplitArguments found it. Branches compare Name, so -j and --jobs end in the same
// place, while messages quote Option as the user typed it.
struct TArgument {
  std::string Option;  // as typed, for messages ("--width", "-j")
  std::string Name;    // long name without dashes
  // Absent when no value was given, and an empty string for "--name=". ParseSwitch depends on that
  // difference.
  std::optional<std::string> Value;
};

// None refuses an attached value. Optional takes a value only when it is attached with "=", so the
// next word is left alone. Required takes an attached value or else the next word.
enum class TValueKind { None, Optional, Required };

struct TOptionSpec {
  const char* Name;
  // 0 means that there is no short form. This is the number zero, not the character '0', which is
  // the short form of "null".
  char Short;
  TValueKind Kind;
};

// SplitArguments refuses an option that is not listed here. A new entry also needs its branch in
// ApplyOption, where a name without one falls through without an error, and its lines in the help
// text. Names are matched with their letter case, which is why "lang" and "LANG" are two entries.
constexpr TOptionSpec OptionSpecs[] = {
    {"width", 0, TValueKind::Required},        {"height", 0, TValueKind::Required},
    {"percent", 0, TValueKind::Optional},      {"fit", 0, TValueKind::Required},
    {"no-upscale", 0, TValueKind::Optional},   {"format", 0, TValueKind::Required},
    {"quality", 0, TValueKind::Required},      {"background", 0, TValueKind::Required},
    {"pattern", 0, TValueKind::Required},      {"recursive", 'r', TValueKind::Optional},
    {"keep-created", 0, TValueKind::Optional}, {"keep-modified", 0, TValueKind::Optional},
    {"auto-orient", 0, TValueKind::Optional},  {"keep-metadata", 0, TValueKind::Optional},
    {"keep-location", 0, TValueKind::Optional},
    {"keep-animation", 0, TValueKind::Optional},
    {"overwrite", 0, TValueKind::None},        {"skip-existing", 0, TValueKind::None},
    {"stop-on-error", 0, TValueKind::None},    {"jobs", 'j', TValueKind::Required},
    {"memory", 0, TValueKind::Required},       {"dry-run", 0, TValueKind::None},
    {"settings", 0, TValueKind::Required},     {"save-settings", 0, TValueKind::Required},
    {"help", 'h', TValueKind::None},           {"version", 0, TValueKind::None},
    {"lang", 0, TValueKind::Required},         {"LANG", 0, TValueKind::Required},
    {"files-from", 0, TValueKind::Required},   {"null", '0', TValueKind::None},
    {"shard", 0, TValueKind::Required},        {"report", 0, TValueKind::Required},
    {"size", 0, TValueKind::Required},         {"jpeg-quality", 0, TValueKind::Required},
    {"jpeg-progressive", 0, TValueKind::Required}, {"jpeg-subsampling", 0, TValueKind::Required},
    {"png-compression", 0, TValueKind::Required},  {"tiff-compression", 0, TValueKind::Required},
    {"webp-lossless", 0, TValueKind::Optional},    {"max-size", 0, TValueKind::Required},
    {"filter", 0, TValueKind::Required},       {"alpha-weighted", 0, TValueKind::Optional},
    {"linear-light", 0, TValueKind::Optional}, {"draft", 0, TValueKind::Optional},
    {"preset", 0, TValueKind::Required},       {"save-preset", 0, TValueKind::Required},
};

// Words that read as the value of a switch, not as a file name.
bool IsSwitchWord(const std::string& text) {
  const std::string word = Lower(text);
  // "0" and "1" are left out although ParseSwitch accepts them after an "=", so after a bare
  // switch such a word is taken as a path without complaint.
  for (const char* value : {"yes", "no", "true", "false", "on", "off"})
    if (word == value) return true;
  return false;
}

// Wants the exact name: letter case counts, and a shortened name is not completed. The pointer
// goes into the constant table and so stays valid; null means an unknown option.
const TOptionSpec* FindLong(const std::string& name) {
  for (const TOptionSpec& spec : OptionSpecs)
    if (name == spec.Name) return &spec;
  return nullptr;
}

// Entries without a short form are skipped by the test for 0, so that they cannot match a NUL
// character.
const TOptionSpec* FindShort(char letter) {
  for (const TOptionSpec& spec : OptionSpecs)
    if (spec.Short != 0 && spec.Short == letter) return &spec;
  return nullptr;
}

// Splits the command line into options and paths; values are checked later.
void SplitArguments(const std::vector<std::string>& arguments, std::vector<TArgument>& options,
                    std::vector<std::string>& paths) {
  // Set by "--"; from then on every word is a path, even one that starts with a dash or is another
  // "--".
  bool onlyPaths = false;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // The length test lets a lone "-" through as a path, which ParseBatchOptions later treats as
    // standard input. It also covers an empty word, before argument[0] is looked at.
    if (onlyPaths || argument.size() < 2 || argument[0] != '-') {
      paths.push_back(argument);
      continue;
    }
    if (argument == "--") {
      onlyPaths = true;
      continue;
    }
    TArgument parsed;
    const TOptionSpec* spec = nullptr;
    if (argument[1] == '-') {
      // The first "=" is the one that splits, so "--pattern=a=b" has the value "a=b". Without one,
      // substr(0, npos) below takes the whole word as the option.
      const size_t equals = argument.find('=');
      parsed.Option = argument.substr(0, equals);
      if (equals != std::string::npos) parsed.Value = argument.substr(equals + 1);
      spec = FindLong(parsed.Option.substr(2));
    } else {
      // A short option is the dash and one letter, and anything after that is its value. Letters
      // cannot be joined, so "-rj4" is refused as unknown, and "-j=4" has the value "=4", which
      // ParseInteger then refuses.
      parsed.Option = argument.substr(0, 2);
      if (argument.size() > 2) parsed.Value = argument.substr(2);  // -j4
      spec = FindShort(argument[1]);
      if (spec && spec->Kind != TValueKind::Required && parsed.Value) spec = nullptr;  // -rx
    }
    if (!spec) throw EUsageError("unknown option '" + argument + "'");
    parsed.Name = spec->Name;
    if (spec->Kind == TValueKind::None && parsed.Value) throw EUsageError(parsed.Option + " takes no value");
    // The next word is taken whatever it looks like, which is what makes "--pattern -" work. It
    // also means that "--width --height" gives --width the value "--height", which fails later as
    // a number. Advancing i keeps the word from being read again as a path or option.
    if (spec->Kind == TValueKind::Required && !parsed.Value) {
      if (i + 1 >= arguments.size()) throw EUsageError(parsed.Option + " needs a value");
      parsed.Value = arguments[++i];
    }
    // "--keep-metadata no" would process a file called "no" and keep the metadata of the others:
    // such a word is refused before anything is written, unless a file of that name is there.
    if (spec->Kind == TValueKind::Optional && !parsed.Value && !onlyPaths && i + 1 < arguments.size() &&
        IsSwitchWord(arguments[i + 1]) && !FileExists(arguments[i + 1]) && !DirectoryExists(arguments[i + 1]))
      throw EUsageError("'" + arguments[i + 1] + "' after " + parsed.Option + " would be taken as a file name; did you mean --" +
                        spec->Name + "=" + arguments[i + 1] + "?");
    // The order of the line is kept. ApplyOption runs in that order, so a repeated option that
    // holds one value ends with its last one.
    options.push_back(std::move(parsed));
  }
}

// Stores one option, checking its value on the way. It sees one argument at a time, so rules that
// depend on several options, such as the fit that follows from a single side, are left to
// ParseBatchOptions.
void ApplyOption(const TArgument& a, TBatchOptions& options) {
  // A reference, so the assignments below change the settings that may already hold the values of
  // a settings file; what no option names stays as it was.
  TSettings& s = options.Settings;
  // Stands in for a.Value where a value is required. The switches pass a.Value itself, because the
  // empty string made here from an absent value would be refused instead of meaning yes.
  const std::string value = a.Value.value_or("");
  if (a.Name == "width")
    s.TargetWidth = ParseInteger(a.Option, value, TImageOptions::TargetSizeRange);
  else if (a.Name == "height")
    s.TargetHeight = ParseInteger(a.Option, value, TImageOptions::TargetSizeRange);
  else if (a.Name == "percent")
    s.PercentageSize = ParseSwitch(a.Option, a.Value);
  else if (a.Name == "fit")
    s.ResizeFit = ParseFit(a.Option, value);
  else if (a.Name == "no-upscale")
    s.NoUpscale = ParseSwitch(a.Option, a.Value);
  else if (a.Name == "format")
    s.OutputFormat = ParseFormat(a.Option, value);
  else if (a.Name == "size") {
    // Only a given side is stored: after "800x" the height stays what it was. With several --size
    // the last one remains here, and ParseBatchOptions later builds an output from each.
    const TSizeOption size = ParseSizeOption(a.Option, value);
    if (size.Width) s.TargetWidth = *size.Width;
    if (size.Height) s.TargetHeight = *size.Height;
  } else if (a.Name == "quality") {
    // The range is checked before the cast narrows the number to a byte. Between the two quality
    // options the order decides: "--quality 8 --jpeg-quality 85" leaves a percentage of 85, and
    // the other way round it goes back to 0, a value that --jpeg-quality itself does not accept.
    s.JpegQuality = static_cast<uint8_t>(ParseInteger(a.Option, value, TImageOptions::JpegQualityRange));
    s.JpegQualityPercent = 0;  // the level chosen last holds, also over a settings file's fine value
  } else if (a.Name == "jpeg-quality")
    s.JpegQualityPercent = ParseInteger(a.Option, value, TOptionRange{1, TImageOptions::JpegQualityPercentRange.Max});
  else if (a.Name == "background") {
    const std::optional<TColor> color = ParseColorName(value);
    if (!color) BadValue(a.Option, value, "none, #RRGGBB or a colour name: " + ColorNameList());
    s.BackgroundColor = *color;
  } else if (a.Name == "pattern") {
    // An empty pattern names each source itself: with --overwrite the originals would go.
    if (value.empty())
      throw EUsageError("the --pattern is empty: each output would replace its source; give a name such as "
                        "Resized/%FILE% (or %FILE% with another --format)");
    // Assigned afresh for each --pattern, so a later name cancels an earlier "-". For "-" the
    // stored TargetPattern is left alone, and the flag alone says where the picture goes.
    options.PatternToStandardOutput = value == "-";
    if (!options.PatternToStandardOutput) s.TargetPattern = value;
  }
  else if (a.Name == "recursive")
    s.ScanRecursively = ParseSwitch(a.Option, a.Value);
  else if (a.Name == "keep-created")
    s.KeepCreatedDate = ParseSwitch(a.Option, a.Value);
  else if (a.Name == "keep-modified")
    s.KeepModifiedDate = ParseSwitch(a.Option, a.Value);
  else if (a.Name == "auto-orient")
    s.AutoOrient = ParseSwitch(a.Option, a.Value);
  else if (a.Name == "keep-metadata")
    s.KeepMetadata = ParseSwitch(a.Option, a.Value);
  else if (a.Name == "keep-location")
    s.KeepLocation = ParseSwitch(a.Option, a.Value);
  else if (a.Name == "jpeg-progressive")
    s.JpegProgressive = ParseChoice(a.Option, value, JpegProgressiveChoices);
  else if (a.Name == "jpeg-subsampling")
    s.JpegSubsampling = ParseChoice(a.Option, value, JpegSubsamplingChoices);
  else if (a.Name == "png-compression")
    s.PngCompression = ParseChoice(a.Option, value, PngCompressionChoices);
  else if (a.Name == "tiff-compression")
    s.TiffCompression = ParseChoice(a.Option, value, TiffCompressionChoices);
  else if (a.Name == "webp-lossless")
    s.WebPLossless = ParseSwitch(a.Option, a.Value);
  else if (a.Name == "max-size")
    s.MaxFileSize = ParseMaxFileSize(a.Option, value);
  else if (a.Name == "filter")
    s.ResampleFilter = ParseFilter(a.Option, value);
  else if (a.Name == "alpha-weighted")
    s.AlphaWeighted = ParseSwitch(a.Option, a.Value);
  else if (a.Name == "linear-light")
    s.LinearLight = ParseSwitch(a.Option, a.Value);
  else if (a.Name == "draft")
    s.DraftDecode = ParseSwitch(a.Option, a.Value);
  else if (a.Name == "keep-animation")
    s.KeepAnimation = ParseSwitch(a.Option, a.Value);
  else if (a.Name == "overwrite" || a.Name == "skip-existing") {
    // Ask counts here as "neither option seen yet". Giving the same option twice passes, while the
    // opposite one is refused in either order.
    const TExistingTargets mode = a.Name == "overwrite" ? TExistingTargets::Overwrite : TExistingTargets::Skip;
    if (options.ExistingTargets != TExistingTargets::Ask && options.ExistingTargets != mode)
      throw EUsageError("--overwrite and --skip-existing cannot be used together");
    options.ExistingTargets = mode;
  } else if (a.Name == "stop-on-error")
    options.StopOnError = true;
  else if (a.Name == "memory") {
    // The size is kept in 64 bits, so a value such as 4G, which does not fit an int32_t, can be
    // held.
    const std::optional<int64_t> bytes = ParseMemorySize(value);
    if (!bytes) BadValue(a.Option, value, "a size such as 4G, 512M or 300K");
    options.MemoryBytes = *bytes;
  } else if (a.Name == "jobs")
    options.Jobs = ParseInteger(a.Option, value, TOptionRange{1, MaxJobs});
  else if (a.Name == "dry-run")
    options.DryRun = true;
  else if (a.Name == "files-from") {
    // An empty name has to be refused here, because ParseBatchOptions takes an empty FilesFrom to
    // mean that the option was not given.
    if (value.empty()) BadValue(a.Option, value, "a file name, or - for standard input");
    options.FilesFrom = value;
  } else if (a.Name == "null")
    options.NullSeparated = true;
  else if (a.Name == "shard")
    options.Shard = ParseShard(a.Option, value);
  else if (a.Name == "report") {
    if (value.empty()) BadValue(a.Option, value, "a file name, or - for standard output");
    options.ReportFile = value;
  } else if (a.Name == "save-settings")
    options.SaveSettingsFile = value;
  else if (a.Name == "help")
    options.ShowHelp = true;
  else if (a.Name == "version")
    options.ShowVersion = true;
  else if (a.Name == "preset")
    options.Presets.push_back(value);
  else if (a.Name == "save-preset") {
    // One name at most, unlike --preset, which collects its names in a list. Repeating the same
    // name is accepted.
    if (!options.SavePreset.empty() && options.SavePreset != value) throw EUsageError("--save-preset is given twice");
    options.SavePreset = value;
  }
  // "settings" was read before the others; "lang" and "LANG" chose the language at start-up.
}

}  // namespace

// Expects the words without the program's name, since the first one is read like the rest. A
// settings file or a preset that cannot be read is reported as an EUsageError like a mistyped
// option, with the option's name added to the message.
TBatchOptions ParseBatchOptions(const std::vector<std::string>& arguments, const std::string& presetFolder) {
  std::vector<TArgument> parsed;
  TBatchOptions options;
  options.PresetFolder = presetFolder;
  SplitArguments(arguments, parsed, options.Paths);

  // The file first, whatever its place on the line, so that every explicit option wins.
  for (const TArgument& argument : parsed)
    if (argument.Name == "settings") options.SettingsFile = *argument.Value;
  // The loop above overwrites, so with several --settings the last one counts.
  if (!options.SettingsFile.empty()) {
    if (!FileExists(options.SettingsFile))
      throw EUsageError("settings file '" + options.SettingsFile + "' not found (--settings)");
    // The user asked for this file: one that is not read (a FIFO, a device, too large,
    // unreadable) is an error, where the stored settings file would be passed over.
    try {
      options.Settings.ReadFromFile(options.SettingsFile);
    } catch (const EStreamError& error) {
      throw EUsageError("settings file '" + options.SettingsFile + "' cannot be read (--settings): " + error.what());
    }
    // Values from the file have not passed ParseInteger, so they are brought into range here,
    // before the options, which check their own values, are laid over them.
    BringIntoRange(options.Settings);  // as the window's controls would show them
  }
  // Has to come after the settings file, which it overrides, and before the outputs are built,
  // since those start as copies of options.Settings.
  for (const TArgument& argument : parsed) ApplyOption(argument, options);

  // One side given means "this width (or height), the other by the aspect ratio", as in every
  // scripting tool; the default other side and fit would make 800 x 100 inside. A settings
  // file's fit is the user's own choice, and holds.
  const auto given = [&](const char* name) {
    // Asks what was typed, not what the settings hold: a height of 100 that is the default and one
    // that was typed look the same there.
    return std::any_of(parsed.begin(), parsed.end(), [&](const TArgument& a) { return a.Name == name; });
  };
  bool widthGiven = given("width"), heightGiven = given("height");
  for (const TArgument& argument : parsed)
    if (argument.Name == "size") {
      // ApplyOption kept the numbers but not which sides were given, so the value is parsed again.
      // It is present, since --size requires one, and a malformed one has already been refused.
      const TSizeOption size = ParseSizeOption(argument.Option, *argument.Value);
      widthGiven = widthGiven || size.Width.has_value();
      heightGiven = heightGiven || size.Height.has_value();
    }
  // "--width 800" gives fit width and "--size x600" fit height. With both sides or neither, the
  // fit is left alone, as it is for "--size 800x --size x600", where both sides count as given and
  // the loop below decides for each output.
  if (!given("fit") && options.SettingsFile.empty() && widthGiven != heightGiven) options.Settings.ResizeFit = widthGiven ? ifWidth : ifHeight;

  // Several --size: one output each, the other options shared (a free side's fit as above).
  std::vector<TSizeOption> sizes;
  for (const TArgument& argument : parsed)
    if (argument.Name == "size") sizes.push_back(ParseSizeOption(argument.Option, *argument.Value));
  if (sizes.size() > 1) {
    for (const TSizeOption& size : sizes) {
      // Copies the TImageOptions part of the settings, so each output starts from the shared
      // options and then gets its own sides and fit.
      TImageOptions output = options.Settings;
      if (size.Width) output.TargetWidth = *size.Width;
      if (size.Height) output.TargetHeight = *size.Height;
      // For "--size 800x --size x600" the first output has just a width and gets fit width, the
      // second just a height and gets fit height. A --height on the line counts for every size, so
      // together with "800x" both sides are given and the shared fit is used.
      const bool width = given("width") || size.Width.has_value(), height = given("height") || size.Height.has_value();
      if (!given("fit") && options.SettingsFile.empty())
        output.ResizeFit = width != height ? (width ? ifWidth : ifHeight) : options.Settings.ResizeFit;
      options.Outputs.push_back(output);
    }
    // ApplyOption left the last size in the settings; this puts the first output there. For
    // "--size 800x600 --size 400x300" they change from 400x300 to 800x600. Assigning through the
    // base class leaves the members that TSettings adds untouched.
    static_cast<TImageOptions&>(options.Settings) = options.Outputs.front();
  } else if (options.Presets.empty() || !sizes.empty() || given("width") || given("height")) {
    // With --preset alone, the presets are the outputs; a size given adds the line's own.
    options.Outputs.push_back(options.Settings);
  }
  const TPresetStore presets(options.PresetFolder);
  for (const std::string& name : options.Presets) {
    try {
      // A preset is added as loaded: the other options of the line are not applied to it. Presets
      // come after the line's own outputs, in the order typed.
      options.Outputs.push_back(presets.Load(name));
    } catch (const EPresetError& error) {
      throw EUsageError(std::string(error.what()) + " (--preset)");
    }
  }
  if (!options.SavePreset.empty()) {
    try {
      // The result is dropped. The call is made for the EPresetError it can throw, so that a name
      // the store refuses is reported as a usage error at this point.
      presets.FileName(options.SavePreset);
    } catch (const EPresetError& error) {
      throw EUsageError(std::string(error.what()) + " (--save-preset)");
    }
  }
  // Counts the finished list, so it must follow the presets. One --preset alone makes one output
  // and passes; with a --width as well there are two, and it is refused.
  if (options.PatternToStandardOutput && options.Outputs.size() != 1)
    throw EUsageError("--pattern - writes one picture to standard output: not with several --size or a --preset");
  try {
    // Gets the whole list, outputs from presets included, so it too has to wait until they are
    // loaded.
    CheckOutputsTellApart(options.Outputs);
  } catch (const EImageError& error) {
    throw EUsageError(std::string(error.what()) + " (--pattern 'Resized/%FILE%-%TWIDTH%', say)");
  }

  // Returns before the checks below, so "--help" works without a PATH. Values have been checked by
  // then, so "--help --width abc" is still a usage error.
  if (options.ShowHelp || options.ShowVersion) return options;
  if (options.NullSeparated && options.FilesFrom.empty()) throw EUsageError("-0 needs --files-from");
  // The word counts as standard input even after "--". Two of them are refused as well, because
  // the test below allows a single path.
  if (std::count(options.Paths.begin(), options.Paths.end(), "-") > 0) {
    if (options.Paths.size() > 1 || !options.FilesFrom.empty())
      throw EUsageError("- reads one picture from standard input: it is the only PATH, without --files-from");
  }
  if (options.PatternToStandardOutput) {
    // Standard output can carry one thing: the picture, the report or the saved settings. "-" for
    // either file would mix text into the picture.
    if (options.ReportFile == "-" || options.SaveSettingsFile == "-")
      throw EUsageError("--pattern - writes the picture to standard output: --report and --save-settings need a file");
    // Has to come before the assignment below, which would otherwise replace Skip without a word.
    if (options.ExistingTargets == TExistingTargets::Skip)
      throw EUsageError("--pattern - and --skip-existing cannot be used together");
    options.ExistingTargets = TExistingTargets::Overwrite;  // the stream is no file to keep
  }
  // Saving settings or a preset is enough to do without a path, and a list may supply the paths
  // instead. Other options alone, such as --report or --shard, still need one.
  if (options.Paths.empty() && options.FilesFrom.empty() && options.SaveSettingsFile.empty() &&
      options.SavePreset.empty())
    throw EUsageError("no PATH given");
  return options;
}

// The size and quality ranges and the colour names come from the code that checks them; the other
// names, choices and defaults are typed out and must be kept in step with OptionSpecs and the
// parsers by hand.
std::string BatchHelpText() {
  const std::string sizes = RangeText(TImageOptions::TargetSizeRange);
  const std::string levels = RangeText(TImageOptions::JpegQualityRange);
  // Neighbouring literals are joined by the compiler, so a "+" is needed just around the parts
  // made at run time. Each line brings its own line end and indentation, and the inserted text
  // counts towards the width of its line.
  return "Usage: vantrel-batch [OPTIONS] PATH...\n"
         "Resizes image files without a window. Files are taken as named; folders are scanned\n"
         "for image files (BMP, GIF, PNG, JPEG, TIFF, WebP, AVIF, HEIF, JPEG XL by\n"
         "extension).\n"
         "\n"
         "Size and fit:\n"
         "  --width N            target width, " +
         sizes +
         " (default 100)\n"
         "  --height N           target height, " +
         sizes +
         " (default 100)\n"
         "                       only one of them given (no --fit, no --settings): that\n"
         "                       side, the other by the aspect ratio (fit width or height)\n"
         "  --size WxH           both at once; 800x or x600 gives one side alone; given\n"
         "                       again, one output per size from one decode of each file\n"
         "                       (the pattern must tell them apart: %TWIDTH%, %THEIGHT%,\n"
         "                       %WIDTH% or %HEIGHT%)\n"
         "  --percent            width and height are percentages of each image\n"
         "  --fit METHOD         stretch, width, height, inside, outside, inside-pad,\n"
         "                       outside-crop (default inside)\n"
         "  --no-upscale         never enlarge an image\n"
         "  --filter FILTER      area, lanczos, mitchell, bspline, linear, nearest\n"
         "                       (default area: an area average when shrinking)\n"
         "  --alpha-weighted     weight colours by transparency while filtering, so that\n"
         "                       transparent edges get no dark fringe (default yes)\n"
         "  --linear-light       filter the colours in linear light (default no)\n"
         "  --draft              decode a JPEG at least twice the output size at 1/2, 1/4\n"
         "                       or 1/8 of its size first, much faster (default no)\n"
         "Output:\n"
         "  --format FORMAT      original, bmp, gif, png, jpg, tif, webp, avif, heic,\n"
         "                       jxl (default original)\n"
         "  --quality LEVEL      JPEG quality level " +
         levels +
         ", also of WebP, AVIF, HEIF and\n"
         "                       JPEG XL\n"
         "                       (default 10, that is quality 100)\n"
         "  --jpeg-quality Q     the encoders' own quality 1..100 in place of the level\n"
         "                       (80 to 92 suits the web), also of WebP, AVIF and HEIF\n"
         "  --background COLOR   none, #RRGGBB or a colour name (default none):\n"
         "                       " +
         ColorNameList() +
         "\n"
         "  --pattern PATTERN    output name, relative to each source's folder (default\n"
         "                       Resized/%FILE%); tags: %FILE% %EXT% %PARENT% %WIDTH%\n"
         "                       %HEIGHT% %TWIDTH% %THEIGHT% %COUNTER% %SUBDIR% (the\n"
         "                       folder below the scanned folder: -r with\n"
         "                       /web/%SUBDIR%/%FILE% mirrors the tree), in capitals;\n"
         "                       %EXT% holds its dot (.jpg); without an extension the\n"
         "                       output's is added; - writes the one output to standard\n"
         "                       output (the usual lines then go to standard error)\n"
         "  --keep-created       keep the source's created date (Linux cannot set it: ignored)\n"
         "  --keep-modified      give each output its source's modified date\n"
         "  --auto-orient        turn each picture upright by its EXIF orientation before\n"
         "                       the fit (default yes)\n"
         "  --keep-metadata      keep the source's EXIF (camera, date, GPS location), XMP,\n"
         "                       IPTC and resolution in the output (default yes; =no\n"
         "                       removes them); a colour profile is always kept\n"
         "  --keep-location      with the metadata, keep where the picture was taken\n"
         "                       (default yes; =no removes the EXIF GPS data and the\n"
         "                       XMP and IPTC location fields, and keeps the rest)\n"
         "  --keep-animation     keep every frame of an animated GIF or WebP written as\n"
         "                       GIF or WebP, each resized alike (default yes; =no, and\n"
         "                       any other format, write the first frame)\n"
         "  --max-size SIZE      the most bytes an output may have, e.g. 200K or 1.5M\n"
         "                       (default 0: none); JPEG, WebP, AVIF and HEIF take the\n"
         "                       highest quality up to the chosen one that fits; any\n"
         "                       output that does not fit is made smaller, with a note\n"
         "Encoders:\n"
         "  --jpeg-progressive=source|yes|no\n"
         "                       progressive JPEG like the source (default), always or\n"
         "                       never\n"
         "  --jpeg-subsampling=420|444\n"
         "                       JPEG chroma at half (default) or full resolution\n"
         "  --png-compression=fast|small\n"
         "                       fast (default), or smaller files of the same pixels\n"
         "  --tiff-compression=none|lzw|deflate\n"
         "                       TIFF compression (default none)\n"
         "  --webp-lossless      WebP with the exact pixels (default no)\n"
         "Files:\n"
         "  -r, --recursive      scan folders recursively\n"
         "  --overwrite          overwrite existing outputs\n"
         "  --skip-existing      skip existing outputs\n"
         "                       (without either: ask on a terminal, else skip)\n"
         "  --stop-on-error      stop after the first file that fails\n"
         "  --dry-run            show the size and path of each output, write nothing;\n"
         "                       reads only each file's header, so a file whose pixels\n"
         "                       are broken is found by the real run\n"
         "  -j, --jobs N         files processed at once (default: number of cores;\n"
         "                       a pattern with %COUNTER% runs one job)\n"
         "  --memory SIZE        memory the jobs may use together for the files they\n"
         "                       hold, e.g. 4G or 512M (default: half of the memory\n"
         "                       available at the start, within the cgroup's limit); a\n"
         "                       job waits for memory before a file, a larger file runs\n"
         "                       alone\n"
         "  --files-from FILE    also process the paths listed in FILE, one per line\n"
         "                       (- for standard input), after those of the command line\n"
         "  -0, --null           the list's paths end with a NUL byte, not a line end,\n"
         "                       so that any name can be listed\n"
         "  --shard K/N          process only the files at positions K, K+N, K+2N ... of\n"
         "                       the whole list (0 <= K < N), so that N machines or array\n"
         "                       tasks share one list; folders are scanned sorted by name\n"
         "  --report FILE        write one JSON line per file and a summary line to FILE\n"
         "                       (- for standard output: the usual lines then go to\n"
         "                       standard error); see the manual page for the fields\n"
         "Settings:\n"
         "  --settings FILE      take the defaults from a Settings.ini\n"
         "  --save-settings FILE write the options in force as a Settings.ini (with no\n"
         "                       PATH, only that; - for standard output)\n"
         "  --preset NAME        one more output of each file, by the options of the\n"
         "                       preset NAME (a Settings.ini in the settings folder's\n"
         "                       Presets/); may be given again. Without --size, --width\n"
         "                       or --height the presets are the only outputs\n"
         "  --save-preset NAME   store the options in force as the preset NAME (with no\n"
         "                       PATH, only that)\n"
         "  --lang CODE          language of the summary and messages, e.g. de or fr\n"
         "                       (default: LANG, then the locale; --LANG is the same)\n"
         "  -h, --help           show this help\n"
         "  --version            show the version\n"
         "\n"
         "The switches --percent, --no-upscale, --recursive, --keep-created,\n"
         "--keep-modified, --auto-orient, --keep-metadata, --keep-location,\n"
         "--webp-lossless, --alpha-weighted, --linear-light, --draft and --keep-animation\n"
         "take an optional =yes or =no, to override a settings file (with the =: a bare\n"
         "no is refused).\n"
         "A PATH of - reads one picture from standard input (its format by content).\n"
         "Ctrl+C (or SIGTERM, SIGHUP, a closed output pipe) stops after the files in\n"
         "progress; a second Ctrl+C ends at once.\n"
         "Several processes or machines: GNU parallel can hand out the files of a list\n"
         "to processes of one job each, or run one --shard per process or machine over\n"
         "SSH; a Slurm job array runs one shard per task through the sbatch script\n"
         "vantrel-array.sh. The manual page shows the commands.\n"
         "Exit status: 0 when all went well; 1 when a file failed, the run could not\n"
         "start or the settings file could not be written; 2 for a usage error;\n"
         "128 + the signal's number when stopped by one (130 for Ctrl+C).\n";
}

// Built by joining neighbouring literals, so both macros must expand to string literals; a number
// or a variable would not compile.
std::string BatchVersionText() {
  return "vantrel-batch " VANTREL_VERSION_TEXT " (built " VANTREL_BUILD_DATE ")\n";
}

}  // namespace vantrel
