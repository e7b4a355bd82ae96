// exprcore/wire/wire_field_set.h
//
// WireFieldSet: the engine's one value representation, an ordered list of
// protocol-buffer wire fields (field number, wire kind, payload) exactly as the
// fields stand in a serialized message. A number is one field, a string or a whole
// message one length-delimited field, a list several fields with one number, and
// "no value" the empty set.
//
// Length-delimited payloads are views: the bytes live in the run's arena, in the
// caller's input buffer or inside the decoded transform, all of which outlive the
// sets of a run. Parsing never copies payload bytes.
//
// Example:
//   WireFieldSet set(&arena);
//   set.AddVarint(1, 1);
//   set.AddLengthDelimited(2, ByteView("abc"));
//   ByteView bytes = set.SerializeToArena();  // 08 01 12 03 61 62 63
#pragma once

#include <cstddef>
#include <cstdint>
#include "absl/strings/string_view.h"

namespace google::protobuf {
class Arena;
}

namespace vistreo::pirrel {

// A borrowed byte range. Trivial, so that fields can live in arena arrays.
// Value-initialise (`ByteView{}`) for the empty view.
struct ByteView {
  const char* data;
  size_t size;

  ByteView() = default;
  constexpr ByteView(const char* d, size_t n) : data(d), size(n) {}
  constexpr ByteView(absl::string_view s) : data(s.data()), size(s.size()) {}  // NOLINT
  absl::string_view view() const { return {data, size}; }
  bool empty() const { return size == 0; }
};

// The kind of one field; the names are the words of the processor's error texts.
enum class WireKind : uint8_t {
  kVarint = 0,
  kFixed32 = 1,
  kFixed64 = 2,
  kLengthDelimited = 3,
};

// "VARINT", "FIXED32", "FIXED64" or "LENGTH_DELIMITED".
const char* WireKindName(WireKind kind);

// One wire field. Integers are stored raw: a VARINT holds the 64-bit
// two's-complement pattern (negative 32-bit values sign-extended), FIXED32 and
// FIXED64 the bit patterns of floats and doubles.
struct WireField {
  int32_t number;
  WireKind kind;
  union {
    uint64_t bits;   // VARINT, FIXED32 (low 32 bits), FIXED64
    ByteView bytes;  // LENGTH_DELIMITED
  };

  bool is_varint() const { return kind == WireKind::kVarint; }
  bool is_length_delimited() const { return kind == WireKind::kLengthDelimited; }
};

class WireFieldSet {
 public:
  // `arena` serves the list's storage beyond the inline fields and the bytes of
  // SerializeToArena(); null means the process heap.
  explicit WireFieldSet(google::protobuf::Arena* arena = nullptr) : arena_(arena) {}
  ~WireFieldSet();
  WireFieldSet(WireFieldSet&& other) noexcept;
  WireFieldSet& operator=(WireFieldSet&& other) noexcept;
  WireFieldSet(const WireFieldSet&) = delete;
  WireFieldSet& operator=(const WireFieldSet&) = delete;

  google::protobuf::Arena* arena() const { return arena_; }

  void Clear() { size_ = 0; }
  void Reserve(size_t n);

  void AddVarint(int32_t number, uint64_t value);
  void AddFixed32(int32_t number, uint32_t value);
  void AddFixed64(int32_t number, uint64_t value);
  void AddLengthDelimited(int32_t number, ByteView bytes);
  // Appends a length-delimited field with an empty view and returns that view,
  // for a producer to fill in later. Valid until the next append.
  ByteView& AddLengthDelimitedSlot(int32_t number);
  void AddCopy(const WireField& field);

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const WireField& at(size_t i) const { return fields_[i]; }
  WireField& mutable_at(size_t i) { return fields_[i]; }
  const WireField* begin() const { return fields_; }
  const WireField* end() const { return fields_ + size_; }

  // The last field with `number`, or null.
  const WireField* FindLast(int32_t number) const;
  // The n-th field (from 0, in order) among those with `number`, or null.
  const WireField* FindNth(int32_t number, size_t n) const;
  // Appends copies of all fields with `number` to `target`, in order.
  void CollectNumber(int32_t number, WireFieldSet* target) const;
  // Removes every field with `number`; the others keep their order.
  void RemoveNumber(int32_t number);
  // Appends to `target` one field per field of `source`, in order, with `number`
  // and the source field's kind and payload.
  static void AppendRenumbered(const WireFieldSet& source, int32_t number,
                               WireFieldSet* target);

  // Decodes protocol-buffer wire format and appends its fields. Fails on a zero
  // tag or field number 0, groups, wire types 6 and 7, and truncated data; fields
  // appended before a failure stay in the set and must not be read.
  bool MergeFromBytes(ByteView bytes);
  bool ParseFromBytes(ByteView bytes) {
    Clear();
    return MergeFromBytes(bytes);
  }

  size_t SerializedSize() const;
  // The set in wire format, in one buffer of exactly SerializedSize() bytes taken
  // from the set's arena. Only for sets that have an arena: the bytes live as
  // long as the arena's memory.
  ByteView SerializeToArena() const;
  // Writes exactly SerializedSize() bytes to `out`; returns the end.
  char* SerializeTo(char* out) const;

  // Single-value readers: each looks at the set only when it holds exactly one
  // field of the expected kind, and otherwise yields its default (0, false, empty).
  bool ReadSingleBool() const;
  int32_t ReadSingleInt32() const;
  uint32_t ReadSingleUint32() const;
  int64_t ReadSingleInt64() const;
  uint64_t ReadSingleUint64() const;
  float ReadSingleFloat() const;
  double ReadSingleDouble() const;
  ByteView ReadSingleBytes() const;

 private:
  static constexpr size_t kInlineFields = 4;

  WireField& Append();
  void Grow(size_t min_capacity);
  bool IsInline() const { return fields_ == inline_; }
  void ReleaseHeap();
  void MoveFrom(WireFieldSet& other);
  const WireField* Single(WireKind kind) const;

  google::protobuf::Arena* arena_;
  WireField* fields_ = inline_;
  size_t size_ = 0;
  size_t capacity_ = kInlineFields;
  WireField inline_[kInlineFields];
};

}  // namespace vistreo::pirrel
