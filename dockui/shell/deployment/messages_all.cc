// The template evaluator and the app-wide message lookup.
#include <charconv>
#include <cmath>

#include "dockui/shell/deployment/messages.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/intl/intl.h"

namespace dockui::shell::deployment::messages {
namespace {

// Element i of an array template, or null past its end: a short form in a
// table is read as having absent branches, never out of range.
const Template& ElementOr(const Template& array, size_t i) {
  // Static, because callers hold the returned reference after this call ends. Both arms below are
  // const lvalues, so an element is referred to and not copied.
  static const Template kNull;
  return i < array.size() ? array[i] : kNull;
}

const MessageArgument& ArgumentAt(const Template& index, const MessageArguments& arguments) {
  // An absent index arrives as null from ElementOr() and fails here, so ["@@plural"] alone gives
  // an ArgumentError.
  if (!index.is_number_integer()) throw toolkit::ArgumentError("Not an argument number", "index", index.dump());
  const int64_t i = index.get<int64_t>();
  // With two arguments, 0 and 1 are valid and 2 is an IndexError; with none, every number fails.
  if (i < 0 || static_cast<uint64_t>(i) >= arguments.size()) {
    throw toolkit::IndexError(i, static_cast<long long>(arguments.size()), "arguments");
  }
  return arguments[static_cast<size_t>(i)];
}

// Elements of a concatenation are not evaluated as templates: a nested array is written as its
// JSON text, and a null as "null", although a null template as a whole means no text.
std::string TextOfElement(const Template& element, const MessageArguments& arguments) {
  if (element.is_number_integer()) return ArgumentAt(element, arguments).text();
  if (element.is_string()) return element.get<std::string>();
  if (element.is_null()) return "null";
  return element.dump();
}

bool IsMarker(const Template& tmpl, std::string_view marker) {
  // The order of the tests matters: tmpl[0] needs an element, and get_ref() throws when that
  // element is not a string.
  return !tmpl.empty() && tmpl[0].is_string() && tmpl[0].get_ref<const std::string&>() == marker;
}

const Template& ChoosePlural(const Template& tmpl, const MessageArguments& arguments, const std::string& locale) {
  const MessageArgument& argument = ArgumentAt(ElementOr(tmpl, 1), arguments);
  if (!argument.isNumber()) throw toolkit::ArgumentError("The plural argument is not a number", "howMany", argument.text());
  const double n = argument.number();
  const Template& zero = ElementOr(tmpl, 2);
  const Template& one = ElementOr(tmpl, 3);
  const Template& two = ElementOr(tmpl, 4);
  const Template& few = ElementOr(tmpl, 5);
  const Template& many = ElementOr(tmpl, 6);
  const Template& other = ElementOr(tmpl, 7);
  // Checked before any branch is chosen, so a plural without "other" fails even for a number that
  // has its own branch.
  if (other.is_null()) throw toolkit::ArgumentError("The 'other' branch must be specified", "other");
  // Branches for exactly 0, 1 and 2 win over the locale's rules. Without one, the locale's
  // category decides, and a missing branch ends at "other".
  if (n == 0 && !zero.is_null()) return zero;
  if (n == 1 && !one.is_null()) return one;
  if (n == 2 && !two.is_null()) return two;
  auto branchOr = [&other](const Template& branch) -> const Template& { return branch.is_null() ? other : branch; };
  using toolkit::intl::PluralCategory;
  switch (toolkit::intl::PluralCategoryOf(n, locale.empty() ? toolkit::intl::DefaultLocale() : locale)) {
    case PluralCategory::kZero: return branchOr(zero);
    case PluralCategory::kOne: return branchOr(one);
    // The one category with a second choice: a missing "two" tries "few" before "other".
    case PluralCategory::kTwo: return two.is_null() ? branchOr(few) : two;
    case PluralCategory::kFew: return branchOr(few);
    case PluralCategory::kMany: return branchOr(many);
    case PluralCategory::kOther: break;
  }
  return other;
}

const Template& ChooseGender(const Template& tmpl, const MessageArguments& arguments) {
  const std::string gender = ArgumentAt(ElementOr(tmpl, 1), arguments).text();
  const Template& female = ElementOr(tmpl, 2);
  const Template& male = ElementOr(tmpl, 3);
  if (gender == "female" && !female.is_null()) return female;
  if (gender == "male" && !male.is_null()) return male;
  // Reached for other texts, "Female" included since case counts, and for a missing branch. If
  // this element is absent too, the result is null, meaning no text.
  return ElementOr(tmpl, 4);
}

const Template& ChooseSelect(const Template& tmpl, const MessageArguments& arguments) {
  const std::string choice = ArgumentAt(ElementOr(tmpl, 1), arguments).text();
  const Template& cases = ElementOr(tmpl, 2);
  if (!cases.is_object()) throw toolkit::ArgumentError("The select cases are not an object", "cases");
  // The full text is tried first, so a case spelled with its qualifier beats the one for its last
  // name; "other" comes last.
  auto it = cases.find(choice);
  if (it != cases.end()) return *it;
  // A qualified enum value ("LoadingErrorReason.TIMEOUT") chooses by its last name.
  const size_t point = choice.rfind('.');
  if (point != std::string::npos) {
    it = cases.find(choice.substr(point + 1));
    if (it != cases.end()) return *it;
  }
  it = cases.find("other");
  if (it == cases.end()) throw toolkit::ArgumentError("The 'other' case must be specified");
  return *it;
}

}  // namespace

double MessageArgument::number() const {
  if (const auto* i = std::get_if<int64_t>(&value_)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&value_)) return *d;
  throw toolkit::TypeError("The message argument is not a number: " + std::get<std::string>(value_));
}

