// ispture/metadata/vendor_tags.h
//
// The camera stack's own metadata tags: one constant table of 193 tags in 12
// sections, and look-ups of a tag's name and value type by identifier.
//
// Example:
//   cadmo_vendor_tags::GetName(0x83000000);   // "MulticamState"
//   cadmo_vendor_tags::GetType(0x80000004);   // 3 (int64)
//   cadmo_vendor_tags::GetName(0x83000032).status().message();
//                                             // "Unrecognized tag: 0x83000032"
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cadmo/containers.h"
#include "cadmo/status.h"
#include "ispture/export.h"

namespace cadmo_vendor_tags {

// Value type codes of camera metadata entries.
inline constexpr int32_t kTypeByte = 0;
inline constexpr int32_t kTypeInt32 = 1;
inline constexpr int32_t kTypeFloat = 2;
inline constexpr int32_t kTypeInt64 = 3;
inline constexpr int32_t kTypeDouble = 4;
inline constexpr int32_t kTypeRational = 5;

struct Tag {
  uint32_t id;
  std::string_view name;
  int32_t type;
  // A marker for the table's outside readers; set on ten debug tags.
  bool flag;
};

struct TagSection {
  std::string_view name;
  cadmo::Span<const Tag> tags;
};

// The twelve sections in their order, each with its tags in their order.
ISPTURE_EXPORT extern const cadmo::Span<const TagSection> kTagSections;

// Identifier -> tag record, built from kTagSections on first use.
ISPTURE_EXPORT const cadmo::FlatHashMap<uint32_t, Tag>& GetTagMap();
// The tag's name; not-found "Unrecognized tag: 0x<id in hex>" for another id.
ISPTURE_EXPORT cadmo::StatusOr<std::string> GetName(uint32_t id);
// The tag's value type code; not-found as GetName.
ISPTURE_EXPORT cadmo::StatusOr<int32_t> GetType(uint32_t id);

}  // namespace cadmo_vendor_tags
