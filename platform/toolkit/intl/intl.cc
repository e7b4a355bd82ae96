/*
 * Parses locale identifiers, looks up translated messages and formats plurals, numbers, currencies
 * and dates through ICU. Default locale, test override and message tables live in one process-wide
 * state, where default and table tags are stored in the normal form that parsing produces, so
 * different spellings of a tag meet in the same entry. The formatting functions instead pass the
 * caller's tag straight to ICU and turn its status codes into exceptions. Dates go from a skeleton
 * to a locale's pattern and then to text.
 */
#include "platform/toolkit/intl/intl.h"

#include <unicode/datefmt.h>
#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/numfmt.h>
#include <unicode/plurrule.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "platform/toolkit/runtime/errors.h"

namespace toolkit::intl {
namespace {

// Checked before splitting, so it also bounds the number of parts that a hostile or broken
// identifier can produce.
constexpr size_t kMaxIdentifier = 256;

// False for an empty string, so callers need no separate check. Characters are taken as unsigned
// because the cctype functions are undefined for negative values other than EOF.
template <class Pred>
bool AllOf(std::string_view s, Pred pred) {
  for (unsigned char c : s) {
    if (!pred(c)) return false;
  }
  return !s.empty();
}

std::string Lower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = char(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

std::string Upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = char(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

struct State {
  // Either unset or already normalised; unset reads as "en-US".
  std::optional<std::string> defaultLocale;
  // Returned exactly as set, without parsing.
  std::optional<std::string> systemForTesting;
  bool dateFormatting = false;
  // Normalised language tag, then message name, to the text.
  std::map<std::string, std::map<std::string, std::string>> messages;
};

State& Global() {
  static State state;
  return state;
}

// Rejects what ICU cannot read as a language tag, so that no formatter is made for a bogus locale.
icu::Locale IcuLocale(const std::string& tag) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale locale = icu::Locale::forLanguageTag(tag, status);
  if (U_FAILURE(status) || locale.isBogus()) throw ArgumentError("Not a locale", "locale", tag);
  return locale;
}

std::string Utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

// Only errors throw. ICU warnings, such as having fallen back to default locale data, count as
// success.
void Check(UErrorCode status, const std::string& what) {
  if (U_FAILURE(status)) throw StateError(what + " failed: " + u_errorName(status));
}

}  // namespace

std::string Locale::toLanguageTag() const {
  std::string tag = languageCode;
  if (scriptCode) tag += "-" + *scriptCode;
  if (countryCode) tag += "-" + *countryCode;
  return tag;
}

// Accepts hyphens and underscores in either case and returns language, script and region in their
// usual casing: "zh_hant_tw" becomes zh, Hant, TW. Later subtags are checked for form but not
// kept.
Locale ParseLocale(std::string_view identifier) {
  if (identifier.empty()) throw ArgumentError("A locale identifier must not be empty", "identifier");
  if (identifier.size() > kMaxIdentifier) {
    throw RangeError("A locale identifier has at most " + std::to_string(kMaxIdentifier) + " characters",
                     "identifier");
  }
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Runs one step past the end so that the last part is pushed too. Doubled, leading or trailing
  // separators give empty parts, which the next loop rejects.
  for (size_t i = 0; i <= identifier.size(); ++i) {
    if (i == identifier.size() || identifier[i] == '-' || identifier[i] == '_') {
      parts.push_back(identifier.substr(start, i - start));
      start = i + 1;
    }
  }
  for (std::string_view part : parts) {
    if (part.empty() || part.size() > 8 || !AllOf(part, [](int c) { return c < 128 && std::isalnum(c); })) {
      throw FormatException("Not a locale identifier: \"" + std::string(identifier) + "\"");
    }
  }
  std::string_view language = parts[0];
  // The loop above has already ruled out bytes beyond ASCII, so a plain letter test is enough
  // here. Lengths 2, 3 and 5 to 8 pass.
  bool alpha = AllOf(language, [](int c) { return std::isalpha(c); });
  if (!alpha || language.size() == 1 || language.size() == 4) {
    throw FormatException("Not a language subtag: \"" + std::string(language) + "\"");
  }
  Locale locale{Lower(language), std::nullopt, std::nullopt};
  size_t next = 1;
  // The script is optional; the index moves on only when one is found, so in "en-US" the second
  // part is still free to be the region.
  if (next < parts.size() && parts[next].size() == 4 && AllOf(parts[next], [](int c) { return std::isalpha(c); })) {
    std::string script = Lower(parts[next]);
    script[0] = char(std::toupper(static_cast<unsigned char>(script[0])));
    locale.scriptCode = script;
    ++next;
  }
  if (next < parts.size()) {
    std::string_view region = parts[next];
    if (region.size() == 2 && AllOf(region, [](int c) { return std::isalpha(c); })) {
      locale.countryCode = Upper(region);
    } else if (region.size() == 3 && AllOf(region, [](int c) { return std::isdigit(c); })) {
      // A part of five or more characters, or four starting with a digit, has the shape of a
      // variant and is accepted without being stored: "de-1996" gives just "de". Anything shorter
      // that is not a region throws.
      locale.countryCode = std::string(region);
    } else if (region.size() < 5 && !(region.size() == 4 && std::isdigit(static_cast<unsigned char>(region[0])))) {
      throw FormatException("Not a region subtag: \"" + std::string(region) + "\"");
    }
  }
  return locale;
}

std::string DefaultLocale() { return Global().defaultLocale.value_or("en-US"); }

void SetDefaultLocale(std::optional<std::string> tag) {
  if (!tag) {
    Global().defaultLocale.reset();
    return;
  }
  // Parsing comes first, so a malformed tag throws and leaves the previous default in place.
  Global().defaultLocale = ParseLocale(*tag).toLanguageTag();
}

Future<std::string> FindSystemLocale() {
  if (Global().systemForTesting) return MakeFuture(*Global().systemForTesting);
  // The first variable that is set and not empty decides. If it says C or POSIX, or cannot be
  // parsed, the search ends with "en-US" and the later variables are not consulted.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string text(value);
    // Drops the encoding and modifier: "de_AT.UTF-8@euro" leaves "de_AT", which then becomes
    // "de-AT".
    text = text.substr(0, text.find_first_of(".@"));
    if (text == "C" || text == "POSIX") break;
    try {
      return MakeFuture(ParseLocale(text).toLanguageTag());
    } catch (const Error&) {
      break;
    }
  }
  return MakeFuture(std::string("en-US"));
}

void SetSystemLocaleForTesting(std::optional<std::string> tag) { Global().systemForTesting = std::move(tag); }

Future<void> InitializeDateFormatting() {
  // ICU carries the data of every locale; warming up one formatter loads it.
  if (!Global().dateFormatting) {
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium));
    Global().dateFormatting = format != nullptr;
  }
  return MakeFuture();
}

