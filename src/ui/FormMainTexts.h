#pragma once

#include <QString>

namespace vantrel {

// The main window's own texts, each under its identifier TFORMMAIN.<COMPONENT>.<PROPERTY>.
// All of them live in one table (FormMainTexts.cpp); the window asks for them while it is
// built, so an installed translator replaces every one.
struct TWindowTextEntry {
  const char* Identifier;
  const char* English;
};

// Every entry of the table, in the order the window uses them.
const TWindowTextEntry* FormMainTextTable(int& count);

// The translated text of an identifier of the table (the English text when no translator has
// an entry). An identifier missing from the table is a programming error: it gives itself back.
QString FormMainText(const char* identifier);

}  // namespace vantrel
