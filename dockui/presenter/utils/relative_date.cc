#include "dockui/presenter/relative_date.h"

#include <cstdlib>

#include "dockui/framework/localization.h"
#include "dockui/presenter/localized_messages.h"
#include "dockui/presenter/utils.h"

namespace dockui::presenter {

std::string RelativeDateLocalizations::relativeTimeNow() const { return localizedMessage(locale(), "Now", "Now"); }

// One plural message per operation: its name and its two English forms.
#define DOCKUI_RELATIVE_TEXT(Class, Operation, one, other)                                              \
  std::string Class::Operation(int64_t count) const {                                                   \
    return localizedPlural(locale(), #Class "_" #Operation, count, one, other);                         \
  }

DOCKUI_RELATIVE_TEXT(RelativeDateLocalizationsLong, relativeTimeMinutesPast, "1 minute ago", "# minutes ago")
DOCKUI_RELATIVE_TEXT(RelativeDateLocalizationsLong, relativeTimeMinutesFuture, "in 1 minute", "in # minutes")
DOCKUI_RELATIVE_TEXT(RelativeDateLocalizationsLong, relativeTimeHoursPast, "1 hour ago", "# hours ago")
DOCKUI_RELATIVE_TEXT(RelativeDateLocalizationsLong, relativeTimeHoursFuture, "in 1 hour", "in # hours")
DOCKUI_RELATIVE_TEXT(RelativeDateLocalizationsLong, relativeTimeDaysPast, "1 day ago", "# days ago")
DOCKUI_RELATIVE_TEXT(RelativeDateLocalizationsLong, relativeTimeDaysFuture, "in 1 day", "in # days")
DOCKUI_RELATIVE_TEXT(RelativeDateLocalizationsLong, relativeTimeYearsPast, "1 year ago", "# years ago")
DOCKUI_RELATIVE_TEXT(RelativeDateLocalizationsLong, relativeTimeYearsFuture, "in 1 year", "in # years")
DOCKUI_RELATIVE_TEXT(RelativeDateLocalizationsShort, relativeTimeMinutesPast, "1m ago", "#m ago")
DOCKUI_RELATIVE_TEXT(RelativeDateLocalizationsShort, relativeTimeMinutesFuture, "in 1m", "in #m")
DOCKUI_RELATIVE_TEXT(RelativeDateLocalizationsShort, relativeTimeHoursPast, "1h ago", "#h ago")
DOCKUI_RELATIVE_TEXT(RelativeDateLocalizationsShort, relativeTimeHoursFuture, "in 1h", "in #h")
DOCKUI_RELATIVE_TEXT(RelativeDateLocalizationsShort, relativeTimeDaysPast, "1d ago", "#d ago")
DOCKUI_RELATIVE_TEXT(RelativeDateLocalizationsShort, relativeTimeDaysFuture, "in 1d", "in #d")
DOCKUI_RELATIVE_TEXT(RelativeDateLocalizationsShort, relativeTimeYearsPast, "1y ago", "#y ago")
DOCKUI_RELATIVE_TEXT(RelativeDateLocalizationsShort, relativeTimeYearsFuture, "in 1y", "in #y")

#undef DOCKUI_RELATIVE_TEXT

std::unique_ptr<RelativeDateLocalizations> RelativeDateLocalizationsLong::withLocale(std::string locale) {
  return std::make_unique<RelativeDateLocalizationsLong>(std::move(locale));
}

std::unique_ptr<RelativeDateLocalizations> RelativeDateLocalizationsShort::withLocale(std::string locale) {
  return std::make_unique<RelativeDateLocalizationsShort>(std::move(locale));
}

CommonLocalizations CommonLocalizations::of(toolkit::BuildContext& context) {
  return CommonLocalizations(ferrane::I18n::localeOf(context));
}

std::string CommonLocalizations::unabbreviatedSeconds(int64_t count) const {
  return localizedPlural(locale_, "unabbreviatedSeconds", count, "# second", "# seconds");
}

std::string CommonLocalizations::unabbreviatedMinutes(int64_t count) const {
  return localizedPlural(locale_, "unabbreviatedMinutes", count, "# minute", "# minutes");
}

std::string formatDuration(std::chrono::system_clock::duration duration, const RelativeDateLocalizations& texts) {
  using namespace std::chrono;
  // duration_cast truncates toward zero, as every count here must.
  const int64_t seconds = duration_cast<std::chrono::seconds>(duration).count();
  if (std::llabs(seconds) < 60) return texts.relativeTimeNow();
  const bool future = duration > system_clock::duration::zero();
  const int64_t minutes = std::llabs(duration_cast<std::chrono::minutes>(duration).count());
  if (minutes < 60) return future ? texts.relativeTimeMinutesFuture(minutes) : texts.relativeTimeMinutesPast(minutes);
  const int64_t hours = std::llabs(duration_cast<std::chrono::hours>(duration).count());
  if (hours < 24) return future ? texts.relativeTimeHoursFuture(hours) : texts.relativeTimeHoursPast(hours);
  const int64_t days = std::llabs(duration_cast<std::chrono::days>(duration).count());
  if (days > 364) return future ? texts.relativeTimeYearsFuture(days / 365) : texts.relativeTimeYearsPast(days / 365);
  return future ? texts.relativeTimeDaysFuture(days) : texts.relativeTimeDaysPast(days);
}

std::string formatDateRelativeLong(toolkit::BuildContext& context, std::chrono::system_clock::time_point date) {
  const auto duration = date - currentTimeProvider();
  return formatDuration(duration, *RelativeDateLocalizationsLong::withLocale(ferrane::I18n::localeOf(context)));
}

std::string formatDateRelativeShort(toolkit::BuildContext& context, std::chrono::system_clock::time_point date) {
  const auto duration = date - currentTimeProvider();
  return formatDuration(duration, *RelativeDateLocalizationsShort::withLocale(ferrane::I18n::localeOf(context)));
}

}  // namespace dockui::presenter
