// Loads a zone through the time library (with this library's zone-source
// factory installed) and prints its transitions between two years, two lines
// per transition (the second before it and the transition itself):
//   <unix seconds> <utc offset seconds> <isdst 0/1> <abbreviation>
// Usage: zone_probe [--load <library>] <zone> <first year> <end year>. With
// --load, the shared library is opened first (the way a host opens one of ours),
// so a probe built without the factory shows what that library installs. Exits 1
// when the zone cannot be loaded, 3 when the library cannot be opened.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "absl/time/civil_time.h"
#include "absl/time/time.h"

namespace {

void PrintInstant(const absl::TimeZone& zone, absl::Time when) {
  absl::TimeZone::CivilInfo info = zone.At(when);
  std::printf("%lld %d %d %s\n", static_cast<long long>(absl::ToUnixSeconds(when)), info.offset,
              info.is_dst ? 1 : 0, info.zone_abbr);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 6 && std::strcmp(argv[1], "--load") == 0) {
    if (dlopen(argv[2], RTLD_NOW | RTLD_LOCAL) == nullptr) {
      std::printf("cannot open %s: %s\n", argv[2], dlerror());
      return 3;
    }
    argv += 2;
    argc -= 2;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s [--load <library>] <zone> <first year> <end year>\n",
                 argv[0]);
    return 2;
  }
  absl::TimeZone zone;
  if (!absl::LoadTimeZone(argv[1], &zone)) {
    std::printf("not loadable: %s\n", argv[1]);
    return 1;
  }
  absl::TimeZone utc = absl::UTCTimeZone();
  absl::Time t = absl::FromCivil(absl::CivilSecond(std::atoi(argv[2]), 1, 1, 0, 0, 0), utc);
  absl::Time end = absl::FromCivil(absl::CivilSecond(std::atoi(argv[3]), 1, 1, 0, 0, 0), utc);
  absl::TimeZone::CivilTransition transition;
  while (zone.NextTransition(t, &transition)) {
    absl::Time when = zone.At(transition.to).trans;
    if (when <= t || when >= end) break;
    PrintInstant(zone, when - absl::Seconds(1));
    PrintInstant(zone, when);
    t = when;
  }
  return 0;
}