std::string MessageArgument::text() const {
  if (const auto* s = std::get_if<std::string>(&value_)) return *s;
  if (const auto* i = std::get_if<int64_t>(&value_)) return std::to_string(*i);
  const double d = std::get<double>(value_);
  char buffer[32];
  // Writes the shortest digits that read back as the same double: 1.5 gives "1.5" and 5.0 gives
  // "5".
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, d);
  return ec == std::errc() ? std::string(buffer, end) : std::to_string(d);
}

std::optional<std::string> evaluateJsonTemplate(const Template& tmpl, const MessageArguments& arguments,
                                                const std::string& locale) {
  if (tmpl.is_null()) return std::nullopt;
  if (tmpl.is_string()) return tmpl.get<std::string>();
  if (tmpl.is_number_integer()) return ArgumentAt(tmpl, arguments).text();
  if (!tmpl.is_array()) return TextOfElement(tmpl, arguments);
  // The chosen branch is evaluated again, so it may be a text, a concatenation, another choice or
  // null. In English, ["@@plural", 0, null, "1 comment", null, null, null, [1, " comments"]] with
  // {5, "5"} chooses element 7 and gives "5 comments".
  if (IsMarker(tmpl, kPluralMarker)) return evaluateJsonTemplate(ChoosePlural(tmpl, arguments, locale), arguments, locale);
  if (IsMarker(tmpl, kGenderMarker)) return evaluateJsonTemplate(ChooseGender(tmpl, arguments), arguments, locale);
  if (IsMarker(tmpl, kSelectMarker)) return evaluateJsonTemplate(ChooseSelect(tmpl, arguments), arguments, locale);
  std::string text;
  // An empty array never enters the loop and gives an empty text, which differs from the none of a
  // null template.
  for (const Template& element : tmpl) text += TextOfElement(element, arguments);
  return text;
}

