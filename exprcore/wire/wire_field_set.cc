/*
 * Encodes and decodes lists of protocol-buffer wire fields and manages the storage that holds
 * them. MergeFromBytes reads tags and payloads with the varint and little-endian helpers and
 * appends through the same Add methods that callers use; SerializeTo walks the list the other way
 * into a buffer measured by SerializedSize. Fields sit in a small inline array until Grow moves
 * them to the arena or the heap, so pointers into the list do not survive growth. Whether arena_
 * is null decides who frees that storage.
 */
#include "exprcore/wire/wire_field_set.h"

#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include <google/protobuf/arena.h>

#include "base/log/log.h"

namespace vistreo::pirrel {
namespace {

// Wire types of the protocol-buffer encoding.
constexpr uint32_t kWireVarint = 0;
constexpr uint32_t kWireFixed64 = 1;
constexpr uint32_t kWireLengthDelimited = 2;
constexpr uint32_t kWireStartGroup = 3;
constexpr uint32_t kWireEndGroup = 4;
constexpr uint32_t kWireFixed32 = 5;

constexpr int kMaxVarintBytes = 10;

// Reads a base-128 varint of at most ten bytes; bits beyond 64 are dropped, as
// protobuf's own parser drops them. Null on truncation or an eleventh byte.
const char* ReadVarint(const char* p, const char* end, uint64_t* value) {
  uint64_t result = 0;
  for (int i = 0; i < kMaxVarintBytes; ++i) {
    if (p == end) return nullptr;
    const uint64_t byte = static_cast<uint8_t>(*p++);
    // Seven payload bits come from each byte, lowest group first: AC 02 gives 0x2C | 2 << 7 = 300.
    // The tenth byte is shifted by 63, so just its lowest bit fits.
    result |= (byte & 0x7F) << (7 * i);
    if ((byte & 0x80) == 0) {
      *value = result;
      return p;
    }
  }
  return nullptr;
}

// Counts one byte per started group of seven bits: 127 takes 1, 128 takes 2, the largest 64-bit
// value 10, and 0 still takes 1.
size_t VarintSize(uint64_t value) {
  size_t n = 1;
  while (value >= 0x80) {
    value >>= 7;
    ++n;
  }
  return n;
}

char* WriteVarint(uint64_t value, char* out) {
  while (value >= 0x80) {
    *out++ = static_cast<char>((value & 0x7F) | 0x80);
    value >>= 7;
  }
  *out++ = static_cast<char>(value);
  return out;
}

uint64_t ReadLittleEndian(const char* p, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    value |= static_cast<uint64_t>(static_cast<uint8_t>(p[i])) << (8 * i);
  }
  return value;
}

char* WriteLittleEndian(uint64_t value, int bytes, char* out) {
  for (int i = 0; i < bytes; ++i) {
    *out++ = static_cast<char>(value >> (8 * i));
  }
  return out;
}

uint32_t WireTypeOf(WireKind kind) {
  switch (kind) {
    case WireKind::kVarint:
      return kWireVarint;
    case WireKind::kFixed32:
      return kWireFixed32;
    case WireKind::kFixed64:
      return kWireFixed64;
    case WireKind::kLengthDelimited:
      return kWireLengthDelimited;
  }
  return kWireVarint;
}

// Field numbers come from transforms and may be anything; the tag is formed in
// unsigned 32-bit arithmetic so that no number overflows.
uint32_t TagOf(const WireField& field) {
  return (static_cast<uint32_t>(field.number) << 3) | WireTypeOf(field.kind);
}

}  // namespace

const char* WireKindName(WireKind kind) {
  switch (kind) {
    case WireKind::kVarint:
      return "VARINT";
    case WireKind::kFixed32:
      return "FIXED32";
    case WireKind::kFixed64:
      return "FIXED64";
    case WireKind::kLengthDelimited:
      return "LENGTH_DELIMITED";
  }
  return "";
}

WireFieldSet::~WireFieldSet() { ReleaseHeap(); }

