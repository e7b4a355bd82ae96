/*
 * Converts records to and from a byte form under the direction of `StructSpec` tables: a count
 * byte, optional 16-bit header numbers, then values each preceded by a field id.
 * `ReadTaggedStruct` and `WriteTaggedStruct` create a `StructReader` or `StructWriter` per struct,
 * and those call back into the same two functions for nested structs, so nested data advances one
 * shared cursor. Lengths, widths and selectors must precede what depends on them; the writer
 * orders them so and the reader refuses other input. In-place arrays are not copied: their
 * pointers lead into the source buffer, which must outlive the record.
 */
#include "speechfront/data/tagged_struct.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "speechfront/data/fendle_log.h"

namespace speech_fendle {
namespace {

// Stands where a present optional struct would have its count byte, so one peeked byte tells the
// two cases apart.
constexpr uint8_t kAbsentStruct = 0xFF;

// Relies on the declaration order of `FieldKind`: a kind up to `kEnum32` is handled as a single
// value, and struct and array kinds must come after it to reach the switches in the reader and
// writer.
bool IsScalar(FieldKind kind) {
  return kind <= FieldKind::kEnum32;
}

bool IsEnum(FieldKind kind) {
  return kind == FieldKind::kEnum8 || kind == FieldKind::kEnum32;
}

// Signedness of a record member: enumerations are kept in signed storage (their
// encodings refuse what the storage cannot give back).
bool IsSignedKind(FieldKind kind) {
  switch (kind) {
    case FieldKind::kUint8:
    case FieldKind::kUint16:
    case FieldKind::kUint32:
      return false;
    default:
      return true;
  }
}

// Signedness of an encoding: enumeration values are unsigned bytes or words.
bool IsSignedEncoding(FieldKind kind) {
  return IsSignedKind(kind) && !IsEnum(kind);
}

// Width in the byte stream, which may be smaller than the field's `storage_size` in the record.
// Kinds without a case of their own, `kFloat` among them, take four bytes.
size_t EncodedWidth(FieldKind kind) {
  switch (kind) {
    case FieldKind::kInt8:
    case FieldKind::kUint8:
    case FieldKind::kEnum8:
      return 1;
    case FieldKind::kInt16:
    case FieldKind::kUint16:
      return 2;
    case FieldKind::kInt64:
      return 8;
    default:
      return 4;
  }
}

// Range of values that the encoding of `kind` can hold.
bool FitsEncoding(FieldKind kind, int64_t value) {
  // Checked on writing, after the value was loaded from signed or unsigned storage. An enum8 value
  // of 200 kept in one byte loads as -56 and is refused, while in four bytes it loads as 200 and
  // passes. `kEnum32` admits negative numbers because a word above INT32_MAX in four-byte storage
  // loads as negative, yet its low four bytes still give the same word.
  switch (kind) {
    case FieldKind::kInt8:
      return value >= INT8_MIN && value <= INT8_MAX;
    case FieldKind::kUint8:
    case FieldKind::kEnum8:
      return value >= 0 && value <= UINT8_MAX;
    case FieldKind::kInt16:
      return value >= INT16_MIN && value <= INT16_MAX;
    case FieldKind::kUint16:
      return value >= 0 && value <= UINT16_MAX;
    case FieldKind::kInt32:
    case FieldKind::kEnum32:
      return value >= INT32_MIN && value <= INT32_MAX;
    case FieldKind::kUint32:
      return value >= 0 && value <= UINT32_MAX;
    default:
      return true;
  }
}

// Decodes `width` little-endian bytes, sign- or zero-extended.
int64_t DecodeInteger(const uint8_t* bytes, size_t width, bool is_signed) {
  uint64_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  // Flipping the sign bit and then subtracting it extends the sign. For the single byte 0xFE, 254
  // ^ 128 is 126, and 126 - 128 wraps to the 64-bit pattern of -2. Eight-byte values already fill
  // the result and need no extension.
  if (is_signed && width < 8) {
    uint64_t sign = uint64_t{1} << (8 * width - 1);
    value = (value ^ sign) - sign;
  }
  return static_cast<int64_t>(value);
}

// Writes the low `storage_size` bytes, least significant first, for both record members and
// encoded bytes. Wider storage receives the sign extension, so -2 in four bytes becomes FE FF FF
// FF; narrower storage drops the high bytes, hence the size check in `ValidateStructSpec`.
void StoreInteger(uint8_t* storage, size_t storage_size, int64_t value) {
  uint64_t bits = static_cast<uint64_t>(value);
  for (size_t i = 0; i < storage_size; ++i) storage[i] = static_cast<uint8_t>(bits >> (8 * i));
}

int64_t LoadStoredInteger(const uint8_t* record, const FieldSpec& field) {
  return DecodeInteger(record + field.offset, field.storage_size, IsSignedKind(field.kind));
}

// Pointer members are copied bytewise because the record is handled as plain bytes and
// `field.offset` is only known at run time.
const void* LoadPointer(const uint8_t* record, const FieldSpec& field) {
  const void* pointer = nullptr;
  std::memcpy(&pointer, record + field.offset, sizeof(pointer));
  return pointer;
}

void StorePointer(uint8_t* record, const FieldSpec& field, const void* pointer) {
  std::memcpy(record + field.offset, &pointer, sizeof(pointer));
}

// Gives the position in `spec.fields`, not the id, since `set_` and the writer's `written` list
// are indexed by position. Returns -1 for an unknown id, which callers must test before indexing.
int FieldIndex(const StructSpec& spec, uint8_t id) {
  for (size_t i = 0; i < spec.fields.size(); ++i) {
    if (spec.fields[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

// The field ids of a struct in id order, for the diagnostics dump and the writer.
std::vector<int> FieldsInIdOrder(const StructSpec& spec) {
  std::vector<int> order(spec.fields.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  // `std::sort` need not keep equal elements in order, which does not matter as long as ids are
  // unique, one of the conditions `ValidateStructSpec` tests.
  std::sort(order.begin(), order.end(),
            [&](int a, int b) { return spec.fields[a].id < spec.fields[b].id; });
  return order;
}

// Byte length of an in-place array from its length (and width) values; false
// when the value cannot be a length (negative or past 64 bits).
bool ArrayByteLength(int64_t count, int64_t width, uint64_t* length) {
  // The product is still stored for a negative input, but only as a number for the caller's
  // failure message: a count of -1 and a width of 4 give 2^64 - 4. It must not be used as a length
  // when the result is false.
  if (count < 0 || width < 0) {
    *length = static_cast<uint64_t>(count) * static_cast<uint64_t>(width);
    return false;
  }
  return !__builtin_mul_overflow(static_cast<uint64_t>(count), static_cast<uint64_t>(width),
                                 length);
}

// Padding bytes after an array of `count` elements of `width` bytes.
uint64_t PaddingBytes(uint64_t count, uint64_t width) {
  // Rounds the element count up to a multiple of 8. For 13 elements of 2 bytes the rest is 5, so
  // (8 - 5) * 2 = 6 bytes follow the array.
  uint64_t rest = count % 8;
  return rest == 0 ? 0 : (8 - rest) * width;
}

// Reads one struct and is used for a single `Read`. `set_` runs parallel to `spec.fields` and
// records which fields have been read successfully; it decides whether a length may be used,
// whether a repeated scalar needs checking, and which fields `ApplyDefaults` fills.
class StructReader {
 public:
  StructReader(const StructSpec& spec, TaggedStructReader& cursor, SpeechArena& arena)
      : spec_(spec), cursor_(cursor), arena_(arena), set_(spec.fields.size(), false) {}

  // Fills `provided`, or a new arena record when it is null, and returns the record or null on
  // failure. A failed read gives nothing back: the cursor stays where reading stopped, and arena
  // memory already taken remains until the arena is destroyed.
  void* Read(void* provided) {
    uint64_t count = 0;
    // At the end of the data the count stays 0 instead of failing. For a spec without header items
    // this means no fields are read and the record is built from defaults alone; one with a magic
    // or version number fails in `ReadHeader`.
    if (cursor_.position < cursor_.size) count = cursor_.data[cursor_.position++];
    if (!ReadHeader()) return nullptr;
    // A count below the header items leaves no valid count: read until a read fails.
    uint64_t header = static_cast<uint64_t>(spec_.header_items());
    uint64_t remaining = count >= header ? count - header : UINT64_MAX;

    record_ = static_cast<uint8_t*>(provided);
    if (record_ == nullptr) {
      // The memory is not zeroed, so each member must be given a value either by `ReadOneField` or
      // by `ApplyDefaults` before the record is returned.
      record_ = static_cast<uint8_t*>(arena_.Allocate(16, spec_.record_size, false));
      if (record_ == nullptr) {
        LogError("Failed to alloc %s.\n", spec_.name);
        return nullptr;
      }
    }
    for (uint64_t n = 0; n < remaining; ++n) {
      if (!ReadOneField()) return nullptr;
    }
    if (!ApplyDefaults()) return nullptr;
    return record_;
  }

 private:
  bool Available(uint64_t width) const {
    // The position is compared first so that the subtraction cannot wrap. With position 10 and
    // size 12, a width of 2 is available and a width of 3 is not.
    return cursor_.position <= cursor_.size && width <= cursor_.size - cursor_.position;
  }

  void LogReadFailed(const char* prefix, const char* target, uint64_t width) {
    LogError("read failed %s%s buffer.size %zu length %zu pos %zu\n", prefix, target,
             static_cast<size_t>(cursor_.size), static_cast<size_t>(width),
             static_cast<size_t>(cursor_.position));
  }

  // A header number that the spec does not use consumes no bytes and counts as success. One that
  // is present must match exactly; there is no acceptance of older or newer versions.
  bool ReadHeaderValue(bool present, uint16_t expected, const char* target, const char* what) {
    if (!present) return true;
    if (!Available(2)) {
      LogReadFailed("", target, 2);
      LogError("Failed to read %s's %s number.\n", spec_.name, what);
      return false;
    }
    uint16_t value = static_cast<uint16_t>(
        DecodeInteger(cursor_.data + cursor_.position, 2, /*is_signed=*/false));
    cursor_.position += 2;
    if (value != expected) {
      LogError("Invalid %s number for %s.\n", what, spec_.name);
      return false;
    }
    return true;
  }

  bool ReadHeader() {
    return ReadHeaderValue(spec_.has_magic, spec_.magic, "&magic_number", "magic") &&
           ReadHeaderValue(spec_.has_version, spec_.version, "&version_number", "version");
  }

  // Reads an id and then its value, in whatever order the data gives them, subject to the length
  // dependencies. A value carries no byte length of its own, so an unknown id cannot be skipped
  // and ends the read.
  bool ReadOneField() {
    if (!Available(1)) {
      LogReadFailed("", "&field_id", 1);
      LogError("Missing field id in a %s 0x%x\n", spec_.name,
               static_cast<uint32_t>(cursor_.position));
      return false;
    }
    uint8_t id = cursor_.data[cursor_.position++];
    int index = FieldIndex(spec_, id);
    if (index < 0) {
      LogUnknownField(id);
      return false;
    }
    const FieldSpec& field = spec_.fields[index];
    bool ok = false;
    if (IsScalar(field.kind)) {
      // A scalar may appear twice, and the later value replaces the earlier one unless an array or
      // variant already relied on it. If a count of 4 was used to read an array, a second count of
      // 4 is accepted and a count of 9 is refused.
      const bool again = set_[index];
      const int64_t before = again ? LoadStoredInteger(record_, field) : 0;
      ok = ReadScalar(field);
      // A length that changes after its array was read would leave the record
      // describing more elements than it holds.
      if (ok && again && LoadStoredInteger(record_, field) != before) {
        if (const FieldSpec* array = ReadArrayDependingOn(field.id)) {
          LogError("%s changed after %s, which depends on it, was read.\n", field.name,
                   array->name);
          return false;
        }
      }
    } else {
      switch (field.kind) {
        case FieldKind::kInlineStruct: ok = ReadInline(field); break;
        case FieldKind::kOptionalStruct: ok = ReadOptional(field); break;
        case FieldKind::kStructArray: ok = ReadStructArray(field); break;
        case FieldKind::kInPlaceArray: ok = ReadInPlaceArray(field); break;
        case FieldKind::kVariantStruct: ok = ReadVariant(field); break;
        default: break;
      }
    }
    // Marked only after success, so that a field's value is never used as a dependency before it
    // is completely in the record.
    if (ok) set_[index] = true;
    return ok;
  }

  // An array already read whose length or width is field `id`, or none.
  const FieldSpec* ReadArrayDependingOn(uint8_t id) const {
    for (size_t i = 0; i < spec_.fields.size(); ++i) {
      const FieldSpec& f = spec_.fields[i];
      if (!set_[i]) continue;
      // Variants are included because their `length_id` names the selector: changing it after the
      // read would make the stored bytes be taken for a different struct.
      if (f.kind != FieldKind::kStructArray && f.kind != FieldKind::kInPlaceArray &&
          f.kind != FieldKind::kVariantStruct) {
        continue;
      }
      if (f.length_id == id || (f.width_id != 0 && f.width_id == id)) return &f;
    }
    return nullptr;
  }

  bool ReadScalar(const FieldSpec& field) {
    size_t width = EncodedWidth(field.kind);
    if (!Available(width)) {
      if (field.kind == FieldKind::kFloat) {
        LogReadFailed("obj->", field.name, width);
      } else {
        LogReadFailed("", IsEnum(field.kind) ? "&tmp" : "&read_target", width);
      }
      LogError("Failed to read %s.%s at 0x%x\n", spec_.name, field.name,
               static_cast<uint32_t>(cursor_.position));
      return false;
    }
    const uint8_t* bytes = cursor_.data + cursor_.position;
    if (field.kind == FieldKind::kFloat) {
      std::memcpy(record_ + field.offset, bytes, sizeof(float));
    } else {
      // Decoding uses the signedness of the encoding and loading that of the storage. An enum8
      // byte of 0xC8 is therefore stored as 200, not -56, when the member is wider than one byte.
      StoreInteger(record_ + field.offset, field.storage_size,
                   DecodeInteger(bytes, width, IsSignedEncoding(field.kind)));
    }
    cursor_.position += width;
    return true;
  }

  // The nested struct is part of the parent's own storage, so its address is passed as the record
  // and no separate allocation is made for it.
  bool ReadInline(const FieldSpec& field) {
    bool ok = false;
    ReadTaggedStruct(*field.nested, cursor_, record_ + field.offset, arena_, &ok);
    if (!ok) LogError("Failed to read %s.%s\n", spec_.name, field.name);
    return ok;
  }

  bool ReadOptional(const FieldSpec& field) {
    if (!Available(1)) {
      LogError("peek failed %s buffer.size %zu length %zu pos %zu\n", "&tmp_fields",
               static_cast<size_t>(cursor_.size), static_cast<size_t>(1),
               static_cast<size_t>(cursor_.position));
      LogError("Failed to read fields of %s.%s\n", spec_.name, field.name);
      return false;
    }
    // The byte is only peeked at. Unless it is the absent mark, it is the nested struct's count
    // byte and must be left for `ReadTaggedStruct` to consume.
    if (cursor_.data[cursor_.position] == kAbsentStruct) {
      ++cursor_.position;
      StorePointer(record_, field, nullptr);
      return true;
    }
    bool ok = false;
    void* nested = ReadTaggedStruct(*field.nested, cursor_, nullptr, arena_, &ok);
    if (!ok) {
      LogError("Failed to read %s.%s\n", spec_.name, field.name);
      return false;
    }
    StorePointer(record_, field, nested);
    return true;
  }

  // The value of a length field, or false (with the dependency message) when it
  // has not been read yet.
  bool LengthValue(const FieldSpec& field, uint8_t id, int64_t* value) {
    int index = FieldIndex(spec_, id);
    // Defaults are applied only after all fields have been read, so until then an unread length
    // has no usable value in the record. Data that leaves a length to its default therefore cannot
    // contain the array that depends on it.
    if (index < 0 || !set_[index]) {
      LogError("%s has not been set yet, and it is a dependency for %s.\n",
               index < 0 ? "?" : spec_.fields[index].name, field.name);
      return false;
    }
    *value = LoadStoredInteger(record_, spec_.fields[index]);
    return true;
  }

  // The struct that the selector's value chooses for a variant, or none after
  // logging that the value names no struct.
  const StructSpec* VariantSpec(const FieldSpec& field, int64_t selector) {
    // The selector is an index into `field.variants`, whose null entries mark values without a
    // struct. The bounds are tested first, so a negative or too large selector never reaches the
    // table.
    if (selector >= 0 && selector < field.variant_count && field.variants[selector] != nullptr) {
      return field.variants[selector];
    }
    const int index = FieldIndex(spec_, field.length_id);
    LogError("%s.%s is not a valid type for %s.%s", spec_.name,
             index < 0 ? "?" : spec_.fields[index].name, spec_.name, field.name);
    return nullptr;
  }

  bool ReadVariant(const FieldSpec& field) {
    int64_t selector = 0;
    if (!LengthValue(field, field.length_id, &selector)) return false;
    const StructSpec* nested = VariantSpec(field, selector);
    if (nested == nullptr) return false;
    // The chosen struct may be smaller than the space shared by all variants; clearing it first
    // leaves the unused tail zero. With 64 bytes of storage and a 40-byte struct, the last 24
    // bytes stay zero.
    std::memset(record_ + field.offset, 0, field.storage_size);
    bool ok = false;
    ReadTaggedStruct(*nested, cursor_, record_ + field.offset, arena_, &ok);
    if (!ok) LogError("Failed to read %s.%s\n", spec_.name, field.name);
    return ok;
  }

  // Elements are stored one after another, `record_size` bytes apart, while their encoded forms
  // may differ in length. The record receives the pointer only once all elements have been read.
  bool ReadStructArray(const FieldSpec& field) {
    int64_t count = 0;
    if (!LengthValue(field, field.length_id, &count)) return false;
    // An empty array has no bytes after its id, so the cursor stays put and the pointer becomes
    // null.
    if (count == 0) {
      StorePointer(record_, field, nullptr);
      return true;
    }
    const StructSpec& element = *field.nested;
    size_t bytes = 0;
    uint8_t* elements = nullptr;
    // Every element takes at least its field-count byte, so a count beyond the
    // bytes left cannot be read and is refused before anything is allocated.
    const uint64_t left = cursor_.size - std::min(cursor_.position, cursor_.size);
    if (count > 0 && static_cast<uint64_t>(count) <= left &&
        !__builtin_mul_overflow(static_cast<uint64_t>(count),
                                             static_cast<uint64_t>(element.record_size),
                                             &bytes)) {
      elements = static_cast<uint8_t*>(arena_.Allocate(16, bytes, false));
    }
    // Negative counts, counts above the bytes left, overflowing sizes and an arena without room
    // all end here with the same message.
    if (elements == nullptr) {
      LogError("Failed to alloc %s.%s.\n", spec_.name, field.name);
      return false;
    }
    for (int64_t i = 0; i < count; ++i) {
      bool ok = false;
      ReadTaggedStruct(element, cursor_, elements + i * element.record_size, arena_, &ok);
      if (!ok) {
        LogError("Failed to read element %d of %s.%s.\n", static_cast<int>(i), "obj",
                 field.name);
        return false;
      }
    }
    StorePointer(record_, field, elements);
    return true;
  }

  // Points the record at the bytes in the source instead of copying them. Take position 13,
  // alignment 8 and three 2-byte elements: the array starts at 16 and ends at 22, and if it is
  // padded, 5 * 2 = 10 more bytes bring the cursor to 32.
  bool ReadInPlaceArray(const FieldSpec& field) {
    int64_t count = 0;
    int64_t width = field.element_size;
    if (!LengthValue(field, field.length_id, &count)) return false;
    if (field.width_id != 0 && !LengthValue(field, field.width_id, &width)) return false;
    uint64_t length = 0;
    bool valid = ArrayByteLength(count, width, &length);
    // Returns before any alignment is skipped. The writer likewise emits no alignment bytes for an
    // empty array, so both sides stay at the same position.
    if (valid && length == 0) {
      StorePointer(record_, field, nullptr);
      return true;
    }
    uint64_t alignment = field.alignment == 0 ? 1 : field.alignment;
    uint64_t aligned = cursor_.position;
    uint64_t rest = aligned % alignment;
    // Alignment is counted from the start of the buffer, not from the memory address, so the
    // resulting pointer is aligned only if the buffer itself starts at a suitably aligned address.
    if (rest != 0) aligned += alignment - rest;
    // The order of the tests matters: `length` is meaningful only when `valid` holds, and the
    // subtraction is reached only when `aligned` lies within the buffer.
    if (!valid || aligned > cursor_.size || length > cursor_.size - aligned) {
      LogError("skip failed %s%s buffer.size %zu length %zu pos %zu\n", "obj->", field.name,
               static_cast<size_t>(cursor_.size), static_cast<size_t>(length),
               static_cast<size_t>(aligned));
      LogError("Could not offset into loaded data for %s.%s\n", spec_.name, field.name);
      return false;
    }
    StorePointer(record_, field, cursor_.data + aligned);
    cursor_.position = aligned + length;
    if (field.padded) {
      // One-byte elements pad the byte length; wider ones the element count.
      uint64_t padding = width == 1 ? PaddingBytes(length, 1)
                                    : PaddingBytes(static_cast<uint64_t>(count),
                                                   static_cast<uint64_t>(width));
      if (padding > cursor_.size - cursor_.position) {
        LogError("Padding on %s.%s is over the end of the source.\n", spec_.name, field.name);
        return false;
      }
      cursor_.position += padding;
    }
    return true;
  }

  // The id byte has already been consumed, so the dump starts with the byte after it. Positions
  // beyond the end are shown as 00, which keeps the dump at 16 bytes.
  void LogUnknownField(uint8_t id) {
    LogError("Unknown field id %d in %s\n", id, spec_.name);
    std::string text = "Unknown field diagnostics for struct ";
    text += spec_.name;
    text += ":\nBuffer: pos = " + std::to_string(static_cast<int>(cursor_.position)) +
            " size = " + std::to_string(static_cast<int>(cursor_.size)) + " contents = ";
    char hex[3];
    for (uint64_t i = 0; i < 16; ++i) {
      uint64_t at = cursor_.position + i;
      unsigned byte = at < cursor_.size ? cursor_.data[at] : 0;
      std::snprintf(hex, sizeof(hex), "%02x", byte);
      text += hex;
    }
    text += "\nFields set: ";
    bool first = true;
    for (int index : FieldsInIdOrder(spec_)) {
      if (!first) text += ", ";
      first = false;
      text += std::to_string(spec_.fields[index].id) + " = " + (set_[index] ? "1" : "0");
    }
    LogError("%s", text.c_str());
  }

  // Works through the fields in spec order, not id order. A variant's selector must therefore
  // stand earlier in the spec, so that its own default is in the record before the variant looks
  // at it.
  bool ApplyDefaults() {
    for (size_t i = 0; i < spec_.fields.size(); ++i) {
      if (set_[i]) continue;
      const FieldSpec& field = spec_.fields[i];
      // A required field fails the whole read even if the record is otherwise complete; its
      // default values are not consulted.
      if (field.presence.required) {
        LogError("%s has not been set in %s.\n", field.name, spec_.name);
        return false;
      }
      if (field.kind == FieldKind::kFloat) {
        std::memcpy(record_ + field.offset, &field.presence.float_default, sizeof(float));
      } else if (IsScalar(field.kind)) {
        StoreInteger(record_ + field.offset, field.storage_size, field.presence.int_default);
      } else if (field.kind == FieldKind::kInlineStruct ||
                 field.kind == FieldKind::kVariantStruct) {
        const StructSpec* nested = field.nested;
        if (field.kind == FieldKind::kVariantStruct) {
          const int selector = FieldIndex(spec_, field.length_id);
          nested = VariantSpec(
              field, selector < 0 ? -1 : LoadStoredInteger(record_, spec_.fields[selector]));
          if (nested == nullptr) return false;
          std::memset(record_ + field.offset, 0, field.storage_size);
        }
        // The nested struct is read from a cursor of its own, leaving the caller's position alone.
        // Its own defaults then fill it, and the read fails if it has a required field or a header
        // number.
        TaggedStructReader empty;
        bool ok = false;
        ReadTaggedStruct(*nested, empty, record_ + field.offset, arena_, &ok);
        if (!ok) {
          LogError("Failed setting %s.%s default\n", spec_.name, "obj");
          return false;
        }
      } else {
        // Optional structs and arrays that did not occur become null, which replaces whatever the
        // uncleared arena memory held.
        StorePointer(record_, field, nullptr);
      }
    }
    return true;
  }

  const StructSpec& spec_;
  TaggedStructReader& cursor_;
  SpeechArena& arena_;
  std::vector<bool> set_;
  uint8_t* record_ = nullptr;
};

// Moves the position past the alignment padding and `length` bytes, and returns where those bytes
// begin. On failure the position is unchanged. With a null buffer it only advances the position,
// which is how sizes are measured.
bool ReserveRoom(TaggedStructWriter& writer, size_t length, size_t alignment,
                 uint64_t* start) {
  if (!IsPowerOfTwo16(alignment)) AbortOnBadAlignment();
  uint64_t mask = (alignment & 0xFFFF) - 1;
  // Negating the position and masking it gives the distance to the next multiple. At position 13
  // with alignment 8 this is 3, so 6 bytes start at 16 and the position moves to 22.
  uint64_t padding = (~writer.position + 1) & mask;
  uint64_t avail = writer.position <= writer.size ? writer.size - writer.position : 0;
  uint64_t need = padding + length;
  // A sum smaller than one of its parts has wrapped; without the first test a huge length could
  // pass as a small need.
  if (need < padding || avail < need) {
    LogError("out of memory! size=%zu alignment=%zu avail=%zu need=%zu\n", length, alignment,
             static_cast<size_t>(avail), static_cast<size_t>(need));
    return false;
  }
  // Padding is cleared so that the output does not depend on what the buffer held before.
  if (writer.data != nullptr && padding != 0) {
    std::memset(writer.data + writer.position, 0, padding);
  }
  *start = writer.position + padding;
  writer.position += need;
  return true;
}

// Writes one struct from a finished record. Unlike the reader it keeps no note of which fields
// were set: the complete spec is written, defaults included.
class StructWriter {
 public:
  StructWriter(const StructSpec& spec, const uint8_t* record, TaggedStructWriter& writer)
      : spec_(spec), record_(record), writer_(writer) {}

  bool Write() {
    // The count covers header items and fields, the sum from which the reader subtracts the
    // header. Two header items and five fields give 7, and the reader then expects five fields.
    uint8_t count = static_cast<uint8_t>(spec_.header_items() + spec_.fields.size());
    if (!WriteBytes(writer_, &count, 1, 1)) {
      LogError("Failed to write %s num_fields.\n", spec_.name);
      return false;
    }
    if (spec_.has_magic && !WriteU16(spec_.magic)) {
      LogError("Failed to write %s's magic number.\n", spec_.name);
      return false;
    }
    if (spec_.has_version && !WriteU16(spec_.version)) {
      LogError("Failed to write %s's version number.\n", spec_.name);
      return false;
    }
    // Id order, except that the fields giving an array's length (often high ids)
    // go out just before the array, since a reader needs them first.
    std::vector<bool> written(spec_.fields.size(), false);
    // Keeps a length field that was moved ahead of its array from being written again at its own
    // id, which would make the count byte wrong. With an array of id 3 whose length has id 9, the
    // order is 9, 3, and 9 is skipped when its turn comes.
    const auto write_once = [&](int index) {
      if (index < 0 || written[index]) return true;
      written[index] = true;
      return WriteField(spec_.fields[index]);
    };
    for (int index : FieldsInIdOrder(spec_)) {
      const FieldSpec& field = spec_.fields[index];
      if (field.kind == FieldKind::kStructArray || field.kind == FieldKind::kInPlaceArray ||
          field.kind == FieldKind::kVariantStruct) {
        if (!write_once(FieldIndex(spec_, field.length_id))) return false;
        if (field.width_id != 0 && !write_once(FieldIndex(spec_, field.width_id))) return false;
      }
      if (!write_once(index)) return false;
    }
    return true;
  }

 private:
  // Low byte first and with alignment 1, because the reader takes header numbers directly after
  // the preceding byte without skipping padding.
  bool WriteU16(uint16_t value) {
    uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    return WriteBytes(writer_, bytes, 2, 1);
  }

  bool WriteField(const FieldSpec& field) {
    if (!WriteBytes(writer_, &field.id, 1, 1)) {
      LogError("Failed to write %s's field id\n", field.name);
      return false;
    }
    if (IsScalar(field.kind)) return WriteScalar(field);
    switch (field.kind) {
      case FieldKind::kInlineStruct:
        return WriteNested(field, record_ + field.offset);
      case FieldKind::kOptionalStruct: {
        const void* nested = LoadPointer(record_, field);
        if (nested == nullptr) {
          if (WriteBytes(writer_, &kAbsentStruct, 1, 1)) return true;
          LogError("Failed to write %s.%s\n", spec_.name, field.name);
          return false;
        }
        return WriteNested(field, nested);
      }
      case FieldKind::kStructArray:
        return WriteStructArray(field);
      case FieldKind::kInPlaceArray:
        return WriteInPlaceArray(field);
      case FieldKind::kVariantStruct: {
        const int selector = FieldIndex(spec_, field.length_id);
        const int64_t value =
            selector < 0 ? -1 : LoadStoredInteger(record_, spec_.fields[selector]);
        // The selector is checked before the table is indexed, and a null entry is refused just as
        // in the reader, so no variant is written that could not be read back.
        if (value < 0 || value >= field.variant_count || field.variants[value] == nullptr) {
          LogError("Failed to write %s.%s\n", spec_.name, field.name);
          return false;
        }
        if (WriteTaggedStruct(*field.variants[value], record_ + field.offset, writer_)) return true;
        LogError("Failed to write %s.%s\n", spec_.name, field.name);
        return false;
      }
      default:
        return false;
    }
  }

  bool WriteScalar(const FieldSpec& field) {
    size_t width = EncodedWidth(field.kind);
    // Eight bytes hold the widest encoding, `kInt64`; only the first `width` of them are filled
    // and written.
    uint8_t bytes[8];
    if (field.kind == FieldKind::kFloat) {
      std::memcpy(bytes, record_ + field.offset, sizeof(float));
    } else {
      int64_t value = LoadStoredInteger(record_, field);
      if (!FitsEncoding(field.kind, value)) {
        LogError("Storage type for %s.%s is not large enough.", spec_.name, field.name);
        return false;
      }
      StoreInteger(bytes, width, value);
    }
    if (!WriteBytes(writer_, bytes, width, 1)) {
      LogError("Failed to write %s.%s\n", spec_.name, field.name);
      return false;
    }
    return true;
  }

  bool WriteNested(const FieldSpec& field, const void* nested) {
    if (WriteTaggedStruct(*field.nested, nested, writer_)) return true;
    LogError("Failed to write %s.%s\n", spec_.name, field.name);
    return false;
  }

  // Takes the value straight from the record. An id that is not in the spec gives 0, which the
  // array writers treat as an empty array.
  int64_t StoredValueOf(uint8_t id) const {
    int index = FieldIndex(spec_, id);
    return index < 0 ? 0 : LoadStoredInteger(record_, spec_.fields[index]);
  }

  bool WriteStructArray(const FieldSpec& field) {
    int64_t count = StoredValueOf(field.length_id);
    // With a count of 0 only the field id has been written, which is what the reader expects of an
    // empty array. The element pointer is not looked at, so it may be null.
    if (count <= 0) return true;
    const auto* elements = static_cast<const uint8_t*>(LoadPointer(record_, field));
    if (elements == nullptr) {
      LogError("Failed to write %s.%s\n", spec_.name, field.name);
      return false;
    }
    for (int64_t i = 0; i < count; ++i) {
      if (!WriteNested(field, elements + i * field.nested->record_size)) return false;
    }
    return true;
  }

  bool WriteInPlaceArray(const FieldSpec& field) {
    int64_t count = StoredValueOf(field.length_id);
    int64_t width = field.width_id != 0 ? StoredValueOf(field.width_id) : field.element_size;
    uint64_t length = 0;
    // Rejects negative counts or widths and products past 64 bits before the source pointer is
    // read with that length.
    if (!ArrayByteLength(count, width, &length)) {
      LogError("Failed to write %s.%s\n", spec_.name, field.name);
      return false;
    }
    if (length == 0) return true;
    const void* source = LoadPointer(record_, field);
    if (source == nullptr || !WriteBytes(writer_, source, length, field.alignment)) {
      LogError("Failed to write %s.%s\n", spec_.name, field.name);
      return false;
    }
    if (field.padded) {
      // Must stay the same calculation as in `ReadInPlaceArray`; otherwise the reader would look
      // for the next field id at the wrong position.
      uint64_t padding = width == 1 ? PaddingBytes(length, 1)
                                    : PaddingBytes(static_cast<uint64_t>(count),
                                                   static_cast<uint64_t>(width));
      uint64_t start = 0;
      if (padding != 0) {
        // Alignment 1 places the padding directly behind the array. `ReserveRoom` clears only
        // bytes skipped for alignment, so the reserved bytes are cleared separately below.
        if (!ReserveRoom(writer_, padding, 1, &start)) {
          LogError("Failed to write padding for %s.%s\n", spec_.name, field.name);
          return false;
        }
        if (writer_.data != nullptr) std::memset(writer_.data + start, 0, padding);
      }
    }
    return true;
  }

  const StructSpec& spec_;
  const uint8_t* record_;
  TaggedStructWriter& writer_;
};

}  // namespace

// Entry point for top-level and nested structs alike. `*ok` is true exactly when the result is
// non-null; callers that supply their own record can rely on it and ignore the returned pointer.
void* ReadTaggedStruct(const StructSpec& spec, TaggedStructReader& reader, void* record,
                       SpeechArena& arena, bool* ok) {
  StructReader struct_reader(spec, reader, arena);
  void* result = struct_reader.Read(record);
  *ok = result != nullptr;
  return result;
}

// On failure the bytes written so far stay in the buffer and the position stays advanced, so the
// output must be discarded as a whole.
bool WriteTaggedStruct(const StructSpec& spec, const void* record, TaggedStructWriter& writer) {
  return StructWriter(spec, static_cast<const uint8_t*>(record), writer).Write();
}

// Writes twice: first without a buffer to learn the size, then into a buffer of exactly that size.
// Both passes start at position 0, so alignment padding comes out the same. The record must not
// change in between. If the first pass fails, `out` is left as it was.
bool EncodeTaggedStruct(const StructSpec& spec, const void* record, std::vector<uint8_t>* out) {
  TaggedStructWriter measure{nullptr, UINT64_MAX, 0};
  if (!WriteTaggedStruct(spec, record, measure)) return false;
  out->assign(measure.position, 0);
  TaggedStructWriter writer{out->data(), out->size(), 0};
  return WriteTaggedStruct(spec, record, writer);
}

bool WriteBytes(TaggedStructWriter& writer, const void* source, size_t length,
                size_t alignment) {
  // Tested before the empty case, so an alignment that is not a power of two ends the process even
  // when there is nothing to write. An empty write then adds no alignment padding.
  if (!IsPowerOfTwo16(alignment)) AbortOnBadAlignment();
  if (length == 0) return true;
  uint64_t start = 0;
  if (!ReserveRoom(writer, length, alignment, &start)) return false;
  if (writer.data != nullptr) std::memcpy(writer.data + start, source, length);
  return true;
}

// Hands out room for the caller to fill. When measuring it returns null although the position has
// advanced, so null alone does not mean the room ran out. Unlike `WriteBytes`, a length of 0 still
// moves the position to the alignment.
uint8_t* ReserveBytes(TaggedStructWriter& writer, size_t length, size_t alignment, bool zero) {
  uint64_t start = 0;
  if (!ReserveRoom(writer, length, alignment, &start)) return nullptr;
  if (writer.data == nullptr) return nullptr;
  if (zero) std::memset(writer.data + start, 0, length);
  return writer.data + start;
}

// Checks a spec for conditions that the reader and writer assume without testing, such as members
// lying inside the record and dependencies naming scalar fields.
bool ValidateStructSpec(const StructSpec& spec) {
  for (size_t i = 0; i < spec.fields.size(); ++i) {
    const FieldSpec& field = spec.fields[i];
    for (size_t j = i + 1; j < spec.fields.size(); ++j) {
      if (spec.fields[j].id == field.id) return false;
    }
    if (field.offset + field.storage_size > spec.record_size) return false;
    // Narrower storage would lose high bytes in `StoreInteger`: the 16-bit value 300 kept in one
    // byte would become 44.
    if (IsScalar(field.kind) && field.storage_size < EncodedWidth(field.kind)) return false;
    // `LoadPointer` and `StorePointer` copy exactly the size of a pointer, whatever `storage_size`
    // says.
    if ((field.kind == FieldKind::kOptionalStruct || field.kind == FieldKind::kStructArray ||
         field.kind == FieldKind::kInPlaceArray) &&
        field.storage_size != sizeof(void*)) {
      return false;
    }
    // A nested read fills the member as a complete record, so the sizes must agree or it would run
    // into the neighbouring fields.
    if (field.kind == FieldKind::kInlineStruct &&
        (field.nested == nullptr || field.storage_size != field.nested->record_size)) {
      return false;
    }
    if (field.kind == FieldKind::kVariantStruct) {
      const int selector = FieldIndex(spec, field.length_id);
      // The selector must not come after the variant in the spec, because `ApplyDefaults` fills
      // fields in that order and reads the selector when it reaches the variant.
      if (selector < 0 || static_cast<size_t>(selector) > i ||
          !IsScalar(spec.fields[selector].kind) || field.variants == nullptr) {
        return false;
      }
      for (uint8_t v = 0; v < field.variant_count; ++v) {
        // Each possible struct must fit the shared storage; smaller ones are allowed because the
        // reader clears the storage first.
        if (field.variants[v] != nullptr && field.variants[v]->record_size > field.storage_size) {
          return false;
        }
      }
    }
    if (field.kind == FieldKind::kStructArray || field.kind == FieldKind::kInPlaceArray) {
      int length_index = FieldIndex(spec, field.length_id);
      if (length_index < 0 || !IsScalar(spec.fields[length_index].kind)) return false;
      // A `width_id` of 0 means that the element width is fixed by `element_size`, so there is no
      // field to look up.
      if (field.width_id != 0) {
        int width_index = FieldIndex(spec, field.width_id);
        if (width_index < 0 || !IsScalar(spec.fields[width_index].kind)) return false;
      }
      if (field.kind == FieldKind::kStructArray && field.nested == nullptr) return false;
    }
  }
  return true;
}

}  // namespace speech_fendle