bool DateFormattingInitialized() { return Global().dateFormatting; }

void RegisterMessages(const std::string& tag, std::map<std::string, std::string> table) {
  // Replaces the whole table of that locale; messages registered for it earlier are not merged in.
  Global().messages[ParseLocale(tag).toLanguageTag()] = std::move(table);
}

void ClearMessagesForTesting() { Global().messages.clear(); }

// Looks for a table under exactly this tag, without the fallback to the bare language that message
// lookup has. A malformed tag counts as having none.
bool HasMessages(const std::string& tag) {
  try {
    return Global().messages.count(ParseLocale(tag).toLanguageTag()) > 0;
  } catch (const Error&) {
    return false;
  }
}

std::optional<std::string> MessageIn(const std::string& localeTag, const std::string& name) {
  Locale locale = ParseLocale(localeTag);
  // Tries the full tag, then the language alone, so "de-AT" can borrow from "de". A table that
  // lacks the name does not end the search. The script is not tried by itself: "zh-Hant-TW" goes
  // directly to "zh".
  for (const std::string& tag : {locale.toLanguageTag(), locale.languageCode}) {
    auto table = Global().messages.find(tag);
    if (table == Global().messages.end()) continue;
    auto text = table->second.find(name);
    if (text != table->second.end()) return text->second;
  }
  return std::nullopt;
}

std::string Message(const std::string& name, const std::string& fallback) {
  return MessageIn(DefaultLocale(), name).value_or(fallback);
}

// The "other" case is needed only when the choice has no exact match, so its absence goes
// unnoticed until then.
std::string Select(const std::string& choice, const std::map<std::string, std::string>& cases) {
  auto it = cases.find(choice);
  if (it != cases.end()) return it->second;
  it = cases.find("other");
  if (it == cases.end()) throw ArgumentError("A select message needs an \"other\" case", "cases");
  return it->second;
}

// These words are also ICU's plural keywords, and the category lookup below compares against them,
// so they must not be changed or translated.
std::string ToString(PluralCategory category) {
  switch (category) {
    case PluralCategory::kZero: return "zero";
    case PluralCategory::kOne: return "one";
    case PluralCategory::kTwo: return "two";
    case PluralCategory::kFew: return "few";
    case PluralCategory::kMany: return "many";
    case PluralCategory::kOther: return "other";
  }
  return "other";
}

// ICU returns a keyword, which is matched back to the enum. In English 1 gives "one" and 2 gives
// "other"; a keyword not in the list also ends as other.
PluralCategory PluralCategoryOf(double n, const std::string& locale) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::PluralRules> rules(icu::PluralRules::forLocale(IcuLocale(locale), status));
  Check(status, "Plural rules");
  std::string keyword = Utf8(rules->select(n));
  for (PluralCategory c : {PluralCategory::kZero, PluralCategory::kOne, PluralCategory::kTwo, PluralCategory::kFew,
                           PluralCategory::kMany}) {
    if (keyword == ToString(c)) return c;
  }
  return PluralCategory::kOther;
}

