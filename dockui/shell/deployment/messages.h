// dockui/shell/deployment/messages.h
//
// The app's localized messages. Every user-visible text is written in US
// English where it is used and looked up by key:
// - message(key, arguments): the text of a key in the table of the default
//   locale (or of the given locale); the key's English default when that
//   locale has no table or the table lacks the key. This is the call screens
//   make.
// - messageOr(key, defaultTemplate, arguments): the same for a use that brings
//   its own default (a text or a template).
// - initializeMessages(localeName): loads and registers the table of a locale
//   (the message initializer handed to ferrane::I18n at start-up).
// - evaluateJsonTemplate(): the evaluator of the tables' templates.
//
// Templates are JSON values: null (no text), a string (the text), an integer n
// (argument n's text), or an array: a plural, gender or select form when it
// starts with the marker of that form, else a concatenation of its elements
// (integers stand for arguments).
//
// Example:
//   using dockui::shell::deployment::messages::message;
//   co_await dockui::shell::deployment::messages::initializeMessages("en-CA");  // true
//   message("Off limits", {}, "en-CA");                              // "Off-limits"
//   message("ImageSearchLocalizations_commentsCount", {5, "5"});     // "5 comments"
//   message("delete", {"Milk"});                                     // "Milk deleted"
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/toolkit/runtime/future.h"

namespace dockui::shell::deployment::messages {

using Template = nlohmann::json;

// The fixed first elements of the three choice forms.
inline constexpr std::string_view kPluralMarker = "@@plural";
inline constexpr std::string_view kGenderMarker = "@@gender";
inline constexpr std::string_view kSelectMarker = "@@select";

// MessageArgument
//
// One argument of a message use: a text or a number. Plurals need a number;
// every other form takes the argument's text ("5", "1.5", "Milk").
class MessageArgument {
 public:
  MessageArgument(int value) : value_(static_cast<int64_t>(value)) {}
  MessageArgument(long value) : value_(static_cast<int64_t>(value)) {}
  MessageArgument(long long value) : value_(static_cast<int64_t>(value)) {}
  MessageArgument(double value) : value_(value) {}
  MessageArgument(const char* value) : value_(std::string(value)) {}
  MessageArgument(std::string value) : value_(std::move(value)) {}
  MessageArgument(std::string_view value) : value_(std::string(value)) {}

  bool isNumber() const { return !std::holds_alternative<std::string>(value_); }
  // The number; a TypeError for a text.
  double number() const;
  std::string text() const;

 private:
  std::variant<std::string, int64_t, double> value_;
};
using MessageArguments = std::vector<MessageArgument>;

// evaluateJsonTemplate()
//
// The text of `tmpl` for `arguments`, or none for a null template. Plurals
// choose their branch by the plural rules of `locale` (the default locale
// when empty). Fails with an ArgumentError for a select without "other", a
// plural without "other" or whose argument is not a number, and with an
// IndexError for an argument number outside the arguments given.
//
// Example:
//   evaluateJsonTemplate(Template::parse(R"([0, " zoom"])"), {"150%"});  // "150% zoom"
std::optional<std::string> evaluateJsonTemplate(const Template& tmpl, const MessageArguments& arguments,
                                                const std::string& locale = {});

// Locale names. A separator is a "-" or "_" at the third or fourth character.
// canonicalizedLocale("de-at") == "de_AT"; shortLocale("de-AT") == "de".
std::string canonicalizedLocale(std::string_view name);
std::string shortLocale(std::string_view name);
// The first of name, its canonical form and its language part that `accepts`
// takes, else none.
std::optional<std::string> verifiedLocale(std::string_view name, const std::function<bool(const std::string&)>& accepts);

// MessageLookup
//
// One locale's table: key → template, parsed from its JSON text on first use
// and kept.
class MessageLookup {
 public:
  MessageLookup(std::string localeName, std::string_view jsonText)
      : localeName_(std::move(localeName)), jsonText_(jsonText) {}

  const std::string& localeName() const { return localeName_; }
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>()(key); }
  };
  using Map = std::unordered_map<std::string, Template, KeyHash, std::equal_to<>>;
  const Map& messages() const;
  std::optional<std::string> evaluateMessage(const Template& tmpl, const MessageArguments& arguments,
                                             const std::string& locale = {}) const {
    return evaluateJsonTemplate(tmpl, arguments, locale);
  }

 private:
  std::string localeName_;
  std::string_view jsonText_;
  mutable std::unique_ptr<Map> messages_;
};

using MessageFinder = std::function<std::shared_ptr<const MessageLookup>(const std::string& localeName)>;

// CompositeMessageLookup
//
// The app-wide lookup: the registered tables by locale name. Registered
// locales only grow.
class CompositeMessageLookup {
 public:
  bool localeExists(const std::string& localeName) const { return available_.count(localeName) > 0; }
  // Ignores a name it has; otherwise asks `finder` for the name's canonical
  // form and stores its table under both.
  void addLocale(const std::string& localeName, const MessageFinder& finder);
  // The text of `key` in `locale`'s table, else `defaultTemplate` evaluated.
  std::optional<std::string> lookupMessage(std::string_view key, const Template& defaultTemplate,
                                           const MessageArguments& arguments, const std::string& locale);
  // The table that serves `locale` (the last answer is remembered), or none.
  std::shared_ptr<const MessageLookup> tableFor(const std::string& locale);

 private:
  std::map<std::string, std::shared_ptr<const MessageLookup>> available_;
  std::optional<std::string> lastLocale_;
  std::shared_ptr<const MessageLookup> lastLookup_;
};

// The app-wide lookup; none until the first table is registered.
CompositeMessageLookup* messageLookup();
// Forgets the lookup and every loaded table (tests).
void resetMessagesForTesting();

// message()
//
// The text of `key` for `arguments` in `locale` (the default locale when
// none): the registered table's entry, else the English default. A key that
// is neither in the tables nor a known default shows itself.
std::string message(std::string_view key, const MessageArguments& arguments = {},
                    const std::optional<std::string>& locale = std::nullopt);
// The same with the use's own default text or template.
std::string messageOr(std::string_view key, const Template& defaultTemplate, const MessageArguments& arguments = {},
                      const std::optional<std::string>& locale = std::nullopt);
// The English default of a key, or null when it has none.
const Template* englishDefault(std::string_view key);

// initializeMessages()
//
// Loads the table of a locale name ("de-AT", "de_AT") and registers it with
// the app-wide lookup: true when a table was registered, false when the name
// resolves to no table ("en-US": the English defaults are shown).
toolkit::Future<bool> initializeMessages(std::string localeName);

// The 30 locale names in loader order.
const std::vector<std::string>& tableLocales();
// The loader table: locale name → loader of its table unit.
const std::map<std::string, std::function<toolkit::Future<void>()>>& _deferredLibraries();
// The table of exactly this locale name; none for another name; a StateError
// when the locale's unit has not been loaded.
std::shared_ptr<const MessageLookup> _findExact(const std::string& localeName);
bool _messagesExistFor(const std::string& localeName);
std::shared_ptr<const MessageLookup> _findGeneratedMessagesFor(const std::string& localeName);

namespace internal {
// Generated from the message data: each table locale with its JSON text.
struct GeneratedTable {
  std::string_view localeName;
  std::string_view jsonText;
};
const std::vector<GeneratedTable>& GeneratedTables();
std::string_view EnglishDefaultsText();
// The app-wide lookup, made when there is none yet (tests add tables of
// their own to it).
CompositeMessageLookup& EnsureMessageLookup();
}  // namespace internal

}  // namespace dockui::shell::deployment::messages
