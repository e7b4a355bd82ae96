/*
 * Tests zone lookup at two levels. The in-process tests call the factory functions with a fake
 * default loader that records the names it is asked for, then check the type, bytes and version of
 * the returned source and the captured log lines. The process tests run probe programs through the
 * shell and turn both their output and zdump's into Transition lists that can be compared. The
 * host must supply zdump and a Los Angeles zone file with the same bytes as the embedded copy.
 */
#include "base/tz/zone_info.h"

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "testing/systest/temp_dir.h"
#include "testing/systest/tool.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/log/log.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr char kZone[] = "America/Los_Angeles";
constexpr char kSystemZoneFile[] = "/usr/share/zoneinfo/America/Los_Angeles";

// A file that cannot be opened gives an empty string and no error, so callers notice it only
// through their comparison with the expected bytes.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Reads in pieces of 100 bytes until Read returns 0, so a longer zone also shows that the source
// keeps its position between calls.
std::string ReadAll(base::tz::ZoneInfoSource& source) {
  std::string bytes;
  char buffer[100];
  size_t n;
  while ((n = source.Read(buffer, sizeof(buffer))) > 0) bytes.append(buffer, n);
  return bytes;
}

// A default loader that knows nothing (or one zone) and records what it was asked.
struct FakeDefault {
  std::vector<std::string> asked;
  std::string knows;
  // The returned function holds a pointer to this object, so the FakeDefault must outlive every
  // call to it. The name is recorded before it is compared, so misses show up in `asked` too.
  base::tz::DefaultZoneFactory Factory() {
    return [this](const std::string& name) -> std::unique_ptr<base::tz::ZoneInfoSource> {
      asked.push_back(name);
      if (name != knows) return nullptr;
      static const char kBytes[] = "TZif-from-default";
      // The source does not own its bytes, which is why the array is static. The size leaves out
      // the terminating NUL.
      return std::make_unique<base::tz::MemZoneInfoSource>(kBytes, sizeof(kBytes) - 1, nullptr);
    };
  }
};

TEST(CriticalZoneData, IsTheSystemZoneFileOfLosAngeles) {
  ASSERT_EQ(base::tz::kCriticalZoneFilesCount, 1u);
  const base::EmbeddedFileToc& entry = base::tz::kCriticalZoneFiles[0];
  EXPECT_STREQ(entry.name, kZone);
  std::string system_bytes = ReadFile(kSystemZoneFile);
  // Fatal on a mismatch, so a missing system file stops here and the contents are not compared.
  ASSERT_EQ(entry.size, system_bytes.size());
  EXPECT_EQ(std::string(entry.data, entry.size), system_bytes);
  EXPECT_EQ(std::string(entry.data, 5), std::string("TZif2", 5));
  // Reading one past `size` is valid because of the uncounted NUL after each file.
  EXPECT_EQ(entry.data[entry.size], '\0');
  // Index 1 is beyond the entry count but still inside the array: it is the all-zero end entry.
  const base::EmbeddedFileToc& end = base::tz::kCriticalZoneFiles[1];
  EXPECT_EQ(end.name, nullptr);
  EXPECT_EQ(end.size, 0u);
  EXPECT_EQ(base::FindEmbeddedFile(base::tz::kCriticalZoneFiles, 1, kZone), &entry);
  // A prefix of a name must not match. The search lands on the Los Angeles entry, the first one
  // not less than "America/Los", and the final equality check rejects it.
  EXPECT_EQ(base::FindEmbeddedFile(base::tz::kCriticalZoneFiles, 1, "America/Los"), nullptr);
}

TEST(ZoneSourceFactory, FallsBackToTheEmbeddedZoneWithOneWarning) {
  // Must exist before the factory runs, since the warning is logged during the lookup and not when
  // the source is read.
  platform::log::CaptureSink log;
  FakeDefault fallback;
  std::unique_ptr<base::tz::ZoneInfoSource> source =
      base::tz::ZoneSourceFactory(kZone, fallback.Factory());
  ASSERT_NE(source, nullptr);
  // Both in-memory sources share one reader, so the concrete type is what tells which table
  // answered.
  EXPECT_NE(dynamic_cast<base::tz::CriticalZoneInfoSource*>(source.get()), nullptr);
  EXPECT_THAT(fallback.asked, ElementsAre(kZone));
  EXPECT_EQ(ReadAll(*source), ReadFile(kSystemZoneFile));
  EXPECT_EQ(source->Version(), "");
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].priority, platform::log::Priority::kWarn);
  EXPECT_THAT(log.Lines()[0].text,
              HasSubstr("Falling back to critical America/Los_Angeles zoneinfo data"));
}

