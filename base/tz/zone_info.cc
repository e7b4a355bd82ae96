/*
 * Looks a zone up in a fixed order, where the first hit wins: the memory table if there is one,
 * the caller's default loader, then the critical table. Both tables go through FindEmbeddedFile,
 * and a hit is wrapped in a MemoryZoneSource that points into the table's bytes, which must
 * therefore outlive the source.
 */
#include "base/tz/zone_info.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/log/log.h"

namespace base {

const EmbeddedFileToc* FindEmbeddedFile(const EmbeddedFileToc* table, size_t count,
                                        const char* name) {
  if (table == nullptr || name == nullptr) return nullptr;
  const EmbeddedFileToc* end = table + count;
  // Gives the first entry not less than `name`, so equality still has to be checked. `count` must
  // leave out the end entry, whose null name strcmp cannot take.
  const EmbeddedFileToc* it =
      std::lower_bound(table, end, name, [](const EmbeddedFileToc& entry, const char* key) {
        return std::strcmp(entry.name, key) < 0;
      });
  if (it == end || std::strcmp(it->name, name) != 0) return nullptr;
  return it;
}

namespace tz {
namespace {

// These libraries link no memory zone table.
constexpr const MemZoneTable* kMemZoneTable = nullptr;

std::string_view StripPrefix(std::string_view name, std::string_view prefix) {
  if (name.substr(0, prefix.size()) == prefix) name.remove_prefix(prefix.size());
  return name;
}

}  // namespace

namespace internal {

MemoryZoneSource::MemoryZoneSource(const char* data, size_t size, const char* version)
    : position_(data), end_(data + size), version_(version != nullptr ? version : "") {}

size_t MemoryZoneSource::Read(void* ptr, size_t size) {
  size_t count = std::min(size, static_cast<size_t>(end_ - position_));
  // memcpy needs valid pointers even for zero bytes, so it is not called at the end of the data.
  if (count > 0) std::memcpy(ptr, position_, count);
  position_ += count;
  return count;
}

int MemoryZoneSource::Skip(size_t offset) {
  position_ += std::min(offset, static_cast<size_t>(end_ - position_));
  return 0;
}

std::string MemoryZoneSource::Version() const { return version_; }

}  // namespace internal

std::unique_ptr<ZoneInfoSource> ZoneSourceFactoryWithTables(
    const std::string& name, const DefaultZoneFactory& default_factory,
    const MemZoneTable* mem_table, const EmbeddedFileToc* critical, size_t critical_count) {
  if (name == "Etc/Unknown") {
    // Recurses once at most, since the new name no longer matches.
    return ZoneSourceFactoryWithTables("Etc/GMT", default_factory, mem_table, critical,
                                       critical_count);
  }
  const char* version = mem_table != nullptr ? mem_table->version : nullptr;
  if (mem_table != nullptr) {
    std::string key(StripPrefix(name, "mem:"));
    if (const EmbeddedFileToc* entry =
            FindEmbeddedFile(mem_table->entries, mem_table->count, key.c_str())) {
      return std::make_unique<MemZoneInfoSource>(entry->data, entry->size, version);
    }
  }
  // Calling an empty std::function would throw, so an absent loader counts as a miss.
  if (default_factory) {
    if (std::unique_ptr<ZoneInfoSource> source = default_factory(name)) return source;
  }
  std::string key(StripPrefix(name, "crit:"));
  if (const EmbeddedFileToc* entry = FindEmbeddedFile(critical, critical_count, key.c_str())) {
    RAW_LOG(WARNING, "Falling back to critical %s zoneinfo data", entry->name);
    // The version is the memory table's even though the bytes are not.
    return std::make_unique<CriticalZoneInfoSource>(entry->data, entry->size, version);
  }
  return nullptr;
}

std::unique_ptr<ZoneInfoSource> ZoneSourceFactory(const std::string& name,
                                                  const DefaultZoneFactory& default_factory) {
  return ZoneSourceFactoryWithTables(name, default_factory, kMemZoneTable, kCriticalZoneFiles,
                                     kCriticalZoneFilesCount);
}

}  // namespace tz
}  // namespace base
