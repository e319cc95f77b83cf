#include "platform/Format.h"

#include <string.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/Exception.h"

namespace vantrel {

namespace {

// Widths and precisions beyond this are no message's: a text asking for more is not trusted
// with the memory it would take.
constexpr int MaxFieldWidth = 4096;

struct TDirective {
  size_t Begin = 0, End = 0;  // the directive's text
  bool Percent = false;       // "%%"
  bool WellFormed = false;    // flags, width, precision, length and a known conversion
  bool Positional = false;    // "%1$s"
  bool TooWide = false;       // a width or precision beyond MaxFieldWidth
  int Stars = 0;              // "*" width or precision, each reading an int argument
  std::string Fields;         // flags, width and precision as written
  std::string Length;         // hh h l ll q j z Z t L
  char Conversion = 0;
};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The directive that starts at text[begin] == '%'.
TDirective ParseDirective(std::string_view text, size_t begin) {
  TDirective d;
  d.Begin = begin;
  size_t i = begin + 1;
  if (i < text.size() && text[i] == '%') {
    d.Percent = d.WellFormed = true;
    d.End = i + 1;
    return d;
  }
  // A number followed by "$" picks an argument by position.
  size_t j = i;
  while (j < text.size() && IsDigit(text[j])) ++j;
  // Without the "$" the digits are a width: i has not moved, so they are read again below, as in
  // "%12d".
  if (j > i && j < text.size() && text[j] == '$') {
    d.Positional = true;
    i = j + 1;
  }
  // strchr also finds the NUL that ends its list, so a NUL in the text is ruled out separately,
  // here and in the two later scans.
  const size_t fieldsBegin = i;
  while (i < text.size() && std::strchr("-+ #0'", text[i]) && text[i] != '\0') ++i;
  auto number = [&] {
    if (i < text.size() && text[i] == '*') {
      ++d.Stars;
      ++i;
      return;
    }
    long value = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
      value = value * 10 + (text[i] - '0');
      // Clamping at each digit keeps value small however many follow: 5000 becomes 4096, and one
      // more digit gives at most 40969 before the next clamp, so long cannot overflow.
      if (value > MaxFieldWidth) {
        d.TooWide = true;
        value = MaxFieldWidth;
      }
    }
  };
  number();
  if (i < text.size() && text[i] == '.') {
    ++i;
    number();
  }
  d.Fields = std::string(text.data() + fieldsBegin, i - fieldsBegin);
  const size_t lengthBegin = i;
  if (i < text.size() && std::strchr("hlqjzZtL", text[i]) && text[i] != '\0') {
    ++i;
    // Only a doubled h or l makes a two-letter length; "%hld" takes the h and then fails on l as a
    // conversion.
    if (i < text.size() && (text[i] == 'h' || text[i] == 'l') && text[i] == text[i - 1]) ++i;
  }
  d.Length = std::string(text.data() + lengthBegin, i - lengthBegin);
  if (i < text.size() && std::strchr("diouxXeEfFgGaAcspn", text[i]) && text[i] != '\0') {
    d.Conversion = text[i];
    d.WellFormed = true;
    d.End = i + 1;
  } else {
    // The unknown character (if any) belongs to the bad directive, so that it is shown whole.
    d.End = i < text.size() ? i + 1 : i;
  }
  return d;
}

std::vector<TDirective> ParseDirectives(std::string_view text) {
  std::vector<TDirective> directives;
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '%') {
      ++i;
      continue;
    }
    directives.push_back(ParseDirective(text, i));
    // End is at least one past Begin, so the scan advances even when the text ends in a lone "%".
    i = directives.back().End;
  }
  return directives;
}

// The size of the integer that a length modifier reads; 0 for none an integer may have.
size_t IntegerSize(const std::string& length) {
  if (length.empty() || length == "h" || length == "hh") return sizeof(int);
  if (length == "l") return sizeof(long);
  if (length == "ll" || length == "q") return sizeof(long long);
  if (length == "j") return sizeof(intmax_t);
  if (length == "z" || length == "Z") return sizeof(size_t);
  if (length == "t") return sizeof(ptrdiff_t);
  return 0;
}

bool Matches(const TDirective& d, const TFormatArg& arg) {
  if (!d.WellFormed || d.Positional || d.TooWide || d.Stars > 0) return false;
  switch (d.Conversion) {
    case 'd':
    case 'i':
    case 'o':
    case 'u':
    case 'x':
    case 'X':
      // Size is compared, not signedness: an unsigned int fits %d, and a size_t fits %lu where
      // long has the same size.
      return arg.Kind == TFormatArg::TKind::Integer && arg.Size == IntegerSize(d.Length);
    case 'c':
      return arg.Kind == TFormatArg::TKind::Integer && arg.Size == sizeof(int) && d.Length.empty();
    case 's':
      return arg.Kind == TFormatArg::TKind::Text && d.Length.empty();
    case 'p':
      return (arg.Kind == TFormatArg::TKind::Pointer || arg.Kind == TFormatArg::TKind::Text) && d.Length.empty();
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
      return arg.Kind == TFormatArg::TKind::Float && (d.Length.empty() || d.Length == "l");
    default:  // 'n' writes through its argument: never
      return false;
  }
}

