// Local date-times of the notes tests' fixed zone (set by their environment).
#pragma once

#include <chrono>
#include <ctime>

namespace dockui::features::notes::communal_notes::testing {

inline std::chrono::system_clock::time_point Local(int year, int month, int day, int hour, int minute,
                                                   int second = 0) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&fields));
}

}  // namespace dockui::features::notes::communal_notes::testing
