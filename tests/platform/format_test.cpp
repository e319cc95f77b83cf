// Format writes each directive with its own argument only, and a text whose directives do
// not fit the arguments (a translation gone wrong) can neither crash nor read the stack.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/Format.h"

namespace vantrel {
namespace {

TEST(Format, DirectivesThatFitTheirArgumentsAreWrittenAsPrintfWritesThem) {
  const uint32_t mask = 0xF00u;
  const size_t bytes = 123456789012u;
  const unsigned char small = 200;
  enum TTag { tagSeven = 7 };
  EXPECT_EQ(Format("Unable to open file \"%s\"", "a b.png"), "Unable to open file \"a b.png\"");
  EXPECT_EQ(Format("%d|%5d|%-4d|%u|%x|%08X", -12, 42, 7, 3000000000u, 255, mask),
            "-12|   42|7   |3000000000|ff|00000F00");
  EXPECT_EQ(Format("%lld %llu %zu %ld", -9000000000LL, 18000000000000000000ULL, bytes, -5L),
            "-9000000000 18000000000000000000 123456789012 -5");
  EXPECT_EQ(Format("%d %d %c %hhu", small, tagSeven, 'x', 300), "200 7 x 44");
  EXPECT_EQ(Format("%.2f %g %5.1f", 3.14159, 0.5, 2.25f), "3.14 0.5   2.2");
  EXPECT_EQ(Format("%.3s|%6s|%s", "abcdef", "ab", static_cast<const char*>(nullptr)), "abc|    ab|(null)");
  EXPECT_EQ(Format("100%% of %s, 50 %%", "x"), "100% of x, 50 %");
  EXPECT_EQ(Format("no directives"), "no directives");
  EXPECT_EQ(Format("%s", ""), "");
}

TEST(Format, DirectivesThatDoNotFitAreNeverPassedOn) {
  int target = 1234;
  const struct {
    const char* Label;
    std::string Result;
    std::string Expected;
  } cases[] = {
      // More directives than arguments: the rest stay as written, nothing is read for them.
      {"extra", Format("%s %s %s %s %s %s %s %s", "7"), "7 %s %s %s %s %s %s %s"},
      {"stack contents", Format("%lld %p", "a.png"), "a.png %p"},
      {"missing", Format("%s file(s) processed.", "3", "4"), "3 file(s) processed."},
      {"none for text", Format("%s", 5), "5"},
      {"wrong width", Format("%d", 5000000000LL), "5000000000"},
      {"integer for float", Format("%f", 3), "3"},
      {"number for text", Format("%s and %d", 12, "x"), "12 and x"},
      {"positional", Format("%2$s %1$s", "a", "b"), "a b"},
      {"star", Format("%*d", 3), "3"},
      {"%n", Format("ab%ncd", &target).substr(0, 2), "ab"},
      {"%n alone", Format("%n"), "%n"},
      {"huge width", Format("%999999999s", "x"), "x"},
      {"lone percent", Format("50 %"), "50 %"},
      {"unknown conversion", Format("%y %s", "a"), "%y a"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Result, c.Expected) << c.Label;
  EXPECT_EQ(target, 1234) << "%n wrote through its argument";
}

TEST(Format, TranslationsMustKeepTheDirectivesOfTheOriginal) {
  const struct {
    const char* Original;
    const char* Translation;
    bool Same;
  } cases[] = {
      {"%s file(s) processed.", "%s Datei(en) verarbeitet.", true},
      {"Width (%s):", "Breite (%s) :", true},
      {"%d of %s", "%i von %s", true},           // %i reads what %d reads
      {"%s", "%10s", true},                      // width and flags read nothing more
      {"%lld bytes", "%lld Byte, 100%%", true},  // "%%" is no directive
      {"%", "%", true},                          // the lone unit sign of a label
      {"Stop", "Anhalten", true},
      {"%s file(s) processed.", "%s %s %s %s %s %s %s %s", false},  // extra
      {"Height (%s):", "Höhe:", false},                             // missing
      {"%s file(s)", "%d Datei(en)", false},                        // conversion
      {"%lld bytes", "%d Byte", false},                             // length
      {"%s of %d", "%d von %s", false},                             // order
      {"%s", "%s%n", false},
      {"%s", "%ln", false},
      {"%s", "%%s", false},  // the literal text "%s", and the argument is gone
      {"%s %s", "%2$s %1$s", false},
      {"%s", "%*s", false},
      {"Stop", "100 %", false},  // a stray sign where the program may format the text
      {"%s", "%", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SameFormatDirectives(c.Original, c.Translation), c.Same) << c.Original << " / " << c.Translation;
}

}  // namespace
}  // namespace vantrel
