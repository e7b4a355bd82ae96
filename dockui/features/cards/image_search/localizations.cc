/*
 * Turns fixed texts, counts, prices and dates into display text for the one locale held by the
 * object. Worded texts go through the message catalogue, while numbers, prices and dates go
 * through the toolkit's intl formatters. An empty locale is valid in both paths: the catalogue
 * gets no locale argument, and the formatters get the default locale. A count takes two steps,
 * first engagementCount for the digits and then one of the plural methods for the words around
 * them.
 */
#include "dockui/features/cards/image_search/localizations.h"

#include "dockui/framework/localization.h"
#include "dockui/shell/deployment/messages.h"
#include "platform/toolkit/runtime/errors.h"
#include "platform/toolkit/intl/intl.h"
#include "platform/toolkit/runtime/logging.h"

namespace dockui::features::cards::image_search {

namespace {

namespace messages = ::dockui::shell::deployment::messages;

// Keeps an empty locale from reaching the message lookup as if it were a locale name.
std::optional<std::string> LocaleArgument(const std::string& locale) {
  if (locale.empty()) return std::nullopt;
  return locale;
}

}  // namespace

ImageSearchLocalizations ImageSearchLocalizations::of(toolkit::BuildContext& context) {
  return ImageSearchLocalizations(ferrane::I18n::localeOf(context));
}

// The English text is itself the lookup key, so rewording it at a caller also changes which
// message is found.
std::string ImageSearchLocalizations::text(const std::string& english) const {
  return messages::messageOr(english, english, {}, LocaleArgument(locale_));
}

std::string ImageSearchLocalizations::visitLink(const std::string& site) const {
  return messages::message("ImageSearchLocalizations_visitLink", {site}, LocaleArgument(locale_));
}

std::string ImageSearchLocalizations::uploadedBy(const std::string& name) const {
  return messages::message("ImageSearchLocalizations_uploadedBy", {name}, LocaleArgument(locale_));
}

std::string ImageSearchLocalizations::recipeYield(const std::string& amount) const {
  return messages::message("ImageSearchLocalizations_recipeYield", {amount}, LocaleArgument(locale_));
}

// The number comes first and its text second, and the message relies on that order: the raw 1234
// selects the plural form, while "1,234" is what the reader sees.
std::string ImageSearchLocalizations::viewsCount(int64_t count, const std::string& formattedCount) const {
  return messages::message("ImageSearchLocalizations_viewsCount", {static_cast<long long>(count), formattedCount},
                           LocaleArgument(locale_));
}

std::string ImageSearchLocalizations::likesCount(int64_t count, const std::string& formattedCount) const {
  return messages::message("ImageSearchLocalizations_likesCount", {static_cast<long long>(count), formattedCount},
                           LocaleArgument(locale_));
}

std::string ImageSearchLocalizations::commentsCount(int64_t count, const std::string& formattedCount) const {
  return messages::message("ImageSearchLocalizations_commentsCount", {static_cast<long long>(count), formattedCount},
                           LocaleArgument(locale_));
}

// The count passes through a double, which holds whole numbers exactly up to 2^53.
std::string ImageSearchLocalizations::engagementCount(int64_t count) const {
  return toolkit::intl::FormatDecimal(static_cast<double>(count), locale_.empty() ? toolkit::intl::DefaultLocale() : locale_);
}

std::optional<std::string> ImageSearchLocalizations::productPrice(double value, const std::string& currencyCode) const {
  try {
    return toolkit::intl::FormatCurrencyWithCodeSign(value, currencyCode,
                                                     locale_.empty() ? toolkit::intl::DefaultLocale() : locale_);
  } catch (const toolkit::ArgumentError&) {
    // The server's currency is no ISO code: the price is left out rather than
    // shown with a sign nobody can read.
    toolkit::Logger::Get("image_search").warning("Price not shown for the currency code \"" + currencyCode + "\"");
    // Callers must treat an empty result as a product without a price line. Exceptions other than
    // ArgumentError still reach them.
    return std::nullopt;
  }
}

std::string ImageSearchLocalizations::videoUploadDate(int64_t epochMillis) const {
  const std::string locale = locale_.empty() ? toolkit::intl::DefaultLocale() : locale_;
  // yMMMd names the fields but not their order; DatePattern arranges them for the locale, as in
  // "MMM d, y" for US English. The same locale then formats the date, so order and month name
  // agree.
  return toolkit::intl::FormatDatePattern(toolkit::intl::DatePattern("yMMMd", locale), epochMillis, locale, "");
}

}  // namespace dockui::features::cards::image_search
