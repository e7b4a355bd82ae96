#include "exprcore/processor/map_entry.h"

namespace vistreo::pirrel::internal {

MapKey MapKey::Of(const WireField& field) {
  if (field.is_length_delimited()) return MapKey{true, 0, field.bytes.view()};
  return MapKey{false, field.bits, {}};
}

const WireField* FindMapEntry(const WireFieldSet& set, int32_t number, const MapKey& key,
                              WireFieldSet* entry) {
  for (size_t i = set.size(); i > 0; --i) {
    const WireField& field = set.at(i - 1);
    if (field.number != number) continue;
    if (!field.is_length_delimited() || !entry->ParseFromBytes(field.bytes)) return nullptr;
    const WireField* entry_key = entry->FindLast(1);
    if (entry_key == nullptr) return nullptr;
    if (MapKey::Of(*entry_key) == key) return entry->FindLast(2);
  }
  return nullptr;
}

}  // namespace vistreo::pirrel::internal