// Each case gives the name asked for, the one name the default loader knows, the names that loader
// must have seen, and who answers. "Etc/Unknown" is renamed before any lookup, so the loader sees
// only "Etc/GMT". "mem:America/Los_Angeles" finds nothing because the embedded lookup strips only
// "crit:".
TEST(ZoneSourceFactory, NameRules) {
  const struct {
    const char* name;
    const char* default_knows;
    std::vector<std::string> asked;
    enum { kNone, kDefault, kCritical } answer;
  } cases[] = {
      // The default loader gets the prefixed name first.
      {"crit:America/Los_Angeles", "", {"crit:America/Los_Angeles"}, decltype(cases[0].answer)::kCritical},
      {"Etc/Unknown", "Etc/GMT", {"Etc/GMT"}, decltype(cases[0].answer)::kDefault},
      {"Etc/Unknown", "", {"Etc/GMT"}, decltype(cases[0].answer)::kNone},
      {"America/Los_Angeles", "America/Los_Angeles", {"America/Los_Angeles"},
       decltype(cases[0].answer)::kDefault},
      {"Europe/Paris", "", {"Europe/Paris"}, decltype(cases[0].answer)::kNone},
      {"mem:America/Los_Angeles", "", {"mem:America/Los_Angeles"}, decltype(cases[0].answer)::kNone},
  };
  for (const auto& c : cases) {
    platform::log::CaptureSink log;
    FakeDefault fallback;
    fallback.knows = c.default_knows;
    std::unique_ptr<base::tz::ZoneInfoSource> source =
        base::tz::ZoneSourceFactory(c.name, fallback.Factory());
    EXPECT_EQ(fallback.asked, c.asked) << c.name;
    switch (c.answer) {
      case decltype(c.answer)::kNone:
        EXPECT_EQ(source, nullptr) << c.name;
        // A zone that no source knows is a silent miss; the warning belongs to an embedded hit
        // alone.
        EXPECT_THAT(log.Lines(), IsEmpty()) << c.name;
        break;
      case decltype(c.answer)::kDefault:
        // A fatal failure here leaves the whole test, so the cases after it do not run.
        ASSERT_NE(source, nullptr) << c.name;
        EXPECT_EQ(ReadAll(*source), "TZif-from-default") << c.name;
        EXPECT_THAT(log.Lines(), IsEmpty()) << c.name;
        break;
      case decltype(c.answer)::kCritical:
        ASSERT_NE(source, nullptr) << c.name;
        EXPECT_NE(dynamic_cast<base::tz::CriticalZoneInfoSource*>(source.get()), nullptr);
        EXPECT_EQ(log.Lines().size(), 1u) << c.name;
        break;
    }
  }
}

TEST(ZoneSourceFactory, MemoryTableIsAskedFirstWithoutItsPrefix) {
  static const char kTestZone[] = "TZif-memory";
  // Sorted by name, as the binary search requires. The neighbours have size 4, so picking the
  // wrong entry would read "TZif" instead of "TZif-memory".
  const base::EmbeddedFileToc entries[] = {
      {"Aaa/First", kTestZone, 4, {}},
      {"Test/Zone", kTestZone, sizeof(kTestZone) - 1, {}},
      {"Zzz/Last", kTestZone, 4, {}},
  };
  const base::tz::MemZoneTable table = {entries, 3, "2024a"};
  for (const char* name : {"Test/Zone", "mem:Test/Zone"}) {
    FakeDefault fallback;
    std::unique_ptr<base::tz::ZoneInfoSource> source = base::tz::ZoneSourceFactoryWithTables(
        name, fallback.Factory(), &table, base::tz::kCriticalZoneFiles, 1);
    ASSERT_NE(source, nullptr) << name;
    EXPECT_NE(dynamic_cast<base::tz::MemZoneInfoSource*>(source.get()), nullptr) << name;
    // A hit in the memory table returns before the default loader is called.
    EXPECT_THAT(fallback.asked, IsEmpty()) << name;
    EXPECT_EQ(ReadAll(*source), "TZif-memory");
    EXPECT_EQ(source->Version(), "2024a");
  }
  // A miss goes on to the default loader with the name as asked.
  FakeDefault fallback;
  // The memory table is searched for "Other", but the loader gets "mem:Other"; the embedded table
  // has neither, so the result is null.
  EXPECT_EQ(base::tz::ZoneSourceFactoryWithTables("mem:Other", fallback.Factory(), &table,
                                                  base::tz::kCriticalZoneFiles, 1),
            nullptr);
  EXPECT_THAT(fallback.asked, ElementsAre("mem:Other"));
}

