// dockui/presenter/utils/date_instant.h
//
// Instants of dates that screens show (due times, creation and update times):
// - DateInstant: microseconds since the epoch. The system clock's own
//   duration (nanoseconds) ends in 2262; these reach about 292,000 years.
// - kDateInstantReach: how far from the epoch such a date is held, half of
//   what DateInstant holds on each side (about 146,000 years), so that the
//   distance of any two of them, or one with some days added, still fits.
// - dateInstantOf(): a clock reading as a DateInstant.
// - heldToDateReach(): seconds since the epoch as a DateInstant, a time past
//   the reach read as its nearer end.
// - daysFromCivil(): the days from 1970-01-01 to a proleptic Gregorian date.
//
// Example:
//   heldToDateReach(std::chrono::seconds(10413792000));  // 2300-01-01 00:00 UTC, as it is
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace dockui::presenter {

using DateInstant = std::chrono::sys_time<std::chrono::microseconds>;

inline constexpr std::chrono::seconds kDateInstantReach =
    std::chrono::duration_cast<std::chrono::seconds>(DateInstant::duration::max()) / 2;

constexpr DateInstant dateInstantOf(std::chrono::system_clock::time_point time) {
  return std::chrono::floor<std::chrono::microseconds>(time);
}

constexpr DateInstant heldToDateReach(std::chrono::seconds sinceEpoch) {
  return DateInstant(std::clamp(sinceEpoch, -kDateInstantReach, kDateInstantReach));
}

// `month` 1 to 12; any year an int64 count of days holds.
constexpr int64_t daysFromCivil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2;
  const int64_t era = (year >= 0 ? year : year - 399) / 400;
  const int64_t yearOfEra = year - era * 400;
  const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

}  // namespace dockui::presenter
