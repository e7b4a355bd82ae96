// dockui/presenter/localized_messages.h
//
// The kit's localized texts, looked up by message name in the app's message
// table of a locale, with the English text as the fallback:
// - localizedMessage(): a simple message; "{name}" in the text is replaced by
//   the argument of that name;
// - localizedPlural(): a plural message of one count. The locale's plural
//   rules (ICU) pick the case; in a table the text holds its cases as
//   "one {# minute ago} other {# minutes ago}", "#" standing for the count,
//   and the English fallback has the cases one and other.
//
// Example:
//   localizedPlural("en", "unabbreviatedSeconds", 0, "# second", "# seconds");  // "0 seconds"
//   localizedPlural("fr", "unabbreviatedSeconds", 0, "# second", "# seconds");  // "0 second"
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace dockui::presenter {

std::string localizedMessage(const std::string& locale, const std::string& name, const std::string& english,
                             const std::map<std::string, std::string>& arguments = {});

std::string localizedPlural(const std::string& locale, const std::string& name, int64_t count,
                            const std::string& englishOne, const std::string& englishOther);

}  // namespace dockui::presenter
