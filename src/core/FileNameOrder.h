#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct UCollator;

namespace vantrel {

// The locale whose collation orders file names: the first of LC_ALL, LC_COLLATE and LANG
// that is set, read as language[_territory] (codeset and modifier dropped); "" (ICU's root
// collation) when none is set or the one set is "C" or "POSIX".
std::string FileNameCollationLocale();

// Orders file names as the desktop's file managers list them: by the collation of a locale,
// with each run of digits compared as a number (file2 before file10). Names are read as
// UTF-8, a byte that is not valid UTF-8 as U+FFFD; names the collation cannot tell apart
// are ordered by their bytes, so the order is total. One thread at a time.
class TFileNameOrder {
 public:
  // The collation of FileNameCollationLocale().
  TFileNameOrder();
  // The collation of the named locale ("" for the root collation). A name ICU does not
  // know falls back as ICU falls back, at the worst to the root collation.
  explicit TFileNameOrder(const std::string& localeName);
  ~TFileNameOrder();
  TFileNameOrder(const TFileNameOrder&) = delete;
  TFileNameOrder& operator=(const TFileNameOrder&) = delete;

  // Sorts the names into that order; each name's collation key is made once.
  void Sort(std::vector<std::string>& names) const;
  // The indices of the names in that order, the names left as they are.
  std::vector<size_t> SortedIndices(const std::vector<std::string>& names) const;
  // The key whose byte order is the collation order of the name (without the byte tie-break).
  std::string SortKey(const std::string& name) const;

 private:
  UCollator* FCollator = nullptr;
};

}  // namespace vantrel
