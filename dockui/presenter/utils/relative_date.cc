/*
 * Turns a signed distance in time into a localized phrase, choosing the unit from its size and the
 * message from its sign. The date functions subtract the present from the date and build a wording
 * for the context's locale; formatDuration then picks the unit and calls the wording through its
 * virtual methods. Those methods, like the duration words, end in kitMessage, which does the
 * lookup. Nothing is cached: each call on a date reads the time provider and the locale again.
 */
#include "dockui/presenter/utils/relative_date.h"

#include <cstdlib>

#include "dockui/framework/localization.h"
#include "dockui/presenter/utils/kit_messages.h"
#include "dockui/presenter/utils/utils.h"

namespace dockui::presenter {

// An empty locale is passed on as no tag at all, so message() never receives an empty string as a
// language.
std::string kitMessage(std::string_view key, const std::string& locale,
                       const shell::deployment::messages::MessageArguments& arguments) {
  std::optional<std::string> tag;
  if (!locale.empty()) tag = locale;
  return shell::deployment::messages::message(key, arguments, tag);
}

// Not virtual, since both wordings share this one key; it takes no count, so the arguments are
// empty.
std::string RelativeDateLocalizations::relativeTimeNow() const { return kitMessage("Now", locale(), {}); }

// One plural message per operation, named after it.
#define DOCKUI_RELATIVE_TEXT(Class, Operation)                   \
  std::string Class::Operation(int64_t count) const {            \
    return kitMessage(#Class "_" #Operation, locale(), {count});  \
  }

// The preprocessor builds the key from both names: this line looks up
// "RelativeDateLocalizationsLong_relativeTimeMinutesPast". Renaming a class or an operation
// therefore changes the key, and the message tables must change with it.
DOCKUI_RELATIVE_TEXT(RelativeDateLocalizationsLong, relativeTimeMinutesPast)
DOCKUI_RELATIVE_TEXT(RelativeDateLocalizationsLong, relativeTimeMinutesFuture)
DOCKUI_RELATIVE_TEXT(RelativeDateLocalizationsLong, relativeTimeHoursPast)
DOCKUI_RELATIVE_TEXT(RelativeDateLocalizationsLong, relativeTimeHoursFuture)
DOCKUI_RELATIVE_TEXT(RelativeDateLocalizationsLong, relativeTimeDaysPast)
DOCKUI_RELATIVE_TEXT(RelativeDateLocalizationsLong, relativeTimeDaysFuture)
DOCKUI_RELATIVE_TEXT(RelativeDateLocalizationsLong, relativeTimeYearsPast)
DOCKUI_RELATIVE_TEXT(RelativeDateLocalizationsLong, relativeTimeYearsFuture)
DOCKUI_RELATIVE_TEXT(RelativeDateLocalizationsShort, relativeTimeMinutesPast)
DOCKUI_RELATIVE_TEXT(RelativeDateLocalizationsShort, relativeTimeMinutesFuture)
DOCKUI_RELATIVE_TEXT(RelativeDateLocalizationsShort, relativeTimeHoursPast)
DOCKUI_RELATIVE_TEXT(RelativeDateLocalizationsShort, relativeTimeHoursFuture)
DOCKUI_RELATIVE_TEXT(RelativeDateLocalizationsShort, relativeTimeDaysPast)
DOCKUI_RELATIVE_TEXT(RelativeDateLocalizationsShort, relativeTimeDaysFuture)
DOCKUI_RELATIVE_TEXT(RelativeDateLocalizationsShort, relativeTimeYearsPast)
DOCKUI_RELATIVE_TEXT(RelativeDateLocalizationsShort, relativeTimeYearsFuture)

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
  return kitMessage("unabbreviatedSeconds", locale_, {count});
}

std::string CommonLocalizations::unabbreviatedMinutes(int64_t count) const {
  return kitMessage("unabbreviatedMinutes", locale_, {count});
}

// Units are tried from small to large, and each test relies on the returns before it. For -90 s
// the seconds are -90, so "Now" is passed over; the minutes are 1, below 60, and the sign picks
// relativeTimeMinutesPast(1).
std::string formatDuration(std::chrono::microseconds duration, const RelativeDateLocalizations& texts) {
  using namespace std::chrono;
  // duration_cast truncates toward zero, as every count here must.
  const int64_t seconds = duration_cast<std::chrono::seconds>(duration).count();
  if (std::llabs(seconds) < 60) return texts.relativeTimeNow();
  // The sign is read from the duration itself because llabs strips it from the counts below. Zero
  // has already returned as "Now".
  const bool future = duration > microseconds::zero();
  const int64_t minutes = std::llabs(duration_cast<std::chrono::minutes>(duration).count());
  if (minutes < 60) return future ? texts.relativeTimeMinutesFuture(minutes) : texts.relativeTimeMinutesPast(minutes);
  const int64_t hours = std::llabs(duration_cast<std::chrono::hours>(duration).count());
  if (hours < 24) return future ? texts.relativeTimeHoursFuture(hours) : texts.relativeTimeHoursPast(hours);
  const int64_t days = std::llabs(duration_cast<std::chrono::days>(duration).count());
  // Years must be tested before days, which take whatever is left. 364 days stay days, 365 / 365
  // and 729 / 365 both give 1 year, and 730 / 365 gives 2.
  if (days > 364) return future ? texts.relativeTimeYearsFuture(days / 365) : texts.relativeTimeYearsPast(days / 365);
  return future ? texts.relativeTimeDaysFuture(days) : texts.relativeTimeDaysPast(days);
}

std::string formatDateRelativeLong(toolkit::BuildContext& context, DateInstant date) {
  const std::chrono::microseconds duration = date - dateInstantOf(currentTimeProvider());
  // The wording is a temporary that lives until the end of this statement, so the reference is
  // valid for the whole call.
  return formatDuration(duration, *RelativeDateLocalizationsLong::withLocale(ferrane::I18n::localeOf(context)));
}

std::string formatDateRelativeShort(toolkit::BuildContext& context, DateInstant date) {
  const std::chrono::microseconds duration = date - dateInstantOf(currentTimeProvider());
  return formatDuration(duration, *RelativeDateLocalizationsShort::withLocale(ferrane::I18n::localeOf(context)));
}

}  // namespace dockui::presenter
