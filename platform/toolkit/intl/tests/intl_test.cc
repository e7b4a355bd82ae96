// Locale parsing, the default and system locale, messages and the ICU-backed
// formats.
#include "platform/toolkit/intl/intl.h"

#include <gtest/gtest.h>

#include "platform/toolkit/runtime/errors.h"

namespace toolkit::intl {
namespace {

// An empty string in the script or country column stands for a part that must be absent. The rows
// also fix the normal form: "sr_latn_rs" comes back as "sr-Latn-RS", with a lower-case language, a
// title-case script, an upper-case country and hyphens throughout.
TEST(ParseLocaleTest, IdentifiersGiveTheirPartsAndTag) {
  struct Case {
    std::string identifier, tag, language, script, country;
  };
  // The less plain rows: the three-digit area "419" counts as the country, "fil" shows that a
  // language may have three letters, and the variant in "de-CH-1996" is dropped from the tag.
  for (const Case& c : std::vector<Case>{
           {"en", "en", "en", "", ""},
           {"en_US", "en-US", "en", "", "US"},
           {"EN-us", "en-US", "en", "", "US"},
           {"zh-Hant-TW", "zh-Hant-TW", "zh", "Hant", "TW"},
           {"sr_latn_rs", "sr-Latn-RS", "sr", "Latn", "RS"},
           {"es-419", "es-419", "es", "", "419"},
           {"de-CH-1996", "de-CH", "de", "", "CH"},
           {"fil", "fil", "fil", "", ""},
       }) {
    SCOPED_TRACE(c.identifier);
    Locale locale = ParseLocale(c.identifier);
    EXPECT_EQ(locale.toLanguageTag(), c.tag);
    EXPECT_EQ(locale.languageCode, c.language);
    // With value_or, a missing part and one that is present but empty compare alike here; the tag
    // check above is what would show a stray hyphen.
    EXPECT_EQ(locale.scriptCode.value_or(""), c.script);
    EXPECT_EQ(locale.countryCode.value_or(""), c.country);
  }
}

TEST(ParseLocaleTest, BadIdentifiersRaiseTheirKind) {
  struct Case {
    std::string identifier;
    ErrorKind kind;
  };
  // The 300-letter row must give kRange although its single subtag is also too long for a
  // language, as in "toolongsubtag", which gives kFormat. So the length limit takes precedence
  // over the subtag rules. The bytes \xc3\xa9 are a UTF-8 "é", a letter outside ASCII.
  for (const Case& c : std::vector<Case>{
           {"", ErrorKind::kArgument},
           {std::string(300, 'a'), ErrorKind::kRange},
           {"e", ErrorKind::kFormat},
           {"12-US", ErrorKind::kFormat},
           {"en--US", ErrorKind::kFormat},
           {"en-", ErrorKind::kFormat},
           {"en US", ErrorKind::kFormat},
           {"\xc3\xa9n-US", ErrorKind::kFormat},
           {"en-U", ErrorKind::kFormat},
           {"abcd", ErrorKind::kFormat},
           {"toolongsubtag", ErrorKind::kFormat},
       }) {
    SCOPED_TRACE(c.identifier);
    try {
      ParseLocale(c.identifier);
      // Reached only when nothing was thrown; the failure is non-fatal, so the remaining rows
      // still run.
      ADD_FAILURE() << "parsed";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), c.kind) << e.toString();
    }
  }
}

// The locale settings outlive a single test, so the first expectation holds only if no earlier
// test in the process left a default locale behind. Both settings are put back with nullopt for
// the same reason.
TEST(IntlTest, DefaultAndSystemLocale) {
  EXPECT_EQ(DefaultLocale(), "en-US");
  SetDefaultLocale("de_DE");
  EXPECT_EQ(DefaultLocale(), "de-DE");
  SetDefaultLocale(std::nullopt);
  EXPECT_EQ(DefaultLocale(), "en-US");
  SetSystemLocaleForTesting("fr-CA");
  auto found = FindSystemLocale();
  // The value is read without running an event loop, so with a test locale set the future must
  // already be complete on return.
  EXPECT_EQ(found.value(), "fr-CA");
  SetSystemLocaleForTesting(std::nullopt);
}

