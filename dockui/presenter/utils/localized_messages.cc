/*
 * Finds a message in the locale's table or falls back to the English text, then fills in its
 * arguments or count. For a plural, the locale picks the category first, the table or the English
 * pair supplies the cases, and one case is chosen before "#" is replaced. A locale the toolkit
 * rejects has no table and follows English plural rules.
 */
#include "dockui/presenter/localized_messages.h"

#include <cctype>
#include <optional>

#include "platform/toolkit/errors.h"
#include "platform/toolkit/intl/intl.h"

namespace dockui::presenter {

namespace {

std::optional<std::string> TableText(const std::string& locale, const std::string& name) {
  if (locale.empty()) return std::nullopt;
  try {
    return toolkit::intl::MessageIn(locale, name);
  } catch (const toolkit::Error&) {
    // Not a locale: it has no table.
    return std::nullopt;
  }
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search resumes after the inserted text, so a value that itself contains `from` is not
  // expanded again. `from` must not be empty.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// "key {text} key {text}" with nested braces kept; none when malformed.
std::optional<std::map<std::string, std::string>> PluralCases(const std::string& text) {
  std::map<std::string, std::string> cases;
  size_t at = 0;
  auto skipBlanks = [&] {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  };
  for (;;) {
    skipBlanks();
    if (at >= text.size()) break;
    size_t start = at;
    while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '=')) ++at;
    if (at == start) return std::nullopt;
    std::string key = text.substr(start, at - start);
    skipBlanks();
    if (at >= text.size() || text[at] != '{') return std::nullopt;
    size_t open = ++at;
    int depth = 1;
    while (at < text.size() && depth > 0) {
      if (text[at] == '{') ++depth;
      if (text[at] == '}') --depth;
      ++at;
    }
    if (depth != 0) return std::nullopt;
    // `at` is one past the closing brace. In "one {# day}" `open` is 5 and `at` is 11, so 5
    // characters are taken: "# day".
    cases[key] = text.substr(open, at - 1 - open);
  }
  // A text without "other" counts as malformed, and the caller then keeps its English cases.
  if (cases.count("other") == 0) return std::nullopt;
  return cases;
}

}  // namespace

std::string localizedMessage(const std::string& locale, const std::string& name, const std::string& english,
                             const std::map<std::string, std::string>& arguments) {
  std::string text = TableText(locale, name).value_or(english);
  for (const auto& [argument, value] : arguments) text = ReplaceAll(std::move(text), "{" + argument + "}", value);
  return text;
}

std::string localizedPlural(const std::string& locale, const std::string& name, int64_t count,
                            const std::string& englishOne, const std::string& englishOther) {
  toolkit::intl::PluralCategory category = toolkit::intl::PluralCategory::kOther;
  try {
    category = toolkit::intl::PluralCategoryOf(double(count), locale.empty() ? "en" : locale);
  } catch (const toolkit::Error&) {
    // Not a locale: English rules.
    category = toolkit::intl::PluralCategoryOf(double(count), "en");
  }
  std::map<std::string, std::string> cases{{"one", englishOne}, {"other", englishOther}};
  if (auto table = TableText(locale, name)) {
    if (auto parsed = PluralCases(*table)) cases = std::move(*parsed);
  }
  // A case for the exact number wins over the category: with count 1, "=1" is used even if "one"
  // exists.
  const std::string exact = "=" + std::to_string(count);
  std::string chosen;
  if (cases.count(exact)) {
    chosen = cases[exact];
  } else {
    chosen = toolkit::intl::Select(toolkit::intl::ToString(category), cases);
  }
  return ReplaceAll(std::move(chosen), "#", std::to_string(count));
}

}  // namespace dockui::presenter
