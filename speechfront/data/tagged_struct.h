// speechfront/data/tagged_struct.h
//
// The field-tagged struct encoding of every speech data file, configuration blob
// and speaker model, read and written through one declarative table per struct.
//
// Encoding of one struct: a field-count byte (header items included), then the
// header (magic and/or version, 2 bytes each, little-endian) when the struct
// declares one, then each field as one id byte followed by its value. Scalars are
// unaligned; in-place arrays are aligned relative to the start of the buffer and
// stay in the caller's buffer (zero copy), so that buffer must outlive the records.
//
// A struct is described by a StructSpec whose FieldSpec rows are written with the
// SF_* macros below, one row per field in declaration order:
//
//   struct FilterbankConfig { int32_t bits_NOT_USED; int32_t channels; ... };
//   constexpr FieldSpec kFilterbankFields[] = {
//       SF_FIELD(FilterbankConfig, 1, bits_NOT_USED, kInt32, Default(12)),
//       SF_FIELD(FilterbankConfig, 2, channels, kInt32, kRequired),
//       ...};
//   constexpr StructSpec kFilterbankConfigSpec =
//       SF_STRUCT(FilterbankConfig, "FilterbankConfig", kFilterbankFields);
//
// ReadTaggedStruct() walks the encoding in place, logs every failure with its
// fixed text under "SpeechFendle" and returns none; it never throws or aborts.
// WriteTaggedStruct() produces the same encoding from a record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "speechfront/data/speech_arena.h"

namespace speech_fendle {

// Read cursor over a caller's buffer.
struct TaggedStructReader {
  const uint8_t* data = nullptr;
  uint64_t size = 0;
  uint64_t position = 0;
};

// Write cursor over an output buffer. With data none the writer only measures:
// positions advance as if the bytes were written (used to size a buffer).
struct TaggedStructWriter {
  uint8_t* data = nullptr;
  uint64_t size = 0;
  uint64_t position = 0;
};

enum class FieldKind : uint8_t {
  kInt8,
  kUint8,
  kInt16,
  kUint16,
  kInt32,
  kUint32,
  kInt64,
  kFloat,
  kEnum8,
  kEnum32,
  kInlineStruct,    // embedded record, always present
  kOptionalStruct,  // 0xFF when absent; record pointer
  kStructArray,     // count from another field; pointer to records from the arena
  kInPlaceArray,    // aligned bytes left in the caller's buffer; pointer into it
  kVariantStruct,   // embedded record whose struct is chosen by an earlier field's value
};

// Required, or the default stored when the field is absent. Pointers and arrays
// default to none; inline structs to the defaults of their own fields.
struct Presence {
  bool required = false;
  int64_t int_default = 0;
  float float_default = 0.0f;
};
inline constexpr Presence kRequired{true, 0, 0.0f};
inline constexpr Presence kNoDefault{false, 0, 0.0f};
constexpr Presence Default(int64_t value) { return {false, value, static_cast<float>(value)}; }
constexpr Presence Default(int value) { return Default(static_cast<int64_t>(value)); }
constexpr Presence Default(float value) {
  return {false, static_cast<int64_t>(value), value};
}

struct StructSpec;

struct FieldSpec {
  uint8_t id = 0;
  const char* name = "";
  FieldKind kind = FieldKind::kInt32;
  Presence presence;
  uint32_t offset = 0;        // of the record member
  uint32_t storage_size = 0;  // of the record member, in bytes
  const StructSpec* nested = nullptr;  // struct kinds
  // Arrays: the field holding the element count (struct arrays) or the length of
  // an in-place array; for in-place arrays optionally a second field holding the
  // element width, else the fixed element size (1 for a byte count).
  uint8_t length_id = 0;
  uint8_t width_id = 0;
  uint8_t element_size = 1;
  uint8_t alignment = 1;
  // Zero bytes follow the array up to a multiple of 8 elements.
  bool padded = false;
  // Variant structs: the struct of each value of the selector field (length_id),
  // none for a value that names no struct. The selector must be read first, and
  // comes before the variant in the table so that defaults follow it.
  const StructSpec* const* variants = nullptr;
  uint8_t variant_count = 0;
};

struct StructSpec {
  const char* name = "";
  uint32_t record_size = 0;
  bool has_magic = false;
  uint16_t magic = 0;
  bool has_version = false;
  uint16_t version = 0;
  std::span<const FieldSpec> fields;  // declaration order