// Over ten bytes, reading 4 and skipping 2 leaves the position at 6, so a read of 8 returns the
// last 4 and the next read returns 0.
TEST(MemoryZoneSource, ReadsAndSkipsStopAtTheEnd) {
  static const char kBytes[] = "0123456789";
  base::tz::CriticalZoneInfoSource source(kBytes, 10, nullptr);
  char buffer[8];
  EXPECT_EQ(source.Read(buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(source.Skip(2), 0);
  EXPECT_EQ(source.Read(buffer, 8), 4u);  // fewer than asked
  EXPECT_EQ(std::string(buffer, 4), "6789");
  EXPECT_EQ(source.Read(buffer, 8), 0u);
  EXPECT_EQ(source.Skip(100), 0);  // clamped, still success
  base::tz::MemZoneInfoSource other(kBytes, 10, nullptr);
  EXPECT_EQ(other.Skip(1000), 0);
  EXPECT_EQ(other.Read(buffer, 1), 0u);
  EXPECT_EQ(other.Version(), "");
}

// ---------------------------------------------------------------------------
// The whole road, as a real process: the time library with our factory
// installed, against zdump's reading of the system's zone file.
// ---------------------------------------------------------------------------

struct Transition {
  // Unix time; `offset` below is in seconds east of UTC, so PST is -28800.
  long long seconds;
  int offset;
  int is_dst;
  std::string abbreviation;
  // Compares all four fields, which lets whole vectors be compared with EXPECT_EQ.
  bool operator==(const Transition&) const = default;
};

// Lets gtest print readable values when two lists differ.
std::ostream& operator<<(std::ostream& os, const Transition& t) {
  return os << t.seconds << " " << t.offset << " " << t.is_dst << " " << t.abbreviation;
}

// Stops at the first text that does not fit the four fields, so an output such as "not loadable:
// ..." gives an empty list.
std::vector<Transition> ParseProbe(const std::string& out) {
  std::vector<Transition> transitions;
  std::istringstream in(out);
  Transition t;
  while (in >> t.seconds >> t.offset >> t.is_dst >> t.abbreviation) transitions.push_back(t);
  return transitions;
}

// "America/Los_Angeles  Sun Mar 31 09:59:59 1918 UT = Sun Mar 31 01:59:59 1918 PST isdst=0 gmtoff=-28800"
std::vector<Transition> ParseZdump(const std::string& out) {
  std::vector<Transition> transitions;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    size_t ut = line.find(" UT = ");
    // Lines without a UT time and its local counterpart carry no transition and are skipped.
    if (ut == std::string::npos) continue;
    // The first double space ends the zone name, so the text from two characters later up to " UT
    // = " is the UT date.
    size_t start = line.find("  ");
    struct tm tm = {};
    if (strptime(line.substr(start + 2, ut - start - 2).c_str(), "%a %b %d %H:%M:%S %Y", &tm) ==
        nullptr) {
      continue;
    }
    // Skips the six characters of " UT = ", leaving the local time and the fields after it.
    std::istringstream rest(line.substr(ut + 6));
    std::string weekday, month, day, clock, year, abbreviation, isdst, gmtoff;
    rest >> weekday >> month >> day >> clock >> year >> abbreviation >> isdst >> gmtoff;
    // timegm reads the broken-down time as UTC whatever the host's own zone is. The sample line
    // above becomes -1633269601, -28800, 0, PST. A line without the isdst or gmtoff field would
    // make std::stoi throw.
    transitions.push_back(Transition{static_cast<long long>(timegm(&tm)),
                                     std::stoi(gmtoff.substr(gmtoff.find('=') + 1)),
                                     std::stoi(isdst.substr(isdst.find('=') + 1)), abbreviation});
  }
  return transitions;
}

class ZoneProcessTest : public ::testing::Test {
 protected:
  systest::ToolResult Probe(const std::string& zone, bool empty_zone_folder) {
    // Without an empty folder, TZDIR is removed so that a value inherited from the caller cannot
    // redirect the probe.
    std::string env = empty_zone_folder ? "env TZDIR=" + empty_dir_.path() + " " : "env -u TZDIR ";
    return systest::RunShell(env + BASE_ZONE_PROBE + " " + zone + " 1900 2038");
  }

  // The probe without the factory, with an empty zone folder, after opening
  // `library` (none when empty).
  systest::ToolResult PlainProbe(const std::string& library, const std::string& zone) {
    std::string load = library.empty() ? "" : " --load " + library;
    return systest::RunShell("env TZDIR=" + empty_dir_.path() + " " + BASE_ZONE_PROBE_PLAIN + load + " " + zone +
                    " 1900 2038");
  }

  // A zone folder without any zone file.
  systest::TempDir empty_dir_{"base-tz-empty"};
};

// The probe loaded the embedded zone: zdump's transitions of the system's zone
// file, and the fall-back announced once, at warning priority on the platform
// log ("W/native: zone_info.cc:<line>] Falling back...").
void ExpectEmbeddedZone(const systest::ToolResult& probe) {
  // Uses the same year range as the probes, and no TZDIR, so zdump reads the system file even when
  // the probe was given an empty folder.
  systest::ToolResult zdump = systest::RunShell("env -u TZDIR zdump -v -c 1900,2038 America/Los_Angeles");
  ASSERT_EQ(zdump.exitCode, 0) << zdump.err;
  std::vector<Transition> expected = ParseZdump(zdump.out);
  // Guards against two empty lists comparing equal. With two lines per transition, this asks for
  // more than 150 transitions.
  ASSERT_GT(expected.size(), 300u);

  ASSERT_EQ(probe.exitCode, 0) << probe.out << probe.err;
  EXPECT_EQ(ParseProbe(probe.out), expected);
  const std::string warning = "Falling back to critical America/Los_Angeles zoneinfo data";
  size_t first = probe.err.find(warning);
  ASSERT_NE(first, std::string::npos) << probe.err;
  // Searching again from just after the first match proves that the warning came only once.
  EXPECT_EQ(probe.err.find(warning, first + 1), std::string::npos) << probe.err;
  // Finds the start of the line holding the warning; with no newline before it, that is the start
  // of the output.
  size_t line_start = probe.err.rfind('\n', first);
  line_start = line_start == std::string::npos ? 0 : line_start + 1;
  EXPECT_EQ(probe.err.compare(line_start, 9, "W/native:"), 0) << probe.err;
}

TEST_F(ZoneProcessTest, EmptyZoneFolderLoadsTheEmbeddedZoneWithTheSameTransitionsAsZdump) {
  ExpectEmbeddedZone(Probe(kZone, /*empty_zone_folder=*/true));
}

// The time library is a shared library of its own: a shared library of ours
// that carries the runtime must install the factory in it when it is opened,
// not only an executable that links the factory.
TEST_F(ZoneProcessTest, OpeningASharedLibraryThatCarriesTheRuntimeInstallsTheFallback) {
  // The control run: without the library this probe cannot load the zone, so the success below
  // comes from opening the library.
  systest::ToolResult alone = PlainProbe("", kZone);
  EXPECT_EQ(alone.exitCode, 1) << alone.out << alone.err;
  EXPECT_THAT(alone.out, HasSubstr("not loadable: America/Los_Angeles"));

  ExpectEmbeddedZone(PlainProbe(BASE_ZONE_LIBRARY, kZone));
  systest::ToolResult paris = PlainProbe(BASE_ZONE_LIBRARY, "Europe/Paris");
  // Exit code 1 and not 3 shows that the library did open and only the zone was missing.
  EXPECT_EQ(paris.exitCode, 1);
  EXPECT_THAT(paris.err, Not(HasSubstr("Falling back")));
}

TEST_F(ZoneProcessTest, ZoneFilesAreUsedWhenPresent) {
  systest::ToolResult probe = Probe(kZone, /*empty_zone_folder=*/false);
  ASSERT_EQ(probe.exitCode, 0) << probe.err;
  EXPECT_THAT(probe.err, Not(HasSubstr("Falling back")));
  // Only the number of lines is compared here, not their contents.
  EXPECT_EQ(ParseProbe(probe.out).size(),
            ParseZdump(systest::RunShell("env -u TZDIR zdump -v -c 1900,2038 America/Los_Angeles").out).size());
}

TEST_F(ZoneProcessTest, ZonesOutsideTheEmbeddedDataDoNotLoadWithoutZoneFiles) {
  systest::ToolResult probe = Probe("Europe/Paris", /*empty_zone_folder=*/true);
  EXPECT_EQ(probe.exitCode, 1);
  EXPECT_THAT(probe.out, HasSubstr("not loadable: Europe/Paris"));
  EXPECT_THAT(probe.err, Not(HasSubstr("Falling back")));
}

}  // namespace