TEST(IntlTest, MessagesAndSelect) {
  RegisterMessages("de", {{"hello", "Hallo"}});
  // No table is registered for "de-AT", so the lookup has to fall back from the region to the
  // language "de".
  SetDefaultLocale("de-AT");
  EXPECT_EQ(Message("hello", "Hello"), "Hallo") << "the language's table serves its regions";
  EXPECT_EQ(Message("bye", "Bye"), "Bye");
  EXPECT_TRUE(HasMessages("de"));
  EXPECT_FALSE(HasMessages("fr"));
  SetDefaultLocale(std::nullopt);
  // The "de" table is still registered, but the default is "en-US" again, so the caller's fallback
  // text is returned.
  EXPECT_EQ(Message("hello", "Hello"), "Hello");
  // Any locale's table, whatever the default locale.
  EXPECT_EQ(MessageIn("de_CH", "hello"), std::optional<std::string>("Hallo"));
  EXPECT_EQ(MessageIn("de", "bye"), std::nullopt);
  EXPECT_EQ(MessageIn("fr-FR", "hello"), std::nullopt);
  // Tables are shared by the whole process; clearing them keeps "de" from leaking into other
  // tests.
  ClearMessagesForTesting();

  std::map<std::string, std::string> cases{{"female", "she"}, {"male", "he"}, {"other", "they"}};
  EXPECT_EQ(Select("male", cases), "he");
  EXPECT_EQ(Select("unknown", cases), "they");
  EXPECT_THROW(Select("x", {{"a", "b"}}), ArgumentError);
}

TEST(IntlTest, PluralsNumbersCurrenciesAndDates) {
  EXPECT_EQ(PluralCategoryOf(1, "en"), PluralCategory::kOne);
  EXPECT_EQ(PluralCategoryOf(2, "en"), PluralCategory::kOther);
  // Russian separates 3 (few) from 5 (many), and Arabic has a form of its own for 2, where English
  // knows only one and other.
  EXPECT_EQ(PluralCategoryOf(3, "ru"), PluralCategory::kFew);
  EXPECT_EQ(PluralCategoryOf(5, "ru"), PluralCategory::kMany);
  EXPECT_EQ(PluralCategoryOf(2, "ar"), PluralCategory::kTwo);

  EXPECT_EQ(FormatDecimal(1234567.5, "en-US"), "1,234,567.5");
  EXPECT_EQ(FormatDecimal(1234567.5, "de"), "1.234.567,5");
  EXPECT_EQ(FormatCurrency(12.5, "USD", "en-US"), "$12.50");
  // Only the digits and the comma are checked, which leaves the place of the euro sign and its
  // spacing open.
  EXPECT_NE(FormatCurrency(12.5, "EUR", "de-DE").find("12,50"), std::string::npos);
  EXPECT_THROW(FormatCurrency(1, "E", "en"), ArgumentError);
  EXPECT_EQ(FormatCurrencyWithCodeSign(12.5, "USD", "en-US"), "USD12.50");
  // The code is given in lower case and must be written in upper case.
  EXPECT_EQ(FormatCurrencyWithCodeSign(1234.5, "eur", "en"), "EUR1,234.50");
  // The sign follows the number in German, separated by the no-break space U+00A0; an ordinary
  // space would not compare equal.
  EXPECT_EQ(FormatCurrencyWithCodeSign(12.5, "EUR", "de-DE"), "12,50\u00a0EUR");
  EXPECT_THROW(FormatCurrencyWithCodeSign(1, "US", "en"), ArgumentError);
  EXPECT_EQ(FormatPercent(1.25, "en-US"), "125%");
  EXPECT_EQ(FormatPercent(1.5, "fr"), "150\u00a0%");
  EXPECT_EQ(FormatNumberPattern(1.25, "0.##", "en-US"), "1.25");
  // "#" marks an optional digit, so 2.0 loses its fraction and the separator too, while "00" below
  // pads 5 to "05".
  EXPECT_EQ(FormatNumberPattern(2.0, "0.##", "en-US"), "2");
  EXPECT_EQ(FormatNumberPattern(0.75, "0.##", "de"), "0,75");
  EXPECT_EQ(FormatNumberPattern(5, "00", "en-US"), "05");
  EXPECT_EQ(FormatNumberPattern(125, "##0", "en-US"), "125");
  // The quote opens a literal that is never closed, which makes the pattern invalid.
  EXPECT_THROW(FormatNumberPattern(1, "0.#'", "en"), FormatException);

  EXPECT_EQ(DatePattern("yMMMM", "en-US"), "MMMM y");
  EXPECT_EQ(FormatDate("yMMMM", 0, "en-US"), "January 1970");
  // 86400000 ms is one day, so 31 of them after 1 January 1970 give 1 February.
  EXPECT_EQ(FormatDate("yMMMMd", 86400000LL * 31, "de"), "1. Februar 1970");
  // A literal pattern keeps its order and punctuation in every locale.
  EXPECT_EQ(FormatDatePattern("EEE, MMM d, yyyy", 0, "en-US", "UTC"), "Thu, Jan 1, 1970");
  EXPECT_EQ(FormatDatePattern("EEE, MMM d, yyyy", 0, "de", "UTC"), "Do., Jan. 1, 1970");
  // Instant 0 is midnight UTC and Tokyo is nine hours ahead, hence 09:00.
  EXPECT_EQ(FormatDatePattern("HH:mm", 0, "en-US", "Asia/Tokyo"), "09:00");
  EXPECT_TRUE(InitializeDateFormatting().hasValue());
  EXPECT_TRUE(DateFormattingInitialized());
}

}  // namespace
}  // namespace toolkit::intl
