// dockui/presenter/utils/relative_date.h
//
// Dates as short phrases relative to the present, and two duration words:
// - formatDateRelativeLong() / formatDateRelativeShort(): the date against
//   currentTimeProvider, in the context's locale ("5 minutes ago", "in 2h");
// - formatDuration(): a signed duration (positive: ahead) in one wording.
//   Under a minute either way is "Now"; counts are truncated toward zero;
//   365 days or more are whole years of 365 days;
// - RelativeDateLocalizationsLong / RelativeDateLocalizationsShort: the two
//   wordings for a locale; CommonLocalizations: seconds and minutes written
//   out. Every text is a message of the app's tables, the English text its
//   fallback; the locale's plural rules pick the form.
//
// Example:
//   formatDuration(-std::chrono::seconds(90), *RelativeDateLocalizationsLong::withLocale("en"));  // "1 minute ago"
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "dockui/presenter/utils/date_instant.h"
#include "platform/toolkit/widgets/framework.h"

namespace dockui::presenter {

class RelativeDateLocalizations {
 public:
  explicit RelativeDateLocalizations(std::string locale) : locale_(std::move(locale)) {}
  virtual ~RelativeDateLocalizations() = default;
  const std::string& locale() const { return locale_; }

  // "Now".
  std::string relativeTimeNow() const;
  virtual std::string relativeTimeMinutesPast(int64_t count) const = 0;
  virtual std::string relativeTimeMinutesFuture(int64_t count) const = 0;
  virtual std::string relativeTimeHoursPast(int64_t count) const = 0;
  virtual std::string relativeTimeHoursFuture(int64_t count) const = 0;
  virtual std::string relativeTimeDaysPast(int64_t count) const = 0;
  virtual std::string relativeTimeDaysFuture(int64_t count) const = 0;
  virtual std::string relativeTimeYearsPast(int64_t count) const = 0;
  virtual std::string relativeTimeYearsFuture(int64_t count) const = 0;

 private:
  std::string locale_;
};

// "1 minute ago", "in 3 hours" ...
class RelativeDateLocalizationsLong final : public RelativeDateLocalizations {
 public:
  using RelativeDateLocalizations::RelativeDateLocalizations;
  static std::unique_ptr<RelativeDateLocalizations> withLocale(std::string locale);
  std::string relativeTimeMinutesPast(int64_t count) const override;
  std::string relativeTimeMinutesFuture(int64_t count) const override;
  std::string relativeTimeHoursPast(int64_t count) const override;
  std::string relativeTimeHoursFuture(int64_t count) const override;
  std::string relativeTimeDaysPast(int64_t count) const override;
  std::string relativeTimeDaysFuture(int64_t count) const override;
  std::string relativeTimeYearsPast(int64_t count) const override;
  std::string relativeTimeYearsFuture(int64_t count) const override;
};

// "1m ago", "in 3h" ...
class RelativeDateLocalizationsShort final : public RelativeDateLocalizations {
 public:
  using RelativeDateLocalizations::RelativeDateLocalizations;
  static std::unique_ptr<RelativeDateLocalizations> withLocale(std::string locale);
  std::string relativeTimeMinutesPast(int64_t count) const override;
  std::string relativeTimeMinutesFuture(int64_t count) const override;
  std::string relativeTimeHoursPast(int64_t count) const override;
  std::string relativeTimeHoursFuture(int64_t count) const override;
  std::string relativeTimeDaysPast(int64_t count) const override;
  std::string relativeTimeDaysFuture(int64_t count) const override;
  std::string relativeTimeYearsPast(int64_t count) const override;
  std::string relativeTimeYearsFuture(int64_t count) const override;
};

class CommonLocalizations final {
 public:
  explicit CommonLocalizations(std::string locale) : locale_(std::move(locale)) {}
  static CommonLocalizations of(toolkit::BuildContext& context);
  // "1 second", "0 seconds"; "1 minute", "5 minutes".
  std::string unabbreviatedSeconds(int64_t count) const;
  std::string unabbreviatedMinutes(int64_t count) const;

 private:
  std::string locale_;
};

std::string formatDuration(std::chrono::microseconds duration, const RelativeDateLocalizations& texts);
// A date within kDateInstantReach, measured from the present in microseconds,
// so that a date past 2262 reads its own distance.
std::string formatDateRelativeLong(toolkit::BuildContext& context, DateInstant date);
std::string formatDateRelativeShort(toolkit::BuildContext& context, DateInstant date);

// Durations and clock readings finer than microseconds are truncated to them.
template <class Rep, class Period>
  requires(!std::is_convertible_v<std::chrono::duration<Rep, Period>, std::chrono::microseconds>)
std::string formatDuration(std::chrono::duration<Rep, Period> duration, const RelativeDateLocalizations& texts) {
  return formatDuration(std::chrono::duration_cast<std::chrono::microseconds>(duration), texts);
}
template <class Duration>
  requires(!std::is_convertible_v<Duration, std::chrono::microseconds>)
std::string formatDateRelativeLong(toolkit::BuildContext& context, std::chrono::sys_time<Duration> date) {
  return formatDateRelativeLong(context, std::chrono::floor<std::chrono::microseconds>(date));
}
template <class Duration>
  requires(!std::is_convertible_v<Duration, std::chrono::microseconds>)
std::string formatDateRelativeShort(toolkit::BuildContext& context, std::chrono::sys_time<Duration> date) {
  return formatDateRelativeShort(context, std::chrono::floor<std::chrono::microseconds>(date));
}

}  // namespace dockui::presenter
