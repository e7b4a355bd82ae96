/*
 * Feeds literal pairs text to Build and checks what FindSynonyms then returns and what was logged.
 * Most inputs sit in a table of cases run by one loop, and two further tests cover the folding of
 * queries and the reading of scores under a comma-decimal locale. In each test the log sink is
 * created before Build runs, so it is in place when unreadable pieces are reported.
 */
#include "synotab/table/synonym_table.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/log/log.h"
#include "testing/systest/temp_dir.h"
#include "testing/systest/tool.h"

namespace synotab {
namespace {

using ::testing::ElementsAre;
using ::testing::Each;
using ::testing::IsEmpty;
using Synonyms = std::vector<std::string>;

// Each look-up compares the whole list, order and repeats included. An empty expected list asserts
// that the word is no key of the table, which is how skipped or unreached lines are detected.
struct BuildCase {
  std::string name;
  std::string pairs;
  std::vector<std::pair<std::string, Synonyms>> lookups;
  // Counts the empty piece after a final line feed too, so text ending in one expects at least 1
  // unless a low score ends the build earlier.
  int error_lines;
};

// 31 bytes plus the terminator fill the scan's char[32]. With 32 bytes the scan stops one byte
// short, meets a 'w' where the comma or parenthesis should be, and yields fewer than three items.
const std::string k31(31, 'w');
const std::string k32(32, 'w');

std::vector<BuildCase> BuildCases() {
  return {
      {"one pair lists each word under the other; the empty last piece logs once",
       "(movie, film) -> 0.9132\n",
       {{"movie", {"film"}}, {"film", {"movie"}}, {"cinema", {}}},
       1},
      {"the first low score ends the build and hides every later line",
       "(a, b) -> 0.9000\n(c, d) -> 0.5999\n(e, f) -> 0.9500\nbroken\n",
       {{"a", {"b"}}, {"c", {}}, {"e", {}}},
       0},
      {"a score exactly at the threshold is kept",
       "(a, b) -> 0.6000\n(c, d) -> 0.5999\n",
       {{"a", {"b"}}, {"c", {}}},
       0},
      {"a score that is not a number is kept and does not stop the build",
       "(a, b) -> nan\n(c, d) -> 0.7000\n",
       {{"a", {"b"}}, {"c", {"d"}}},
       1},
      {"a pair written twice lists each partner twice",
       "(a, b) -> 0.9000\n(a, b) -> 0.9000\n",
       {{"a", {"b", "b"}}, {"b", {"a", "a"}}},
       1},
      {"a word paired with itself is listed twice under itself",
       "(x, x) -> 0.9000\n",
       {{"x", {"x", "x"}}},
       1},
      {"partners come in file order",
       "(a, b) -> 0.9000\n(c, a) -> 0.8000\n(a, d) -> 0.7000\n",
       {{"a", {"b", "c", "d"}}, {"c", {"a"}}},
       1},
      {"words of 31 bytes are kept, words of 32 bytes make the line unreadable",
       "(" + k31 + ", " + k31 + ") -> 0.9000\n(" + k32 + ", x) -> 0.9000\n(y, " + k32 +
           ") -> 0.9000\n",
       {{k31, {k31, k31}}, {"x", {}}, {"y", {}}},
       3},
      {"each unreadable line logs once and the build goes on",
       "no parenthesis\n(no comma) -> 0.9\n(a, b)\n(a, b) -> \n(c, d) -> 0.9000\n",
       {{"c", {"d"}}, {"a", {}}},
       5},
      {"blanks inside the parentheses belong to the words; blanks around separators are free",
       "(a , b ) -> 0.9000\n(c,d)->0.9000\n(e,   f)   ->   0.9000 trailing text\n",
       {{"a ", {"b "}}, {"a", {}}, {"c", {"d"}}, {"e", {"f"}}},
       1},
      {"second words may hold commas and first words may hold parentheses",
       "(x), y, z) -> 0.9000\n",
       {{"x)", {"y, z"}}, {"y, z", {"x)"}}},
       1},
      {"text without a final line feed has no empty piece",
       "(a, b) -> 0.9000",
       {{"a", {"b"}}},
       0},
      {"empty text is one empty piece",
       "",
       {},
       1},
  };
}

// The count is compared first because Each() also passes on an empty list. The priority loop looks
// at the captured lines of all tags, not just the table's own.
TEST(SynonymTableBuild, FixturePairsBuildAsDescribed) {
  for (const BuildCase& c : BuildCases()) {
    SCOPED_TRACE(c.name);
    platform::log::CaptureSink log;
    SynonymTable table;
    table.Build(c.pairs, kScoreThreshold);
    for (const auto& [word, synonyms] : c.lookups) {
      EXPECT_EQ(table.FindSynonyms(word), synonyms) << "word: " << word;
    }
    EXPECT_EQ(log.Texts(kLogTag).size(), static_cast<size_t>(c.error_lines));
    EXPECT_THAT(log.Texts(kLogTag), Each(std::string(kBadLineText)));
    for (const platform::log::Line& line : log.Lines()) {
      EXPECT_EQ(line.priority, platform::log::Priority::kError);
    }
  }
}

TEST(SynonymTableLookup, OnlyAsciiCapitalsOfTheQueryAreFolded) {
  platform::log::CaptureSink log;
  SynonymTable table;
  table.Build("(café, coffee) -> 0.9000\n(Big, large) -> 0.8000\n(Éclair, pastry) -> 0.7000\n",
              kScoreThreshold);
  // C, A and F fold to small letters, while the bytes of é lie outside 'A' to 'Z' and pass
  // through, so the key becomes "café".
  EXPECT_THAT(table.FindSynonyms("CAFé"), ElementsAre("coffee"));
  EXPECT_THAT(table.FindSynonyms("CAFÉ"), IsEmpty());  // É is two bytes, not folded
  EXPECT_THAT(table.FindSynonyms("COFFEE"), ElementsAre("café"));
  // A key written with capitals can never be found: the query is folded, the file is not.
  EXPECT_THAT(table.FindSynonyms("Big"), IsEmpty());
  EXPECT_THAT(table.FindSynonyms("big"), IsEmpty());
  // Folding applies to the query only; the partner comes back spelled as in the file.
  EXPECT_THAT(table.FindSynonyms("LARGE"), ElementsAre("Big"));
  // The É matches byte for byte and only "CLAIR" is folded, giving the stored key "Éclair".
  EXPECT_THAT(table.FindSynonyms("ÉCLAIR"), ElementsAre("pastry"));
  EXPECT_THAT(table.FindSynonyms("éclair"), IsEmpty());
  EXPECT_THAT(table.FindSynonyms(""), IsEmpty());
}

// Hosts may set a locale whose decimal separator is a comma (the Java runtime takes
// the user's locale); the scores of the file are still read with a point.
TEST(SynonymTableBuild, ScoresReadTheSameUnderACommaDecimalLocale) {
  const systest::TempDir dir("synotab-locales");
  // Compiles the locale into a temporary directory, so the test does not need it installed on the
  // host.
  const systest::ToolResult made = systest::RunTool({"localedef", "-i", "de_DE", "-f", "UTF-8", dir.file("de_DE.UTF-8")});
  ASSERT_TRUE(made.ok()) << "localedef (Debian package locales) failed: " << made.err;
  setenv("LOCPATH", dir.path().c_str(), 1);
  // Copied into a string because a later setlocale call may overwrite the text it returned.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  // Control check: with a point as separator this scan would stop at the comma and give 0, and the
  // test would prove nothing about Build.
  float comma = 0;
  std::sscanf("0,25", "%f", &comma);
  EXPECT_EQ(comma, 0.25f) << "the locale should read a comma as the decimal separator";

  platform::log::CaptureSink log;
  SynonymTable table;
  // If the comma rule leaked into Build, "0.6500" would read as 0, fall below the threshold and
  // end the build with an empty table.
  table.Build("(a, b) -> 0.6500\n(c, d) -> 0.9000\n", kScoreThreshold);
  // The locale and LOCPATH belong to the whole process, so both are put back for the tests that
  // follow.
  std::setlocale(LC_ALL, previous.c_str());
  unsetenv("LOCPATH");
  EXPECT_THAT(table.FindSynonyms("a"), ElementsAre("b"));
  EXPECT_THAT(table.FindSynonyms("c"), ElementsAre("d"));
}

}  // namespace
}  // namespace synotab
