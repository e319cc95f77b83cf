/*
 * Sorts file names by turning each into an ICU collation key whose plain byte order is the
 * locale's order, so the collator works once per name and not once per comparison. The constructor
 * picks and configures the collator, the state that later calls share, and the destructor closes
 * it. SortedIndices builds the keys and orders positions; Sort applies those positions to the
 * strings.
 */
#include "core/FileNameOrder.h"

#include <unicode/ucol.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "platform/Exception.h"

namespace vantrel {

// An empty variable counts as unset, but a "C" ends the search without trying the next one. With
// LC_ALL empty and LANG "de_DE.UTF-8" the result is "de_DE"; "C.UTF-8" is cut to "C" and gives "".
std::string FileNameCollationLocale() {
  for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (!value || !*value) continue;
    std::string name(value);
    name = name.substr(0, name.find_first_of(".@"));
    // The C locale orders by bytes; the root collation is the nearest that still reads digits as numbers.
    if (name == "C" || name == "POSIX") return {};
    return name;
  }
  return {};
}

TFileNameOrder::TFileNameOrder() : TFileNameOrder(FileNameCollationLocale()) {}

TFileNameOrder::TFileNameOrder(const std::string& localeName) {
  UErrorCode status = U_ZERO_ERROR;
  FCollator = ucol_open(localeName.c_str(), &status);
  if (U_FAILURE(status)) {
    // Only an ICU without its data gets here; the root collation is then all there is.
    status = U_ZERO_ERROR;
    FCollator = ucol_open("", &status);
  }
  // The destructor does not run when a constructor throws, but a failed open leaves no collator to
  // close.
  if (U_FAILURE(status)) throw Exception(std::string("No collation for file names: ") + u_errorName(status));
  ucol_setAttribute(FCollator, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
}

TFileNameOrder::~TFileNameOrder() {
  if (FCollator) ucol_close(FCollator);
}

std::string TFileNameOrder::SortKey(const std::string& name) const {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  // Measure, then convert: invalid bytes become U+FFFD rather than failing the name.
  u_strFromUTF8WithSub(nullptr, 0, &length, name.data(), static_cast<int32_t>(name.size()), 0xFFFD, nullptr, &status);
  std::u16string text(static_cast<size_t>(length), u'\0');
  // Measuring into no buffer reports an overflow, and ICU functions do nothing when entered with
  // an error, so the status must be cleared before the real conversion.
  status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(text.data()), length, &length, name.data(),
                       static_cast<int32_t>(name.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) text.clear();
  const auto* characters = reinterpret_cast<const UChar*>(text.data());
  std::string key(64, '\0');
  int32_t needed = ucol_getSortKey(FCollator, characters, length, reinterpret_cast<uint8_t*>(key.data()),
                                   static_cast<int32_t>(key.size()));
  // ICU returns the full size needed even when the buffer is too small. A key of 80 bytes does not
  // fit in 64, so it is made again in a buffer of 80, and 79 bytes are kept.
  if (needed > static_cast<int32_t>(key.size())) {
    key.resize(static_cast<size_t>(needed));
    needed = ucol_getSortKey(FCollator, characters, length, reinterpret_cast<uint8_t*>(key.data()), needed);
  }
  key.resize(needed > 0 ? static_cast<size_t>(needed - 1) : 0);  // without the closing zero byte
  return key;
}

std::vector<size_t> TFileNameOrder::SortedIndices(const std::vector<std::string>& names) const {
  std::vector<std::string> keys;
  keys.reserve(names.size());
  for (const std::string& name : names) keys.push_back(SortKey(name));
  std::vector<size_t> order(names.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    // std::string compares bytes as unsigned, which collation keys rely on. Identical names
    // compare equal, and their indices may come out in either order.
    if (keys[a] != keys[b]) return keys[a] < keys[b];
    return names[a] < names[b];
  });
  return order;
}

void TFileNameOrder::Sort(std::vector<std::string>& names) const {
  std::vector<std::string> sorted;
  sorted.reserve(names.size());
  // The order is complete before the first string is moved, and each index occurs once, so no
  // emptied name is compared or taken twice.
  for (size_t index : SortedIndices(names)) sorted.push_back(std::move(names[index]));
  names = std::move(sorted);
}

}  // namespace vantrel
