/*
 * Map lookup by decoding candidate entries from the last to the first into one reused `entry` set,
 * so that of several entries with the same key the last one wins.
 */
#include "exprcore/processor/map_entry.h"

namespace vistreo::pirrel::internal {

MapKey MapKey::Of(const WireField& field) {
  if (field.is_length_delimited()) return MapKey{true, 0, field.bytes.view()};
  return MapKey{false, field.bits, {}};
}

const WireField* FindMapEntry(const WireFieldSet& set, int32_t number, const MapKey& key,
                              WireFieldSet* entry, uint64_t* fields_read) {
  uint64_t read = 0;
  const WireField* value = nullptr;
  for (size_t i = set.size(); i > 0; --i) {
    const WireField& field = set.at(i - 1);
    if (field.number != number) continue;
    if (!field.is_length_delimited()) break;
    const bool decoded = entry->ParseFromBytes(field.bytes);
    // Counted before the decode result is checked, so whatever a failed decode left in `entry` is
    // counted too.
    read += entry->size();
    if (!decoded) break;
    const WireField* entry_key = entry->FindLast(1);
    if (entry_key == nullptr) break;
    if (MapKey::Of(*entry_key) == key) {
      value = entry->FindLast(2);
      break;
    }
  }
  if (fields_read != nullptr) *fields_read = read;
  return value;
}

}  // namespace vistreo::pirrel::internal
