#pragma once

#include <string>

namespace vantrel {

// The picture of a source "-": standard input, read to its end into a file "stdin" in a
// private temporary folder (the format then comes from its content), removed with the
// object. Throws EUsageError when standard input is a terminal or cannot be read or stored.
class TStandardInputPicture {
 public:
  TStandardInputPicture();
  ~TStandardInputPicture();
  TStandardInputPicture(const TStandardInputPicture&) = delete;
  TStandardInputPicture& operator=(const TStandardInputPicture&) = delete;

  const std::string& FileName() const { return FFileName; }

 private:
  void Store();

  std::string FFolder;
  std::string FFileName;
};

}  // namespace vantrel
