#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vantrel {

// One argument of Format, with the kind and size it has after the usual promotions.
struct TFormatArg {
  enum class TKind { Integer, Float, Text, Pointer };
  TKind Kind;
  size_t Size = 0;  // of an integer: 4 for int and below, else its own size
  bool Signed = false;
  long long Int = 0;
  unsigned long long Unsigned = 0;
  double Float = 0;
  const void* Pointer = nullptr;  // also the text of Text (nullptr prints "(null)")
};

template <typename T>
TFormatArg MakeFormatArg(const T& value) {
  using V = std::decay_t<T>;
  TFormatArg arg{};
  if constexpr (std::is_enum_v<V>) {
    return MakeFormatArg(static_cast<std::underlying_type_t<V>>(value));
  } else if constexpr (std::is_integral_v<V>) {
    arg.Kind = TFormatArg::TKind::Integer;
    arg.Size = sizeof(V) < sizeof(int) ? sizeof(int) : sizeof(V);
    arg.Signed = std::is_signed_v<V> || sizeof(V) < sizeof(int);
    arg.Int = static_cast<long long>(value);
    arg.Unsigned = static_cast<unsigned long long>(value);
  } else if constexpr (std::is_floating_point_v<V>) {
    static_assert(!std::is_same_v<V, long double>, "Format takes no long double");
    arg.Kind = TFormatArg::TKind::Float;
    arg.Float = static_cast<double>(value);
  } else if constexpr (std::is_same_v<V, const char*> || std::is_same_v<V, char*>) {
    arg.Kind = TFormatArg::TKind::Text;
    arg.Pointer = value;
  } else if constexpr (std::is_pointer_v<V> || std::is_null_pointer_v<V>) {
    arg.Kind = TFormatArg::TKind::Pointer;
    arg.Pointer = value;
  } else {
    static_assert(std::is_pointer_v<V>, "Format takes numbers, C strings and pointers");
  }
  return arg;
}

// printf-style formatting into a std::string; messages keep their %s / %d form.
// The directives are matched against the arguments' types first: each directive is then
// written with its own argument only, so no text (a translation, say) can make it read
// what was not passed. When they do not match (count, order, conversion), the arguments
// are written in their plain form where the directives stand, and directives left over
// stay as they are written. "%n" is never honoured, nor positional ("%1$s") directives.
std::string FormatArgs(const char* format, const TFormatArg* args, size_t count);

template <typename... Args>
std::string Format(const char* format, const Args&... args) {
  if constexpr (sizeof...(Args) == 0) {
    return FormatArgs(format, nullptr, 0);
  } else {
    const TFormatArg list[] = {MakeFormatArg(args)...};
    return FormatArgs(format, list, sizeof...(Args));
  }
}

// The directives of a text in order, "%%" left out, each reduced to what it reads from the
// arguments: its length modifier and conversion ("s", "lld", "d" for %i too) with a "*"
// for each star. A directive that is not well formed gives "?" and its text, "%n" gives "n".
std::vector<std::string> FormatDirectives(std::string_view text);

// Whether a translation may stand for the original text where the program formats it:
// the same directives in the same order, and none that writes ("%n") or picks its
// argument by position.
bool SameFormatDirectives(std::string_view original, std::string_view translation);

}  // namespace vantrel
