// platform/toolkit/intl/intl.h
//
// Internationalisation for the app, over ICU:
// - Locale and ParseLocale(): language, script and country of a locale
//   identifier ("en_US", "zh-Hant-TW"), and its language tag ("en-US");
// - the default locale (DefaultLocale / SetDefaultLocale) and the platform's
//   system locale, determined asynchronously (FindSystemLocale; tests set it
//   with SetSystemLocaleForTesting);
// - date formatting data: InitializeDateFormatting() prepares every locale;
// - messages: tables registered per language tag, Message() looks a name up
//   for the default locale (MessageIn() for a given one), Select() picks a case with "other" as fallback;
// - PluralCategoryOf(), FormatDecimal() (the locale's grouping),
//   FormatPercent(), FormatNumberPattern() ("0.##" with the locale's symbols),
//   FormatCurrency() and DatePattern() / FormatDate() from CLDR skeletons such
//   as "yMMMM", FormatDatePattern() from a literal pattern.
//
// Example:
//   toolkit::intl::ParseLocale("de_CH").toLanguageTag();   // "de-CH"
//   toolkit::intl::FormatDecimal(1234567.5, "de");          // "1.234.567,5"
//   toolkit::intl::DatePattern("yMMMM", "en-US");           // "MMMM y"
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "platform/toolkit/runtime/future.h"

namespace toolkit::intl {

struct Locale {
  std::string languageCode;
  std::optional<std::string> scriptCode;
  std::optional<std::string> countryCode;

  // "<language>[-<Script>][-<COUNTRY>]".
  std::string toLanguageTag() const;
  bool operator==(const Locale&) const = default;
};

// Parses a locale identifier with "-" or "_" between subtags; further subtags
// (variants, extensions) are read past. Raises ArgumentError for an empty
// identifier, FormatException for characters or subtags that are no locale's,
// RangeError for an identifier longer than 256 characters.
Locale ParseLocale(std::string_view identifier);

// The default locale's language tag ("en-US" until set).
std::string DefaultLocale();
// Sets the default locale (parsed and written as its language tag); nothing
// resets it to "en-US".
void SetDefaultLocale(std::optional<std::string> tag);

// The platform's locale: the test value when set, else the environment's
// (LC_ALL, LC_MESSAGES, LANG), "en-US" when it names none.
Future<std::string> FindSystemLocale();
void SetSystemLocaleForTesting(std::optional<std::string> tag);

// Prepares the date formatting data of all locales (once).
Future<void> InitializeDateFormatting();
bool DateFormattingInitialized();

// Message tables by language tag; registering a tag again replaces its table.
void RegisterMessages(const std::string& tag, std::map<std::string, std::string> table);
void ClearMessagesForTesting();
bool HasMessages(const std::string& tag);
// The text of `name` in the default locale's table (or its language's),
// else `fallback`.
std::string Message(const std::string& name, const std::string& fallback);
// The text of `name` in the table of `localeTag` (or of its language), or none.
std::optional<std::string> MessageIn(const std::string& localeTag, const std::string& name);
// cases[choice], else cases["other"]; an ArgumentError without "other".
std::string Select(const std::string& choice, const std::map<std::string, std::string>& cases);

// CLDR plural categories.
enum class PluralCategory { kZero, kOne, kTwo, kFew, kMany, kOther };
std::string ToString(PluralCategory category);
PluralCategory PluralCategoryOf(double n, const std::string& locale);

// `value` with the locale's decimal separator and grouping.
std::string FormatDecimal(double value, const std::string& locale);
// `value` in the locale's percent pattern (1.25 gives "125%" in English).
std::string FormatPercent(double value, const std::string& locale);
// `value` in a literal decimal pattern ("0.##", "##0", "00") with the
// locale's symbols; a FormatException for a pattern that is none.
std::string FormatNumberPattern(double value, const std::string& pattern, const std::string& locale);
// `value` in the locale's currency pattern for `currencyCode` ("EUR").
std::string FormatCurrency(double value, const std::string& currencyCode, const std::string& locale);
// The same pattern with the currency code itself as the sign and nothing put
// between the code and the number: 12.5 in "USD" reads "USD12.50" in English.
std::string FormatCurrencyWithCodeSign(double value, const std::string& currencyCode, const std::string& locale);
// The locale's date pattern for a CLDR skeleton ("yMMMM", "MMMd", "jm").
std::string DatePattern(const std::string& skeleton, const std::string& locale);
// `epochMillis` formatted with the skeleton's pattern, in `timeZone` ("UTC").
std::string FormatDate(const std::string& skeleton, int64_t epochMillis, const std::string& locale,
                       const std::string& timeZone = "UTC");
// `epochMillis` formatted with a literal CLDR date pattern ("EEE, MMM d"):
// the pattern's order and punctuation, the locale's names and digits, in
// `timeZone` (empty: the device's zone).
std::string FormatDatePattern(const std::string& pattern, int64_t epochMillis, const std::string& locale,
                              const std::string& timeZone = "");

}  // namespace toolkit::intl
