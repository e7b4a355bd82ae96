// base/tz/zone_info.h
//
// Time-zone data sources for abseil's time library. ZoneSourceFactory() serves
// a zone from the memory zone table when the library links one (these
// libraries do not), else from the time library's default loader (the system's
// compiled zone files), and when that fails from the "critical" zone data
// compiled into the library ("America/Los_Angeles"), announcing that with the
// raw-logger warning "Falling back to critical <zone> zoneinfo data". So at
// least the embedded zone always loads.
//
// The factory takes effect when the library links the target
// base_tz_factory, which sets the time library's factory pointer at load time.
//
// Example:
//   // With base_tz_factory linked and no zone files on the device:
//   absl::TimeZone la;
//   absl::LoadTimeZone("America/Los_Angeles", &la);  // true, one warning
//   absl::LoadTimeZone("Europe/Paris", &la);         // false
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "absl/time/internal/cctz/include/cctz/zone_info_source.h"
#include "base/tz/embedded_files.h"

namespace base::tz {

using ZoneInfoSource = absl::time_internal::cctz::ZoneInfoSource;
using DefaultZoneFactory =
    std::function<std::unique_ptr<ZoneInfoSource>(const std::string& name)>;

// The zone data embedded in this library, sorted by name, and its entry count.
extern const EmbeddedFileToc kCriticalZoneFiles[];
extern const size_t kCriticalZoneFilesCount;

namespace internal {
// The common reader of the two in-memory sources; it does not own the bytes.
class MemoryZoneSource : public ZoneInfoSource {
 public:
  MemoryZoneSource(const char* data, size_t size, const char* version);
  // Copies min(size, remaining) bytes and returns that count.
  size_t Read(void* ptr, size_t size) override;
  // Advances by min(offset, remaining); returns 0 even when clamped.
  int Skip(size_t offset) override;
  // The version text of the memory zone table (empty in these libraries).
  std::string Version() const override;

 private:
  const char* position_;
  const char* end_;
  const char* version_;
};
}  // namespace internal

// A zone served from the memory zone table.
class MemZoneInfoSource final : public internal::MemoryZoneSource {
 public:
  using MemoryZoneSource::MemoryZoneSource;
};

// A zone served from the embedded critical data.
class CriticalZoneInfoSource final : public internal::MemoryZoneSource {
 public:
  using MemoryZoneSource::MemoryZoneSource;
};

// A memory zone table: `count` entries sorted by name, with a version text.
struct MemZoneTable {
  const EmbeddedFileToc* entries;
  size_t count;
  const char* version;
};

// ZoneSourceFactory()
//
// The factory of this library (see the header comment). "Etc/Unknown" is
// served as "Etc/GMT"; a "mem:" prefix is stripped for the memory table and a
// "crit:" prefix for the embedded data, but the default loader always gets the
// name as asked. nullptr when no source knows the zone.
std::unique_ptr<ZoneInfoSource> ZoneSourceFactory(const std::string& name,
                                                  const DefaultZoneFactory& default_factory);

// The same with explicit tables (`mem_table` may be nullptr); for tests.
std::unique_ptr<ZoneInfoSource> ZoneSourceFactoryWithTables(
    const std::string& name, const DefaultZoneFactory& default_factory,
    const MemZoneTable* mem_table, const EmbeddedFileToc* critical, size_t critical_count);

}  // namespace base::tz
