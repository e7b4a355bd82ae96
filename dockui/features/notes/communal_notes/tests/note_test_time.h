// Local date-times of the notes tests' fixed zone (set by their environment).
#pragma once

#include <chrono>
#include <ctime>

#include "dockui/presenter/utils/date_instant.h"

namespace dockui::features::notes::communal_notes::testing {

// In microseconds, so that a date past 2262 (where the system clock's
// nanoseconds end) keeps its value.
inline presenter::DateInstant Local(int year, int month, int day, int hour, int minute, int second = 0) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;
  return presenter::DateInstant(std::chrono::seconds(std::mktime(&fields)));
}

}  // namespace dockui::features::notes::communal_notes::testing