  int header_items() const { return (has_magic ? 1 : 0) + (has_version ? 1 : 0); }
};

// ReadTaggedStruct()
//
// Reads one struct at the cursor. `record` is the storage to fill (inline
// structs, array elements) or none, in which case the record is allocated from
// the arena (16-byte aligned, not zeroed). Returns the record, or none after
// logging the failure; *ok tells the same. Records already taken from the arena
// stay there until it is destroyed.
void* ReadTaggedStruct(const StructSpec& spec, TaggedStructReader& reader, void* record,
                       SpeechArena& arena, bool* ok);

template <typename Record>
Record* ReadTaggedStructAs(const StructSpec& spec, TaggedStructReader& reader,
                           SpeechArena& arena) {
  bool ok = false;
  return static_cast<Record*>(ReadTaggedStruct(spec, reader, nullptr, arena, &ok));
}

// WriteTaggedStruct()
//
// Writes the record in the encoding above, fields in id order (the length fields
// of an array just before it when their ids are higher). On failure the
// output holds a partial encoding, which the caller discards.
bool WriteTaggedStruct(const StructSpec& spec, const void* record, TaggedStructWriter& writer);

// EncodeTaggedStruct()
//
// Measures, then writes the record into a fresh buffer; alignments in it are
// relative to the start of the returned bytes. For building files and fixtures.
bool EncodeTaggedStruct(const StructSpec& spec, const void* record, std::vector<uint8_t>* out);

// Output primitives. Both first write zero bytes up to the next multiple of
// `alignment` (counted from the start of the output), and fail with the
// "out of memory!" message, leaving the position unchanged, when the bytes do
// not fit. An alignment that is not a power of two ends the process.
// ReserveBytes() needs a real output buffer (it returns none while measuring).
bool WriteBytes(TaggedStructWriter& writer, const void* source, size_t length, size_t alignment);
uint8_t* ReserveBytes(TaggedStructWriter& writer, size_t length, size_t alignment, bool zero);

// ValidateStructSpec()
//
// Checks a table's own consistency (unique ids, storage wide enough, arrays whose
// length fields exist and come earlier); for tests of the tables.
bool ValidateStructSpec(const StructSpec& spec);

// Table rows. `Record` is the record type; `member` its member for the field.
#define SF_MEMBER_(Record, member) \
  static_cast<uint32_t>(offsetof(Record, member)), static_cast<uint32_t>(sizeof(Record::member))

#define SF_FIELD(Record, field_id, member, field_kind, presence_value)                        \
  ::speech_fendle::FieldSpec {                                                                \
    field_id, #member, ::speech_fendle::FieldKind::field_kind, presence_value,                \
        SF_MEMBER_(Record, member)                                                            \
  }

#define SF_INLINE(Record, field_id, member, nested_spec, presence_value)                      \
  ::speech_fendle::FieldSpec {                                                                \
    field_id, #member, ::speech_fendle::FieldKind::kInlineStruct, presence_value,             \
        SF_MEMBER_(Record, member), &(nested_spec)                                            \
  }

#define SF_OPTIONAL(Record, field_id, member, nested_spec, presence_value)                    \
  ::speech_fendle::FieldSpec {                                                                \
    field_id, #member, ::speech_fendle::FieldKind::kOptionalStruct, presence_value,           \
        SF_MEMBER_(Record, member), &(nested_spec)                                            \
  }

#define SF_STRUCT_ARRAY(Record, field_id, member, nested_spec, count_id, presence_value)      \
  ::speech_fendle::FieldSpec {                                                                \
    field_id, #member, ::speech_fendle::FieldKind::kStructArray, presence_value,              \
        SF_MEMBER_(Record, member), &(nested_spec), count_id                                  \
  }

// An in-place array of (length field) x (width field, or element_size) bytes.
#define SF_ARRAY(Record, field_id, member, len_id, wid_id, elem_size, align, is_padded,       \
                 presence_value)                                                              \
  ::speech_fendle::FieldSpec {                                                                \
    field_id, #member, ::speech_fendle::FieldKind::kInPlaceArray, presence_value,             \
        SF_MEMBER_(Record, member), nullptr, len_id, wid_id, elem_size, align, is_padded      \
  }

// An embedded record of variants[value of field selector_id].
#define SF_VARIANT(Record, field_id, member, selector_id, variant_table, presence_value)      \
  ::speech_fendle::FieldSpec {                                                                \
    field_id, #member, ::speech_fendle::FieldKind::kVariantStruct, presence_value,            \
        SF_MEMBER_(Record, member), nullptr, selector_id, 0, 1, 1, false, variant_table,      \
        static_cast<uint8_t>(sizeof(variant_table) / sizeof(variant_table[0]))                \
  }

#define SF_STRUCT(Record, struct_name, field_table)                                           \
  ::speech_fendle::StructSpec {                                                               \
    struct_name, static_cast<uint32_t>(sizeof(Record)), false, 0, false, 0, field_table       \
  }

#define SF_STRUCT_HEADER(Record, struct_name, with_magic, magic_value, with_version,          \
                         version_value, field_table)                                          \
  ::speech_fendle::StructSpec {                                                               \
    struct_name, static_cast<uint32_t>(sizeof(Record)), with_magic, magic_value,              \
        with_version, version_value, field_table                                              \
  }

}  // namespace speech_fendle
