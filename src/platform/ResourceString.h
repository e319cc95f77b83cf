#pragma once

#include <string>
#include <vector>

namespace vantrel {

// A user-visible text of a module, known by an identifier of the form
// "module.identifier" (for example "uimagetools.sfitstretch"). A translation
// replaces the text at start-up, before any worker thread runs; afterwards the
// texts are only read, from any thread.
//
// Define each one once, at namespace scope in a .cpp file:
//   const TResourceString sFitStretch{"uimagetools.sfitstretch", "Stretch"};
class TResourceString {
public:
  TResourceString(const char* identifier, const char* defaultText);
  TResourceString(const TResourceString&) = delete;
  TResourceString& operator=(const TResourceString&) = delete;

  const char* Identifier() const { return FIdentifier; }
  const char* DefaultText() const { return FDefaultText; }
  // The current text: the translation when one was applied, else the English default.
  const std::string& Text() const { return FText; }
  const char* c_str() const { return FText.c_str(); }

  void SetText(std::string text) const { FText = std::move(text); }
  void ResetText() const { FText = FDefaultText; }

private:
  const char* FIdentifier;
  const char* FDefaultText;
  mutable std::string FText;
};

// Every resource string linked into the program, in registration order.
const std::vector<const TResourceString*>& AllResourceStrings();
// The resource string of an identifier (compared exactly), or nullptr.
const TResourceString* FindResourceString(const std::string& identifier);

}  // namespace vantrel