std::string FormatDecimal(double value, const std::string& locale) {
  // Making a formatter loads the locale's data, which costs far more than
  // formatting: a screen of cards formats a number each. They are kept, one
  // a locale and thread.
  thread_local std::map<std::string, std::unique_ptr<icu::NumberFormat>> formats;
  auto found = formats.find(locale);
  if (found == formats.end()) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(IcuLocale(locale), status));
    Check(status, "Number format");
    format->setMaximumFractionDigits(3);
    // Stored only after the status check, so a failed creation leaves no entry. The key is the tag
    // as the caller spelled it.
    found = formats.emplace(locale, std::move(format)).first;
  }
  icu::UnicodeString out;
  found->second->format(value, out);
  return Utf8(out);
}

// Takes a fraction: 0.25 is "25%" in en-US.
std::string FormatPercent(double value, const std::string& locale) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createPercentInstance(IcuLocale(locale), status));
  Check(status, "Percent format");
  icu::UnicodeString out;
  format->format(value, out);
  return Utf8(out);
}

std::string FormatNumberPattern(double value, const std::string& pattern, const std::string& locale) {
  UErrorCode status = U_ZERO_ERROR;
  icu::DecimalFormatSymbols symbols(IcuLocale(locale), status);
  Check(status, "Number symbols");
  // The symbols were checked separately above, so a failure here is blamed on the pattern and
  // reported as a format error.
  icu::DecimalFormat format(icu::UnicodeString::fromUTF8(pattern), symbols, status);
  if (U_FAILURE(status)) throw FormatException("Not a number pattern: \"" + pattern + "\"");
  icu::UnicodeString out;
  format.format(value, out);
  return Utf8(out);
}

namespace {

void CheckCurrencyCode(const std::string& currencyCode) {
  if (currencyCode.size() != 3 || !AllOf(currencyCode, [](int c) { return c < 128 && std::isalpha(c); })) {
    throw ArgumentError("Not a currency code", "currencyCode", currencyCode);
  }
}

}  // namespace

std::string FormatCurrency(double value, const std::string& currencyCode, const std::string& locale) {
  CheckCurrencyCode(currencyCode);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createCurrencyInstance(IcuLocale(locale), status));
  Check(status, "Currency format");
  icu::UnicodeString code = icu::UnicodeString::fromUTF8(Upper(currencyCode));
  // ICU expects a null-terminated three-letter code, hence the terminated buffer and the earlier
  // length check. Setting the currency also sets its usual number of decimals, such as none for
  // JPY.
  format->setCurrency(code.getTerminatedBuffer(), status);
  Check(status, "Currency");
  icu::UnicodeString out;
  format->format(value, out);
  return Utf8(out);
}

std::string FormatCurrencyWithCodeSign(double value, const std::string& currencyCode, const std::string& locale) {
  CheckCurrencyCode(currencyCode);
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createCurrencyInstance(IcuLocale(locale), status));
  Check(status, "Currency format");
  // The symbols can be changed only on a decimal format, while the factory promises just the base
  // class.
  auto* decimal = dynamic_cast<icu::DecimalFormat*>(format.get());
  if (decimal == nullptr) throw StateError("The currency format of " + locale + " is not a decimal format");
  icu::UnicodeString code = icu::UnicodeString::fromUTF8(Upper(currencyCode));
  decimal->setCurrency(code.getTerminatedBuffer(), status);
  Check(status, "Currency");
  // The code replaces the sign, and the space that a letter sign would get
  // before a digit is left out.
  icu::DecimalFormatSymbols symbols(*decimal->getDecimalFormatSymbols());
  symbols.setSymbol(icu::DecimalFormatSymbols::kCurrencySymbol, code);
  symbols.setSymbol(icu::DecimalFormatSymbols::kIntlCurrencySymbol, code);
  for (bool beforeCurrency : {true, false}) {
    symbols.setPatternForCurrencySpacing(UNUM_CURRENCY_INSERT, beforeCurrency, icu::UnicodeString());
  }
  decimal->setDecimalFormatSymbols(symbols);
  icu::UnicodeString out;
  decimal->format(value, out);
  return Utf8(out);
}

// A skeleton names the wanted fields, and the locale decides their order and punctuation: "yMMMd"
// becomes "MMM d, y" in en-US.
std::string DatePattern(const std::string& skeleton, const std::string& locale) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::DateTimePatternGenerator> generator(
      icu::DateTimePatternGenerator::createInstance(IcuLocale(locale), status));
  Check(status, "Date patterns");
  icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString::fromUTF8(skeleton), status);
  Check(status, "Date pattern");
  return Utf8(pattern);
}

std::string FormatDate(const std::string& skeleton, int64_t epochMillis, const std::string& locale,
                       const std::string& timeZone) {
  return FormatDatePattern(DatePattern(skeleton, locale), epochMillis, locale, timeZone);
}

std::string FormatDatePattern(const std::string& pattern, int64_t epochMillis, const std::string& locale,
                              const std::string& timeZone) {
  UErrorCode status = U_ZERO_ERROR;
  icu::SimpleDateFormat format(icu::UnicodeString::fromUTF8(pattern), IcuLocale(locale), status);
  Check(status, "Date format");
  // Without a zone the formatter keeps ICU's default: the device's zone.
  if (!timeZone.empty()) format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(timeZone)));
  icu::UnicodeString out;
  format.format(static_cast<UDate>(epochMillis), out);
  return Utf8(out);
}

}  // namespace toolkit::intl
