/*
 * Turns the results of a run into JSON Lines. FileDone and Finish each fill a TJsonObject through
 * chained calls that append to one string, Line closes it with a brace and a line end, and
 * WriteLine sends it out and flushes. Text passes through JsonStringValue, which steps over the
 * bytes with Utf8SequenceLength; when that finds an invalid byte, the field gets a second one made
 * by Base64. A failed write does not throw but is remembered for Good.
 */
#include "cli/RunReport.h"

#include <cerrno>
#include <cstring>

#include "platform/Exception.h"
#include "platform/Format.h"

namespace vantrel {

namespace {

// Length of the valid UTF-8 sequence at text[at], or 0 when the byte there starts none
// (overlong forms, surrogates and code points above U+10FFFF are not valid).
size_t Utf8SequenceLength(const std::string& text, size_t at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length = 0;
  // Only the second byte's range depends on the lead byte; later bytes are always 80..BF. After E0
  // a second byte below A0 would encode a value under U+0800, which fits in two bytes; after ED
  // one above 9F would be a surrogate (ED A0 80 is U+D800). After F0 one below 90 would be
  // overlong, and after F4 one above 8F would pass U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is invalid as a whole; this test also keeps the
  // reads below inside the string.
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  return length;
}

std::string Base64(const std::string& bytes) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  // Three bytes form a 24-bit group, written as four 6-bit digits; bytes missing at the end count
  // as zero and their digits become "=". For the single byte 41 hex the group is 410000 hex, its
  // first two digits are 16 and 16, and the result is "QQ==".
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
    out += alphabet[(group >> 18) & 63];
    out += alphabet[(group >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(group >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? alphabet[group & 63] : '=';
  }
  return out;
}

// Builds one JSON object, field by field.
class TJsonObject {
 public:
  TJsonObject& Text(const char* name, const std::string& value) {
    bool valid = true;
    Name(name) += JsonStringValue(value, valid);
    // The twin is written right after the field, and only when JsonStringValue had to replace a
    // byte, so its presence tells a reader that the plain text is not exact.
    if (!valid) Name((std::string(name) + "_base64").c_str()) += '"' + Base64(value) + '"';
    return *this;
  }
  // An array of texts; its _base64 twin (every element in base64) only when one is not UTF-8.
  TJsonObject& TextArray(const char* name, const std::vector<std::string>& values) {
    // Both arrays are built side by side, because whether the exact one is needed is known only
    // after the last element. It then holds every element, valid ones too, so that the indexes
    // match: "a" and the byte FF give ["YQ==","/w=="].
    std::string json = "[", exact = "[";
    bool allValid = true;
    for (size_t i = 0; i < values.size(); ++i) {
      bool valid = true;
      if (i) {
        json += ',';
        exact += ',';
      }
      json += JsonStringValue(values[i], valid);
      exact += '"' + Base64(values[i]) + '"';
      allValid = allValid && valid;
    }
    Raw(name, json + "]");
    if (!allValid) Raw((std::string(name) + "_base64").c_str(), exact + "]");
    return *this;
  }
  // null for an empty value.
  TJsonObject& TextOrNull(const char* name, const std::string& value) {
    if (value.empty()) return Raw(name, "null");
    return Text(name, value);
  }
  TJsonObject& Number(const char* name, int64_t value) { return Raw(name, std::to_string(value)); }
  TJsonObject& NumberOrNull(const char* name, int64_t value, bool known) {
    return Raw(name, known ? std::to_string(value) : "null");
  }
  // Three decimals, with a point whatever the locale.
  TJsonObject& Milliseconds(const char* name, double value) {
    // Works in whole thousandths, rounded to nearest: 12.3456 becomes 12346 and prints as
    // "12.346". Zero, negative and NaN values all give "0.000".
    const auto micro = static_cast<long long>(value > 0 ? value * 1000 + 0.5 : 0);
    return Raw(name, Format("%lld.%03lld", micro / 1000, micro % 1000));
  }
  TJsonObject& Bool(const char* name, bool value) { return Raw(name, value ? "true" : "false"); }
  TJsonObject& Raw(const char* name, const std::string& json) {
    Name(name) += json;
    return *this;
  }
  std::string Line() const { return "{" + FText + "}\n"; }

 private:
  // Adds the comma for every field but the first and returns the text, so that the caller appends
  // the value directly. Names go in unescaped and must not need escaping.
  std::string& Name(const char* name) {
    if (!FText.empty()) FText += ',';
    FText += '"';
    FText += name;
    FText += "\":";
    return FText;
  }
  std::string FText;
};

const char* ResultName(TImageProcessResult result) {
  switch (result) {
    case iprProcessed:
      return "processed";
    case iprFailed:
      return "failed";
    case iprSkipped:
      return "skipped";
    case iprStopped:
      return "stopped";
    case iprNone:
      break;
  }
  // Reached for iprNone, a file that has no result, and for a value outside the enumeration.
  return "planned";
}

}  // namespace

std::string JsonStringValue(const std::string& text, bool& valid) {
  valid = true;
  std::string out = "\"";
  out.reserve(text.size() + 2);
  for (size_t at = 0; at < text.size();) {
    const size_t length = Utf8SequenceLength(text, at);
    // Moves on by a single byte, so a broken sequence gives one U+FFFD for each of its bytes and a
    // valid character right behind it is still found.
    if (length == 0) {
      valid = false;
      out += "\\ufffd";
      ++at;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (length > 1) {
      out.append(text, at, length);
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c < 0x20) {
      out += Format("\\u%04x", c);
    } else {
      out += static_cast<char>(c);
    }
    at += length;
  }
  out += '"';
  return out;
}

TRunReport::TRunReport(const std::string& fileName) : FFileName(fileName) {
  if (fileName == "-") {
    FOut = stdout;
    return;
  }
  // The "e" asks for close-on-exec, so that a program started during the run does not inherit the
  // report. An existing file is emptied here.
  FOut = std::fopen(fileName.c_str(), "we");
  if (!FOut) throw Exception(Format("cannot write the report file '%s': %s", fileName.c_str(), std::strerror(errno)));
  FOwned = true;
}

TRunReport::~TRunReport() {
  // Standard output is not owned and stays open for the rest of the program.
  if (FOwned) std::fclose(FOut);
}

void TRunReport::WriteLine(const std::string& line) {
  // FGood is never set back to true, so one lost line marks the whole report as incomplete even if
  // later lines succeed.
  if (std::fputs(line.c_str(), FOut) < 0 || std::fflush(FOut) != 0) FGood = false;
}

void TRunReport::FileDone(const TFileReport& file) {
  // A size with neither side above 0 counts as unknown, and both of its fields become null instead
  // of 0.
  const bool sized = file.SourceSize.X > 0 || file.SourceSize.Y > 0;
  const bool planned = file.TargetSize.X > 0 || file.TargetSize.Y > 0;
  TJsonObject line;
  line.Raw("type", "\"file\"")
      .Text("source", file.SourceFileName)
      .TextOrNull("target", file.TargetFileName)
      .Raw("result", std::string("\"") + ResultName(file.Result) + "\"")
      .TextOrNull("message", file.ErrorMessage)
      .NumberOrNull("source_width", file.SourceSize.X, sized)
      .NumberOrNull("source_height", file.SourceSize.Y, sized)
      .NumberOrNull("output_width", file.TargetSize.X, planned)
      .NumberOrNull("output_height", file.TargetSize.Y, planned)
      .NumberOrNull("output_bytes", file.TargetBytes, file.TargetBytes >= 0)
      .NumberOrNull("frames", file.TargetFrames, file.TargetFrames > 0)
      .NumberOrNull("source_frames", file.SourceFrames, file.SourceFrames > 0)
      .NumberOrNull("memory_estimate_bytes", file.MemoryEstimateBytes, file.MemoryEstimateBytes >= 0)
      .NumberOrNull("quality", file.Quality, file.Quality > 0)
      .NumberOrNull("tries", file.EncodeTries, file.Result == iprProcessed)
      .Milliseconds("milliseconds", file.Milliseconds)
      .TextArray("notes", file.Notes);
  // A run of several outputs names which one of the file's the line is (0 for the first).
  if (file.Outputs > 1) line.Number("output", file.Output);
  WriteLine(line.Line());
}

void TRunReport::Finish(const TReportSummary& summary) {
  TJsonObject line;
  line.Raw("type", "\"summary\"")
      .Number("total", summary.Counts.Total)
      .Number("processed", summary.Counts.Processed)
      .Number("skipped", summary.Counts.Skipped)
      .Number("failed", summary.Counts.Failed)
      .Number("planned", summary.Planned)
      .Bool("dry_run", summary.DryRun)
      .Bool("interrupted", summary.Interrupted)
      .Raw("shard", summary.Shard ? Format("\"%d/%d\"", summary.Shard->first, summary.Shard->second) : "null")
      .Milliseconds("milliseconds", summary.Milliseconds);
  WriteLine(line.Line());
}

}  // namespace vantrel