template <typename T>
void Append(std::string& out, const std::string& spec, T value) {
  // The first call only measures. A negative length is an error and zero means nothing to write,
  // as for an empty %s; both leave out as it was.
  const int length = std::snprintf(nullptr, 0, spec.c_str(), value);
  if (length <= 0) return;
  const size_t start = out.size();
  // One byte more for the NUL that snprintf writes; the last resize removes it again.
  out.resize(start + static_cast<size_t>(length) + 1);
  std::snprintf(out.data() + start, static_cast<size_t>(length) + 1, spec.c_str(), value);
  out.resize(start + static_cast<size_t>(length));
}

// One directive that Matches its argument, through snprintf with that argument alone.
void AppendDirective(std::string& out, const TDirective& d, const TFormatArg& arg) {
  std::string spec = "%" + d.Fields;
  switch (arg.Kind) {
    case TFormatArg::TKind::Integer: {
      const bool wide = arg.Size > sizeof(int);
      // A wide integer is held as long long, so one modifier serves them all: "%zu" becomes "%llu"
      // and "%ld" becomes "%lld". h and hh are kept because they narrow the printed value.
      spec += wide ? std::string("ll") : (d.Length == "h" || d.Length == "hh" ? d.Length : std::string());
      spec += d.Conversion;
      const bool signedConversion = d.Conversion == 'd' || d.Conversion == 'i';
      if (wide && signedConversion)
        Append(out, spec, arg.Int);
      else if (wide)
        Append(out, spec, arg.Unsigned);
      else if (signedConversion || d.Conversion == 'c')
        Append(out, spec, static_cast<int>(arg.Int));
      else
        Append(out, spec, static_cast<unsigned>(arg.Unsigned));
      break;
    }
    case TFormatArg::TKind::Float:
      Append(out, spec + d.Conversion, arg.Float);
      break;
    case TFormatArg::TKind::Text:
      if (d.Conversion == 's') {
        Append(out, spec + 's', arg.Pointer ? static_cast<const char*>(arg.Pointer) : "(null)");
        break;
      }
      [[fallthrough]];
    case TFormatArg::TKind::Pointer:
      Append(out, spec + 'p', arg.Pointer);
      break;
  }
}

// An argument in its plain form, whatever directive stands in its place.
void AppendPlain(std::string& out, const TFormatArg& arg) {
  switch (arg.Kind) {
    case TFormatArg::TKind::Integer:
      if (arg.Signed)
        Append(out, "%lld", arg.Int);
      else
        Append(out, "%llu", arg.Unsigned);
      break;
    case TFormatArg::TKind::Float:
      Append(out, "%g", arg.Float);
      break;
    case TFormatArg::TKind::Text:
      out += arg.Pointer ? static_cast<const char*>(arg.Pointer) : "(null)";
      break;
    case TFormatArg::TKind::Pointer:
      Append(out, "%p", arg.Pointer);
      break;
  }
}

}  // namespace

std::string FormatArgs(const char* format, const TFormatArg* args, size_t count) {
  if (!format) return {};
  const std::string_view text(format);
  const std::vector<TDirective> directives = ParseDirectives(text);
  size_t used = 0;
  bool matching = true;
  for (const TDirective& d : directives) {
    if (d.Percent) continue;
    // The count is tested first, so args is not read past its end when directives outnumber
    // arguments.
    if (used >= count || !Matches(d, args[used])) matching = false;
    ++used;
  }
  // Surplus arguments are a mismatch too. One misfit switches the whole text to the plain form:
  // "%s of %d" with 3 and "x" gives "3 of x".
  matching = matching && used == count;

  std::string out;
  size_t position = 0, next = 0;
  for (const TDirective& d : directives) {
    out.append(text.substr(position, d.Begin - position));
    position = d.End;
    if (d.Percent) {
      out += '%';
    } else if (matching) {
      AppendDirective(out, d, args[next++]);
    } else if (d.WellFormed && next < count) {
      AppendPlain(out, args[next++]);
    } else {
      // A malformed directive takes no argument, so next stays for the following well-formed one.
      out.append(text.substr(d.Begin, d.End - d.Begin));
    }
  }
  out.append(text.substr(position));
  return out;
}

std::vector<std::string> FormatDirectives(std::string_view text) {
  std::vector<std::string> result;
  for (const TDirective& d : ParseDirectives(text)) {
    if (d.Percent) continue;
    // These keep their raw text, so two of them are equal only when written identically. Others
    // lose flags and width: "%-5i" and "%d" both give "d".
    if (!d.WellFormed || d.Positional || d.TooWide) {
      std::string token(1, '?');
      token.append(text.data() + d.Begin, d.End - d.Begin);
      result.push_back(std::move(token));
      continue;
    }
    std::string token(static_cast<size_t>(d.Stars), '*');
    token += d.Length;
    token += d.Conversion == 'i' ? 'd' : d.Conversion;
    result.push_back(std::move(token));
  }
  return result;
}

bool SameFormatDirectives(std::string_view original, std::string_view translation) {
  const std::vector<std::string> directives = FormatDirectives(translation);
  // Checked before the comparison, since an original with the same "%n" or "%1$s" would otherwise
  // make the lists equal.
  for (const std::string& d : directives)
    if (d == "n" || (d.size() > 1 && d.back() == 'n' && d.front() != '?') || d.find('$') != std::string::npos)
      return false;
  return directives == FormatDirectives(original);
}

std::string SystemReason(int error) {
  char buffer[256];
  // The GNU strerror_r: gives a text that may or may not lie in the buffer, never a code.
  return std::string(": ") + ::strerror_r(error, buffer, sizeof buffer);
}

}  // namespace vantrel
