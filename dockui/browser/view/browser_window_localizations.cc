/*
 * Turns zoom factors, playback rates, durations and names into localized strings. The message
 * formatters end in Message, which looks up a template by key and fills its positional arguments,
 * while formatZoom goes straight to the number formatter. Two locales are in play: localeName_,
 * fixed at construction, and CurrentLocale(), read again on each call. Apart from localeName_ the
 * objects hold no state, so calls can come in any order.
 */
#include "dockui/browser/view/browser_window_localizations.h"

#include <algorithm>
#include <optional>

#include "dockui/framework/localization.h"
#include "dockui/presenter/utils/relative_date.h"
#include "dockui/shell/deployment/messages.h"
#include "platform/toolkit/intl/intl.h"

namespace dockui::browser {

namespace {

using shell::deployment::messages::MessageArguments;

// Turns an empty name into "no locale given", so the lookup is never asked for a locale called "".
std::optional<std::string> Tag(const std::string& localeName) {
  if (localeName.empty()) return std::nullopt;
  return localeName;
}

std::string Message(std::string_view key, const std::string& localeName, const MessageArguments& arguments) {
  return shell::deployment::messages::message(key, arguments, Tag(localeName));
}

// The app's current locale: the one the app shows, for the texts that follow
// it rather than the screen's.
std::string CurrentLocale() {
  // The app's locale can be unset; the toolkit's default then stands in, so callers get a name
  // either way.
  const auto current = ferrane::I18n::defaultLocale()->value();
  return current.value_or(toolkit::intl::DefaultLocale());
}

struct MinutesAndSeconds {
  int64_t minutes;
  int64_t seconds;
};

// Cuts to whole seconds before dividing: 65,900 ms becomes 65 s, then 1 and 5. There is no hours
// part, so 3,725 s gives 62 and 5, and -3,000 ms gives 0 and 0.
MinutesAndSeconds Split(std::chrono::milliseconds duration) {
  const int64_t total = std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(duration).count());
  return {total / 60, total % 60};
}

}  // namespace

BrowserWindowLocalizations BrowserWindowLocalizations::of(toolkit::BuildContext& context) {
  return BrowserWindowLocalizations(ferrane::I18n::localeOf(context));
}

// The percent formatter takes a plain locale name and does not go through Tag, so an empty name
// has to be replaced here.
std::string BrowserWindowLocalizations::formatZoom(double zoom) const {
  return toolkit::intl::FormatPercent(zoom, localeName_.empty() ? CurrentLocale() : localeName_);
}

std::string BrowserWindowLocalizations::zoomValueTtsForScreenReader(const std::string& formattedZoom) const {
  return Message("BrowserWindowLocalizations_zoomValueTtsForScreenReader", localeName_, {formattedZoom});
}

// The locale is read once and used for both the number and the template, so the two cannot
// disagree within one string.
std::string BrowserWindowLocalizations::formatPlaybackRate(double rate) const {
  const std::string locale = CurrentLocale();
  return Message("_formatPlaybackRate", locale, {toolkit::intl::FormatNumberPattern(rate, "0.##", locale)});
}

// The sentence follows localeName_, but the rate inside it comes from formatPlaybackRate and so
// follows the app's current locale.
std::string BrowserWindowLocalizations::playerOverlayNewPlaybackRateForScreenReader(double rate) const {
  return Message("_playerOverlayNewPlaybackRateForScreenReader", localeName_, {formatPlaybackRate(rate)});
}

std::string BrowserWindowLocalizations::formatDuration(std::chrono::milliseconds duration, bool missing) const {
  const std::string locale = CurrentLocale();
  // The dashes fill the same template as real digits, so the separator stays the locale's own.
  if (missing) return Message("_formatDuration", locale, {"-", "--"});
  const auto [minutes, seconds] = Split(duration);
  // "00" pads the seconds and "##0" leaves the minutes unpadded: 65 s gives "1" and "05", and 0 s
  // gives "0" and "00".
  return Message("_formatDuration", locale,
                 {toolkit::intl::FormatNumberPattern(static_cast<double>(minutes), "##0", locale),
                  toolkit::intl::FormatNumberPattern(static_cast<double>(seconds), "00", locale)});
}

std::string BrowserWindowLocalizations::progressBar(std::chrono::milliseconds position,
                                                    std::chrono::milliseconds length) const {
  const presenter::CommonLocalizations common(localeName_);
  const auto at = Split(position);
  const auto of = Split(length);
  // The template relies on argument order: position first, then length, each as minutes before
  // seconds.
  return Message("_progressBar", CurrentLocale(),
                 {common.unabbreviatedMinutes(at.minutes), common.unabbreviatedSeconds(at.seconds),
                  common.unabbreviatedMinutes(of.minutes), common.unabbreviatedSeconds(of.seconds)});
}

std::string BrowserWindowLocalizations::sendToPhonePrompt(const std::string& ownerName) const {
  return Message("sendToPhonePrompt", localeName_, {ownerName});
}

std::string BrowserWindowText(std::string_view key, const std::string& localeName) {
  return Message(key, localeName, {});
}

std::string BrowserWindowText(std::string_view key, toolkit::BuildContext& context) {
  return BrowserWindowText(key, ferrane::I18n::localeOf(context));
}

}  // namespace dockui::browser
