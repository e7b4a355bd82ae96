// exprcore/processor/map_entry.h
//
// Map lookups over wire fields. A map is a list of LENGTH_DELIMITED entries, each
// a message with the key in field 1 and the value in field 2.
#pragma once

#include <cstdint>
#include "absl/strings/string_view.h"

#include "exprcore/wire/wire_field_set.h"

namespace vistreo::pirrel::internal {

// A map key. Integer keys (VARINT, FIXED32, FIXED64) compare by their unsigned
// 64-bit value, so the same number matches whatever integer kind carries it;
// length-delimited keys compare by their bytes. Integers never match bytes.
//
// Keys are compared whole rather than reduced to 64-bit hashes first: a lookup
// by hash alone would let two different byte keys whose hashes collide find each
// other's entry, a wrong value that no caller could tell from a right one. Every
// key that matched by hash and was truly equal still matches, so nothing that
// found its entry before stops finding it.
struct MapKey {
  bool is_bytes;
  uint64_t bits;
  absl::string_view bytes;

  static MapKey Of(const WireField& field);
  bool operator==(const MapKey& other) const = default;
};

// Searches the fields numbered `number` from the last to the first. An entry that
// is not LENGTH_DELIMITED, does not decode or has no key ends the search. For the
// first entry whose key matches, returns its last field 2 (null when it has none)
// and leaves the decoded entry in `entry`. Null when nothing matches.
// `fields_read` (may be null) gets how many fields the search decoded.
const WireField* FindMapEntry(const WireFieldSet& set, int32_t number, const MapKey& key,
                              WireFieldSet* entry, uint64_t* fields_read = nullptr);

}  // namespace vistreo::pirrel::internal