// The arena comes along with the fields, since ReleaseHeap() and Grow() tell the storage's owner
// by arena_ alone.
WireFieldSet::WireFieldSet(WireFieldSet&& other) noexcept : arena_(other.arena_) {
  MoveFrom(other);
}

WireFieldSet& WireFieldSet::operator=(WireFieldSet&& other) noexcept {
  if (this != &other) {
    // Has to run while arena_ still describes the old storage: with the new arena in place, a heap
    // block could be leaked or an arena block passed to free().
    ReleaseHeap();
    arena_ = other.arena_;
    fields_ = inline_;
    capacity_ = kInlineFields;
    MoveFrom(other);
  }
  return *this;
}

// Expects that this set owns no heap block, because fields_ is overwritten. Inline fields are
// copied, as a pointer to other.inline_ would dangle once `other` is gone; a larger block just
// changes hands. `other` ends up empty and inline but keeps its arena, so it can be filled again.
void WireFieldSet::MoveFrom(WireFieldSet& other) {
  if (other.IsInline()) {
    std::memcpy(static_cast<void*>(inline_), other.inline_, other.size_ * sizeof(WireField));
    fields_ = inline_;
    capacity_ = kInlineFields;
  } else {
    fields_ = other.fields_;
    capacity_ = other.capacity_;
  }
  size_ = other.size_;
  other.fields_ = other.inline_;
  other.capacity_ = kInlineFields;
  other.size_ = 0;
}

// Arena blocks are left to the arena. fields_ is not reset, so a set that lives on must get a new
// pointer before its next use.
void WireFieldSet::ReleaseHeap() {
  if (!IsInline() && arena_ == nullptr) std::free(fields_);
}

void WireFieldSet::Grow(size_t min_capacity) {
  // Capacity goes 4, 8, 16 and so on unless the request is larger: Reserve(20) on a new set gives
  // exactly 20.
  size_t capacity = capacity_ == kInlineFields ? 8 : capacity_ * 2;
  if (capacity < min_capacity) capacity = min_capacity;
  WireField* storage;
  if (arena_ != nullptr) {
    storage = google::protobuf::Arena::CreateArray<WireField>(arena_, capacity);
  } else {
    storage = static_cast<WireField*>(std::malloc(capacity * sizeof(WireField)));
    if (storage == nullptr) throw std::bad_alloc();
  }
  // The old block is the source of the copy, so it is released only afterwards.
  std::memcpy(static_cast<void*>(storage), fields_, size_ * sizeof(WireField));
  ReleaseHeap();
  fields_ = storage;
  capacity_ = capacity;
}

void WireFieldSet::Reserve(size_t n) {
  if (n > capacity_) Grow(n);
}

// The returned slot may hold leftovers of a cleared or removed field, so the caller must set
// number, kind and payload. The reference is good until the storage grows.
WireField& WireFieldSet::Append() {
  if (size_ == capacity_) Grow(size_ + 1);
  return fields_[size_++];
}

void WireFieldSet::AddVarint(int32_t number, uint64_t value) {
  WireField& f = Append();
  f.number = number;
  f.kind = WireKind::kVarint;
  f.bits = value;
}

void WireFieldSet::AddFixed32(int32_t number, uint32_t value) {
  WireField& f = Append();
  f.number = number;
  f.kind = WireKind::kFixed32;
  f.bits = value;
}

void WireFieldSet::AddFixed64(int32_t number, uint64_t value) {
  WireField& f = Append();
  f.number = number;
  f.kind = WireKind::kFixed64;
  f.bits = value;
}

void WireFieldSet::AddLengthDelimited(int32_t number, ByteView bytes) {
  WireField& f = Append();
  f.number = number;
  f.kind = WireKind::kLengthDelimited;
  f.bytes = bytes;
}

ByteView& WireFieldSet::AddLengthDelimitedSlot(int32_t number) {
  WireField& f = Append();
  f.number = number;
  f.kind = WireKind::kLengthDelimited;
  f.bytes = ByteView{};
  return f.bytes;
}

// `field` must not lie in this set's own storage when the set is full: Append() would move the
// storage before the copy is read. Reserving first avoids that.
void WireFieldSet::AddCopy(const WireField& field) { Append() = field; }