namespace {

// The separator's position (2 or 3), if the name has one.
std::optional<size_t> SeparatorOf(std::string_view name) {
  // "pt-BR" gives 2 and "fil-PH" gives 3; the size test keeps the index inside short names.
  for (size_t i : {size_t{2}, size_t{3}}) {
    if (name.size() > i && (name[i] == '-' || name[i] == '_')) return i;
  }
  return std::nullopt;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  // tolower() is undefined for negative values, which a plain char above 127 can be; hence the
  // cast.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::string canonicalizedLocale(std::string_view name) {
  const auto separator = SeparatorOf(name);
  if (name.size() < 5 || !separator) return std::string(name);
  const std::string_view region = name.substr(*separator + 1);
  // Regions of up to three characters are put in upper case, longer ones are kept: "zh-tw" becomes
  // "zh_TW", "zh-Hant" becomes "zh_Hant". The language part keeps its case.
  return std::string(name.substr(0, *separator)) + "_" + (region.size() <= 3 ? Upper(region) : std::string(region));
}

std::string shortLocale(std::string_view name) {
  if (const auto separator = SeparatorOf(name)) return Lower(name.substr(0, *separator));
  return name.size() == 2 || name.size() == 3 ? Lower(name) : std::string(name);
}

std::optional<std::string> verifiedLocale(std::string_view name, const std::function<bool(const std::string&)>& accepts) {
  // Goes from most to least specific: "de-LU" tries "de-LU", "de_LU", then "de". Candidates can be
  // equal, so `accepts` may be asked the same name again.
  for (std::string candidate : {std::string(name), canonicalizedLocale(name), shortLocale(name)}) {
    if (accepts(candidate)) return candidate;
  }
  return std::nullopt;
}

const MessageLookup::Map& MessageLookup::messages() const {
  if (!messages_) {
    auto parsed = std::make_unique<Map>();
    // Malformed JSON throws here, before messages_ is set, so the next call parses again instead
    // of seeing a half-filled map.
    Template object = Template::parse(jsonText_);
    parsed->reserve(object.size());
    for (auto& [key, value] : object.items()) parsed->emplace(key, std::move(value));
    messages_ = std::move(parsed);
  }
  return *messages_;
}

void CompositeMessageLookup::addLocale(const std::string& localeName, const MessageFinder& finder) {
  if (localeExists(localeName)) return;
  const std::string canonical = canonicalizedLocale(localeName);
  std::shared_ptr<const MessageLookup> table = finder(canonical);
  // A missing table leaves no trace, so a later call for the same name asks the finder again.
  if (!table) return;
  available_[localeName] = table;
  available_[canonical] = table;
  // The cached last look-up may be a miss of a name this table now serves:
  // resolve again on the next use.
  lastLocale_.reset();
  lastLookup_.reset();
}

std::shared_ptr<const MessageLookup> CompositeMessageLookup::tableFor(const std::string& locale) {
  // A miss is remembered as well, as a null table; addLocale() therefore has to clear this pair.
  if (lastLocale_ && *lastLocale_ == locale) return lastLookup_;
  auto resolved = verifiedLocale(locale, [this](const std::string& name) { return localeExists(name); });
  lastLocale_ = locale;
  lastLookup_ = resolved ? available_.at(*resolved) : nullptr;
  return lastLookup_;
}

std::optional<std::string> CompositeMessageLookup::lookupMessage(std::string_view key, const Template& defaultTemplate,
                                                                 const MessageArguments& arguments,
                                                                 const std::string& locale) {
  std::shared_ptr<const MessageLookup> table = tableFor(locale);
  if (table) {
    const auto& entries = table->messages();
    auto entry = entries.find(key);
    // A key whose entry is null gives no text and does not fall back to the default. Plural rules
    // follow the requested locale, even when its language's table serves it.
    if (entry != entries.end()) return table->evaluateMessage(entry->second, arguments, locale);
  }
  return evaluateJsonTemplate(defaultTemplate, arguments, locale);
}

namespace {

// Returns the holder itself, not the lookup, so that EnsureMessageLookup() can fill it and
// ResetLookup() can empty it. Pointers from messageLookup() end with a reset.
std::unique_ptr<CompositeMessageLookup>& Lookup() {
  static auto* lookup = new std::unique_ptr<CompositeMessageLookup>();
  return *lookup;
}

// Kept apart from the registered tables, so the defaults work before any locale is loaded and
// survive a reset; pointers from englishDefault() stay valid.
const MessageLookup& EnglishDefaults() {
  static const auto* table = new MessageLookup("en_US", internal::EnglishDefaultsText());
  return *table;
}

}  // namespace

CompositeMessageLookup* messageLookup() { return Lookup().get(); }

namespace internal {
CompositeMessageLookup& EnsureMessageLookup() {
  if (!Lookup()) Lookup() = std::make_unique<CompositeMessageLookup>();
  return *Lookup();
}
void ResetLookup() { Lookup().reset(); }
}  // namespace internal

const Template* englishDefault(std::string_view key) {
  const auto& entries = EnglishDefaults().messages();
  auto it = entries.find(key);
  return it == entries.end() ? nullptr : &it->second;
}

std::string messageOr(std::string_view key, const Template& defaultTemplate, const MessageArguments& arguments,
                      const std::optional<std::string>& locale) {
  const std::string actual = locale.value_or(toolkit::intl::DefaultLocale());
  std::optional<std::string> text = Lookup() ? Lookup()->lookupMessage(key, defaultTemplate, arguments, actual)
                                             : evaluateJsonTemplate(defaultTemplate, arguments, actual);
  // No text, from a null template or branch, is shown as an empty string.
  return text.value_or("");
}

std::string message(std::string_view key, const MessageArguments& arguments, const std::optional<std::string>& locale) {
  if (const Template* fallback = englishDefault(key)) return messageOr(key, *fallback, arguments, locale);
  // The parentheses matter: with braces, nlohmann::json could build a one-element array instead of
  // a string.
  return messageOr(key, Template(std::string(key)), arguments, locale);
}

}  // namespace dockui::shell::deployment::messages
