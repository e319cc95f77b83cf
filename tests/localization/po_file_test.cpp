/*
 * Checks how TPOFile turns PO text into lookups and which entries and files it turns down. Most
 * tests hand text to LoadFromText and then ask Translate, which gets an identifier and an English
 * text and answers with that English text when no usable translation is found. Tests that pass a
 * path to the constructor use a real file in a TScratchFolder, since the size limit, the kind of
 * file and the name in the messages matter there.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "localization/POFile.h"
#include "localization_test_support.h"

using namespace vantrel;
using vantrel::testing::POEntry;
using vantrel::testing::TScratchFolder;

TEST(POFile, LookupRulesOfTheCatalogue) {
  TPOFile po;
  po.LoadFromText("msgid \"\"\nmsgstr \"Language: de\\n\"\n\n" + POEntry("fmain.sfiles", "Files", "Dateien") +  //
                  POEntry("TFORMMAIN:ACTIONADD:CAPTION", "Add", "Hinzufügen") +  // ':' read as '.'
                  POEntry("", "Orphan", "Waise") +                               // no reference: unused
                  POEntry("fmain.sempty", "Empty", "") +                         // empty msgstr: unused
                  POEntry("fmain.sfuzzy", "Fuzzy", "Unscharf", "fuzzy") +        //
                  POEntry("fmain.sbad", "Bad %s", "Schlecht %d", "c-format, badformat") +
                  POEntry("fmain.sother", "Stop", "Anhalten"));
  // Expected equals English both where nothing is found and where the entry found may not be used,
  // so these rows alone cannot tell the two apart. The entry count after the loop does.
  struct {
    const char* Identifier;
    const char* English;
    const char* Expected;
  } cases[] = {
      {"fmain.sfiles", "Files", "Dateien"},
      {"FMAIN.SFILES", "changed English", "Dateien"},  // identifier without regard to case wins
      {"TFORMMAIN.ACTIONADD.CAPTION", "Add", "Hinzufügen"},
      {"TFORMOTHER.BUTTON.CAPTION", "Stop", "Anhalten"},  // another identifier, same msgid
      {"TFORMOTHER.BUTTON.CAPTION", "stop", "stop"},      // msgid compared exactly
      {"x.orphan", "Orphan", "Orphan"},
      {"fmain.sempty", "Empty", "Empty"},
      {"fmain.sfuzzy", "Fuzzy", "Fuzzy"},
      {"x.y", "Fuzzy", "Fuzzy"},  // found through the msgid, still fuzzy
      {"fmain.sbad", "Bad %s", "Bad %s"},
      {"", "", ""},  // the header is no translation
      {"x.unknown", "Unknown", "Unknown"},
  };
  for (const auto& item : cases)
    EXPECT_EQ(po.Translate(item.Identifier, item.English), item.Expected) << item.Identifier << " / " << item.English;
  // Seven entries follow the header. The one without a reference and the one with an empty msgstr
  // are dropped, which leaves Files, Add, Fuzzy, Bad %s and Stop.
  EXPECT_EQ(po.Entries().size(), 5u);  // flagged entries are kept, and answer in English
}

// A translation must take the same arguments as its English text, or Translate falls back to
// English and says so on stderr. Several rows share an English text ("Stop", "Height (%s):", "%1
// of %2") but differ in translation, so the identifier has to pick the entry.
TEST(POFile, TranslationsWithOtherPlaceholdersAreNotUsed) {
  struct {
    const char* Identifier;
    const char* English;
    const char* Translation;
    bool Used;
  } cases[] = {
      {"fmain.sfilesprocessed", "%s file(s) processed.", "%s %s %s %s %s %s %s %s", false},        // extra
      {"fmain.swidthlabel", "Width (%s):", "Breite:", false},                                      // missing
      {"fmain.sfilesfailed", "%s file(s) failed!", "%d Datei(en) fehlgeschlagen!", false},         // conversion
      {"uimagetools.soutputsizetoolarge", "%lldx%lld (%lld, %s)", "%lldx%lld (%s, %lld)", false},  // order
      {"fmain.sfilesskipped", "%s file(s) skipped.", "%s%n übersprungen", false},
      {"fmain.sheightlabel", "Height (%s):", "%lld %p", false},
      {"fmain.spercent", "%s done", "100%% %s fertig", true},  // "%%" is no directive
      {"TFORMMAIN.LABEL_HEIGHT.CAPTION", "Height (%s):", "Höhe:", false},  // window texts: the same rule
      {"TFORMMAIN.ACTIONSTOP.CAPTION", "Stop", "Anhalten", true},
      // A text with no directive is no format: whatever "%" its translation holds is text.
      {"fmain.sdone", "Done (100%%).", "Fertig (100 %).", true},
      {"fmain.sstray", "Stop", "100 %", true},
      {"TFORMMAIN.LABEL_WIDTH.CAPTION", "Width", "Breite %s", true},
      // Qt's texts carry Qt's markers, which may move; printf's rules do not apply to them.
      {"lclstrconsts.qfiledialog.exists", "%1 already exists.", "%1 existiert bereits.", true},
      {"lclstrconsts.qfiledialog.pair", "%1 of %2", "%2 : %1 %%", true},
      {"lclstrconsts.qfiledialog.lost", "%1 of %2", "%1 von", false},
      {"lclstrconsts.qfiledialog.count", "%n file(s)", "%n Datei(en)", true},
      {"lclstrconsts.qfiledialog.extra", "Delete", "%1 löschen", false},
  };
  std::string text;
  // Each entry carries c-format, so the flag cannot be what makes a row strict: "Stop" with "100
  // %" is still used.
  for (const auto& c : cases) text += vantrel::testing::POEntry(c.Identifier, c.English, c.Translation, "c-format");
  TScratchFolder folder;
  const std::string file = folder.Write("x.de.po", text);
  // Loaded before stderr is captured, so the notes found below must come from Translate and not
  // from the constructor.
  const TPOFile po(file);
  ::testing::internal::CaptureStderr();
  // The second round asks for the same texts again, so that a note written per call instead of per
  // entry would show up twice.
  for (int round = 0; round < 2; ++round)
    for (const auto& c : cases)
      EXPECT_EQ(po.Translate(c.Identifier, c.English), c.Used ? c.Translation : c.English) << c.Identifier;
  const std::string notes = ::testing::internal::GetCapturedStderr();
  for (const auto& c : cases) {
    // Builds the start of a note, such as "fmain.swidthlabel" in "<folder>/x.de.po" with its
    // quotes. The opening quote keeps an identifier from matching the tail of a longer one.
    std::string note = "\"";
    note.append(c.Identifier).append("\" in \"").append(file).append("\"");
    const size_t at = notes.find(note);
    // Checks both directions: a refused row needs its note, and a used row must have none.
    EXPECT_EQ(at != std::string::npos, !c.Used) << c.Identifier << " in:\n" << notes;
    if (at != std::string::npos) {
      EXPECT_EQ(notes.find(note, at + 1), std::string::npos) << "noted once";
    }
  }
  EXPECT_NE(notes.find("the English text is used"), std::string::npos) << notes;
}

TEST(POFile, ContinuationLinesContextAndEscapes) {
  TPOFile po;
  po.LoadFromText(
      "#: a.one\r\n"
      "msgctxt \"ctx\"\r\n"
      "msgid \"\"\r\n"
      "\"Line one\\n\"\r\n"
      "\"line two\"\r\n"
      "msgstr \"\"\r\n"
      "\"Zeile eins\\n\"\r\n"
      "\"Zeile \\\"zwei\\\"\\t\\\\ \\q\"\r\n"
      "\r\n"
      "#: a.two\r"
      "msgid \"Two\"\r"
      "msgstr \"Zwei\"");  // CR line ends, no final line break
  ASSERT_EQ(po.Entries().size(), 2u);
  EXPECT_EQ(po.Entries()[0].Context, "ctx");
  // The PO escape \n comes back as CR LF, whatever line ends the file itself has.
  EXPECT_EQ(po.Entries()[0].MsgId, "Line one\r\nline two");
  // The English text is empty, so this answer can come from the identifier alone. The unknown
  // escape \q loses its backslash and keeps the letter.
  EXPECT_EQ(po.Translate("a.one", ""), "Zeile eins\r\nZeile \"zwei\"\t\\ q");
  EXPECT_EQ(po.Translate("", "Two"), "Zwei");
}

// The singular msgid stays the key and msgstr[0] the answer; msgstr[1] must not overwrite it.
TEST(POFile, PluralEntriesKeepTheirFirstForm) {
  TPOFile po;
  po.LoadFromText(
      "#: a.files\nmsgid \"%d file\"\nmsgid_plural \"%d files\"\nmsgstr[0] \"%d Datei\"\nmsgstr[1] \"%d Dateien\"\n");
  EXPECT_EQ(po.Translate("a.files", "%d file"), "%d Datei");
}

TEST(POFile, MalformedTextNeitherCrashesNorInventsEntries) {
  const char* inputs[] = {
      "\"",
      "msgstr \"x\"\n#: a.b\n",
      "#: a.b\nmsgid \"unterminated\nmsgstr \"also\\",
      "#: a.b\nmsgid\nmsgstr\n",
      "msgid \"a\" \"b\"\n\"\\\nmsgstr \"\\\\\\\"",
      "#:\n#,\nmsgid_plural\nmsgstr[\n\"",
      "\0\0\0",
  };
  for (const char* input : inputs) {
    TPOFile po;
    po.LoadFromText(input);
    // Which entries survive is left open. The rule is that a kept entry has both an identifier and
    // a translation.
    for (const TPOEntry& entry : po.Entries()) {
      EXPECT_FALSE(entry.Identifier.empty());
      EXPECT_FALSE(entry.MsgStr.empty());
    }
  }
  TPOFile po;
  // A string without its closing quote ends at the line end: the msgid does not swallow the msgstr
  // line, and "Offen" comes back without the line break.
  po.LoadFromText("#: a.b\nmsgid \"unterminated\nmsgstr \"Offen\n");
  EXPECT_EQ(po.Translate("a.b", "x"), "Offen");
}

TEST(POFile, FileLargerThanTheLimitIsRefusedWithAClearMessage) {
  TScratchFolder folder;
  const std::string name = folder.Write("big.de.po", "");
  // Growing the empty file with truncate gives it the size without writing 16 MiB of data. One
  // byte over the limit must be refused.
  ASSERT_EQ(::truncate(name.c_str(), static_cast<off_t>(MaxTranslationFileSize) + 1), 0);
  try {
    TPOFile po(name);
    FAIL() << "no error";
  } catch (const EFileError& error) {
    EXPECT_NE(std::string(error.what()).find("larger than 16 MiB"), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find(name), std::string::npos);
  }
  // Exactly the limit is still accepted, so the comparison must not become "at least".
  ASSERT_EQ(::truncate(name.c_str(), static_cast<off_t>(MaxTranslationFileSize)), 0);
  // Braces are needed: TPOFile(name); would declare a variable called name instead of opening the
  // file.
  EXPECT_NO_THROW(TPOFile{name});
  EXPECT_THROW(TPOFile{folder.File("missing.po")}, EFileError);
  EXPECT_THROW(TPOFile{folder.Path()}, EFileError);  // a folder
}

TEST(POFile, OnlyRegularFilesAreRead) {
  // None of them may keep the reader waiting: a FIFO without a writer, an endless device.
  TScratchFolder folder;
  const std::string fifo = folder.File("fifo.de.po"), device = folder.File("zero.de.po");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", device.c_str()), 0);
  for (const std::string& name : {fifo, device}) {
    try {
      TPOFile po(name);
      // ADD_FAILURE does not leave the test as FAIL would, so the second name is still tried.
      ADD_FAILURE() << name << " was read";
    } catch (const EFileError& error) {
      // For the device the message must hold the name that was passed in, not the /dev/zero its
      // link leads to.
      EXPECT_EQ(std::string(error.what()), "Unable to open file \"" + name + "\": Not a regular file");
    }
  }
}

TEST(POFile, EscapeIsTheInverseOfUnescapeForTemplateTexts) {
  // The line break is CR LF on purpose. A lone LF is escaped to \n as well, but unescaping gives
  // CR LF, so it would not survive the round trip and is checked by itself below.
  const std::string texts[] = {"plain", "a \"quoted\" \\ path", "two\r\nlines", "tab\there"};
  for (const std::string& text : texts) EXPECT_EQ(UnescapePOString(EscapePOString(text)), text);
  EXPECT_EQ(EscapePOString("lone\nline"), "lone\\nline");
}