const WireField* WireFieldSet::FindLast(int32_t number) const {
  for (size_t i = size_; i > 0; --i) {
    if (fields_[i - 1].number == number) return &fields_[i - 1];
  }
  return nullptr;
}

const WireField* WireFieldSet::FindNth(int32_t number, size_t n) const {
  for (size_t i = 0; i < size_; ++i) {
    if (fields_[i].number == number) {
      if (n == 0) return &fields_[i];
      --n;
    }
  }
  return nullptr;
}

// Two passes, so that `target` grows at most once. `target` must be another set, because the
// second loop runs up to the live size_.
void WireFieldSet::CollectNumber(int32_t number, WireFieldSet* target) const {
  size_t count = 0;
  for (size_t i = 0; i < size_; ++i) count += fields_[i].number == number;
  target->Reserve(target->size() + count);
  for (size_t i = 0; i < size_; ++i) {
    if (fields_[i].number == number) target->AddCopy(fields_[i]);
  }
}

// Compacts in place: kept is at most i, so no field is overwritten before it was read.
void WireFieldSet::RemoveNumber(int32_t number) {
  size_t kept = 0;
  for (size_t i = 0; i < size_; ++i) {
    if (fields_[i].number != number) fields_[kept++] = fields_[i];
  }
  size_ = kept;
}

void WireFieldSet::AppendRenumbered(const WireFieldSet& source, int32_t number,
                                    WireFieldSet* target) {
  // Reserve first: `source` may be `target` itself.
  const size_t n = source.size();
  target->Reserve(target->size() + n);
  // n was taken before the first append, so when `source` is `target` the loop ends after the
  // original fields.
  for (size_t i = 0; i < n; ++i) {
    WireField copy = source.fields_[i];
    copy.number = number;
    target->AddCopy(copy);
  }
}

// Each round starts at a tag and leaves p behind that field's payload; success means that the last
// field ends exactly at the end. In 08 01 12 03 61 62 63, tag 08 is field 1 as a varint of value
// 1, and tag 12 is field 2 with a three-byte view on the input. Empty input succeeds and adds
// nothing.
bool WireFieldSet::MergeFromBytes(ByteView bytes) {
  const char* p = bytes.data;
  const char* const end = bytes.data + bytes.size;
  while (p != end) {
    uint64_t raw_tag;
    p = ReadVarint(p, end, &raw_tag);
    if (p == nullptr) return false;
    // Tags are 32-bit; longer encodings keep their low 32 bits.
    const uint32_t tag = static_cast<uint32_t>(raw_tag);
    const uint32_t wire_type = tag & 7;
    const int32_t number = static_cast<int32_t>(tag >> 3);
    if (tag == 0 || number == 0 || wire_type == kWireEndGroup) return false;
    switch (wire_type) {
      case kWireVarint: {
        uint64_t value;
        p = ReadVarint(p, end, &value);
        if (p == nullptr) return false;
        AddVarint(number, value);
        break;
      }
      case kWireFixed64:
        if (end - p < 8) return false;
        AddFixed64(number, ReadLittleEndian(p, 8));
        p += 8;
        break;
      case kWireFixed32:
        if (end - p < 4) return false;
        AddFixed32(number, static_cast<uint32_t>(ReadLittleEndian(p, 4)));
        p += 4;
        break;
      case kWireLengthDelimited: {
        uint64_t raw_length;
        p = ReadVarint(p, end, &raw_length);
        if (p == nullptr) return false;
        // Lengths are 32-bit like tags; refused when negative as a signed count or
        // running past the end.
        const uint32_t length = static_cast<uint32_t>(raw_length);
        if (length > static_cast<uint32_t>(INT32_MAX) ||
            length > static_cast<uint64_t>(end - p)) {
          return false;
        }
        AddLengthDelimited(number, ByteView(p, static_cast<size_t>(length)));
        p += length;
        break;
      }
      case kWireStartGroup:
      default:
        return false;
    }
  }
  return true;
}

