// base_check: shows what the base runtime of a library provides: the name
// table of the status codes, and a time zone loaded through the runtime's
// zone-source factory together with where its data came from.
//
// Usage: base_check [zone]   (default America/Los_Angeles)
// With TZDIR naming an empty folder the zone files are missing, and only the
// zone embedded in the runtime loads.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "absl/time/civil_time.h"
#include "absl/time/time.h"
#include "base/status/status.h"
#include "platform/log/log.h"

namespace {

void PrintCodeTable() {
  std::printf("status code names (code, name, generic-space text):\n");
  for (int code = 0; code < base::kStatusCodeNameCount; ++code) {
    std::printf("  %2d  %-20s %s\n", code, std::string(base::StatusCodeName(code)).c_str(),
                base::GenericErrorSpace()->String(code).c_str());
  }
}

void PrintZoneAt(const absl::TimeZone& zone, int year, int month, int day) {
  absl::Time when = absl::FromCivil(absl::CivilSecond(year, month, day, 12, 0, 0), absl::UTCTimeZone());
  absl::TimeZone::CivilInfo info = zone.At(when);
  std::printf("  %s  %s, UTC offset %+d s%s\n",
              absl::FormatTime("%Y-%m-%d %H:%M:%S", when, zone).c_str(), info.zone_abbr,
              info.offset, info.is_dst ? ", daylight saving" : "");
}

}  // namespace

int main(int argc, char** argv) {
  const std::string name = argc > 1 ? argv[1] : "America/Los_Angeles";
  PrintCodeTable();

  // The runtime announces a fall-back to its embedded data with a warning only.
  bool fell_back = false;
  bool loaded = false;
  absl::TimeZone zone;
  {
    platform::log::CaptureSink log(/*echo=*/true);
    loaded = absl::LoadTimeZone(name, &zone);
    fell_back = log.Contains("Falling back to critical");
  }
  if (!loaded) {
    std::printf("time zone %s: not loadable (no zone file, not embedded)\n", name.c_str());
    return 1;
  }
  const char* tzdir = std::getenv("TZDIR");
  std::printf("time zone %s loaded from %s\n", name.c_str(),
              fell_back ? "the embedded critical zone data"
                        : (std::string("the zone files in ") +
                           (tzdir != nullptr ? tzdir : "/usr/share/zoneinfo"))
                              .c_str());
  PrintZoneAt(zone, 2024, 1, 15);
  PrintZoneAt(zone, 2024, 7, 15);
  return 0;
}