// Must stay in step with SerializeTo(), branch by branch, since SerializeToArena() allocates just
// this many bytes. The example in the header adds up as 1 + 1 for the varint and 1 + 1 + 3 for the
// string, 7 in all.
size_t WireFieldSet::SerializedSize() const {
  size_t total = 0;
  for (size_t i = 0; i < size_; ++i) {
    const WireField& f = fields_[i];
    total += VarintSize(TagOf(f));
    switch (f.kind) {
      case WireKind::kVarint:
        total += VarintSize(f.bits);
        break;
      case WireKind::kFixed32:
        total += 4;
        break;
      case WireKind::kFixed64:
        total += 8;
        break;
      case WireKind::kLengthDelimited:
        total += VarintSize(f.bytes.size) + f.bytes.size;
        break;
    }
  }
  return total;
}

char* WireFieldSet::SerializeTo(char* out) const {
  for (size_t i = 0; i < size_; ++i) {
    const WireField& f = fields_[i];
    out = WriteVarint(TagOf(f), out);
    switch (f.kind) {
      case WireKind::kVarint:
        out = WriteVarint(f.bits, out);
        break;
      case WireKind::kFixed32:
        out = WriteLittleEndian(f.bits, 4, out);
        break;
      case WireKind::kFixed64:
        out = WriteLittleEndian(f.bits, 8, out);
        break;
      case WireKind::kLengthDelimited:
        out = WriteVarint(f.bytes.size, out);
        // An empty view may have a null data pointer, which memcpy must not be given even for zero
        // bytes.
        if (f.bytes.size != 0) std::memcpy(out, f.bytes.data, f.bytes.size);
        out += f.bytes.size;
        break;
    }
  }
  return out;
}

ByteView WireFieldSet::SerializeToArena() const {
  CHECK(arena_ != nullptr) << "SerializeToArena needs a set with an arena";
  const size_t size = SerializedSize();
  if (size == 0) return ByteView{};
  char* buffer = google::protobuf::Arena::CreateArray<char>(arena_, size);
  SerializeTo(buffer);
  return ByteView(buffer, size);
}

// The gate for all ReadSingle methods. The field number is not looked at, and two fields of the
// right kind count as no value.
const WireField* WireFieldSet::Single(WireKind kind) const {
  if (size_ != 1 || fields_[0].kind != kind) return nullptr;
  return &fields_[0];
}

bool WireFieldSet::ReadSingleBool() const {
  const WireField* f = Single(WireKind::kVarint);
  return f != nullptr && f->bits != 0;
}

int32_t WireFieldSet::ReadSingleInt32() const {
  const WireField* f = Single(WireKind::kVarint);
  // Keeps the low 32 bits: a sign-extended -1 (64 one bits) reads as -1, and 2^32 + 5 reads as 5.
  return f == nullptr ? 0 : static_cast<int32_t>(static_cast<uint32_t>(f->bits));
}

uint32_t WireFieldSet::ReadSingleUint32() const {
  const WireField* f = Single(WireKind::kVarint);
  return f == nullptr ? 0 : static_cast<uint32_t>(f->bits);
}

int64_t WireFieldSet::ReadSingleInt64() const {
  const WireField* f = Single(WireKind::kVarint);
  return f == nullptr ? 0 : static_cast<int64_t>(f->bits);
}

uint64_t WireFieldSet::ReadSingleUint64() const {
  const WireField* f = Single(WireKind::kVarint);
  return f == nullptr ? 0 : f->bits;
}

float WireFieldSet::ReadSingleFloat() const {
  const WireField* f = Single(WireKind::kFixed32);
  // Reinterprets the stored bits instead of converting the number: 0x3F800000 is 1.0f.
  return f == nullptr ? 0.0f : std::bit_cast<float>(static_cast<uint32_t>(f->bits));
}

double WireFieldSet::ReadSingleDouble() const {
  const WireField* f = Single(WireKind::kFixed64);
  return f == nullptr ? 0.0 : std::bit_cast<double>(f->bits);
}

ByteView WireFieldSet::ReadSingleBytes() const {
  const WireField* f = Single(WireKind::kLengthDelimited);
  return f == nullptr ? ByteView{} : f->bytes;
}

}  // namespace vistreo::pirrel
